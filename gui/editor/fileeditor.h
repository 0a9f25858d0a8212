#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QLabel;
class QMainWindow;
class QPushButton;
class QTextEdit;
class QWidget;

// Edits one local file in place: in a plain-text window of its own, or in the external
// editor named in the "fileEditor/" settings. With wait set, the constructor returns
// when the editing is over. The result is the file on disk.
class FileEditor : public QObject
{
    Q_OBJECT

public:
    FileEditor(const QString &fileName, QObject *parent, const QString &title, bool wait);

    static void execPreferences(QWidget *wdg);

    QMainWindow *window() const { return mainWindow; }
    QTextEdit *textEdit() const { return edit; }
    QLabel *positionLabel() const { return posLabel; }
    QAction *findAction() const { return actFind; }
    QAction *findNextAction() const { return actFindNext; }
    QAction *findPreviousAction() const { return actFindPrevious; }

public slots:
    bool saveFile();
    void saveAs();
    bool saveAs(const QString &name);
    void loadFrom();
    bool loadFrom(const QString &name);
    void find();
    void cursorPosChanged();
    void execPreferencesSlot(QWidget *wdg) { execPreferences(wdg); }

private:
    void startExternal(bool wait);
    void buildWindow(const QString &title, bool wait);

    QTextEdit *edit = nullptr;
    QString fileName;
    QAction *actFind = nullptr;
    QAction *actFindNext = nullptr;
    QAction *actFindPrevious = nullptr;
    QLabel *posLabel = nullptr;
    QString searchText;
    QPointer<QMainWindow> mainWindow;
    QPushButton *saveButton = nullptr;
    // False when the edited file could not be read as text: saving it would lose data.
    bool loaded = true;
};
