#pragma once
// The modal chooser of a file on the appliance, or (destination mode) of a name to be
// written there, browsing the appliance's directories over the connection.
#include "gui/transport/remotefsmodel.h"
#include "ui_selectremotefile.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QRegExp>

#include <functional>

class SSHConnection;

class SelectRemoteFile : public QDialog, public Ui_SelectRemoteFile
{
    Q_OBJECT
public:
    SelectRemoteFile(const QString &path, SSHConnection *connection, QWidget *parent, bool showHeader,
                     bool destination, const QRegExp &fileFilter, const QRegExp &dirFilter);

    // The chosen path, after an accepted exec().
    QString selectedPath() const;
    // The directory shown.
    QString currentPath() const { return path; }
    RemoteFSModel *directoryModel() const { return model; }
    // What the chosen path will be used for may refuse it: CHECK gives the reason ("" when it
    // takes the path), shown over the chooser, which stays open with the name.
    void setPathCheck(const std::function<QString(const QString &)> &check) { pathCheck = check; }

signals:
    // A directory's listing is shown (at the end of setPath).
    void listed(const QString &path);

public slots:
    void setPath(QString _path);
    void navigateUp();
    void itemDoubleClicked(QModelIndex index);
    void selectView();
    void currentChanged(QModelIndex index);
    void accept() override;
    void reject() override;
    void setOriCursor();
    void createdFileNameChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString rowText(int row, int column) const;
    // The name typed (or filled in from a row) in the destination line.
    QString typedName() const;
    void comboChosen(int index);
    // What the appliance holds at the typed destination.
    enum class Destination { Absent, File, Directory, Unknown };
    Destination typedDestination(QString &shownName);
    // Asks the appliance; Unknown unless the check itself answered.
    Destination askAppliance(const QString &target);
    void enterDirectory(const QString &dir);

    QPointer<SSHConnection> connection;
    QPointer<RemoteFSModel> model;
    QString path;
    QString fileName;
    bool destination;
    bool selecting = false;
    // Set while the appliance is asked about the typed name; Cancel quits it.
    QPointer<QEventLoop> checking;
    bool rejectedWhileChecking = false;
    std::function<QString(const QString &)> pathCheck;
};
