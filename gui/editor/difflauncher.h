#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// Makes the icons of the diff, file editor, commit and history windows available.
void initEditorFileIcons();

class QProcess;
class QWidget;

// Starts the comparison program on two local files and goes on without waiting. Files
// not marked as kept are the object's and go with it (with its parent, at the latest).
// The default program is diff -u, its output shown in a window of ours; a custom one
// comes from the "diff/" settings and runs detached.
class Diff : public QObject
{
    Q_OBJECT

public:
    Diff(const QString &first, const QString &second, QObject *parent, bool keepFirst, bool keepSecond);
    ~Diff() override;

    // The template split at single blanks (empty words kept), then in each word every
    // "%1" replaced by first and every "%2" by second: a file name stays one argument.
    static QStringList arguments(const QString &argTemplate, const QString &first, const QString &second = QString());

    static void execPreferences(QWidget *wdg);

    // The window of the default program, once its output arrived.
    QWidget *view() const { return viewWindow; }

public slots:
    void execPreferencesSlot(QWidget *wdg) { execPreferences(wdg); }

private:
    void showOutput();

    QStringList toDelete;
    QPointer<QProcess> process;
    QPointer<QWidget> viewWindow;
    QPointer<QWidget> viewParent;
    QString firstName;
    QString secondName;
};
