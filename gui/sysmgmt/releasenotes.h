#pragma once

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QString>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class SSHConnection;
class SSHTaskEnBlock;

// The release notes and the change list of an installed system, read from the appliance
// and shown as plain text. It stands in for the document viewer until that exists: the
// same documents and entry point, without the web view, search and highlighting.
class ReleaseNotesViewer : public QMainWindow
{
    Q_OBJECT

public:
    // A document: its title and its path on the appliance.
    using Document = QPair<QString, QString>;

    ReleaseNotesViewer(SSHConnection *connection, QWidget *parent, const QList<Document> &documents);

    // The two documents of the system whose tree starts at root ("" the running one).
    static QList<Document> releaseNotesDocuments(const QString &root);
    // With wait set the viewer is application-modal and the call returns once it is closed.
    static void execReleaseNotes(SSHConnection *connection, QWidget *parent, bool wait,
                                 const QList<Document> &documents);

    QTreeWidget *treeWidget;
    QTextBrowser *textView;

private slots:
    void documentChosen(QTreeWidgetItem *current);
    void fetched(const QStringList &output, int rc);

private:
    void fetchDocument(const QString &path);

    QPointer<SSHConnection> connection;
    QPointer<SSHTaskEnBlock> fetchTask;
};
