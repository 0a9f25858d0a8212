/*
 * Shows text documents from the appliance, fetching a page only when it is chosen. The constructor
 * fills the tree with titles; choosing one leads through documentChosen() to fetchDocument(),
 * which queues a cat over SSH, and fetched() later puts its output into the view. fetchTask holds
 * the latest request, so that a newer choice can cut off an older one.
 */
#include "gui/sysmgmt/releasenotes.h"

#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeWidget>

ReleaseNotesViewer::ReleaseNotesViewer(SSHConnection *connection, QWidget *parent, const QList<Document> &documents)
    : QMainWindow(parent), connection(connection)
{
    setObjectName(QStringLiteral("ReleaseNotesViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/res/velkorlogo32.svg")));
    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    treeWidget = new QTreeWidget(central);
    treeWidget->setHeaderHidden(true);
    treeWidget->setRootIsDecorated(false);
    treeWidget->setMaximumWidth(150);
    layout->addWidget(treeWidget);
    textView = new QTextBrowser(central);
    textView->setObjectName(QStringLiteral("textView"));
    textView->setLineWrapMode(QTextEdit::NoWrap);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    textView->setFont(font);
    layout->addWidget(textView, 1);
    setCentralWidget(central);
    statusBar();
    resize(760, 560);
    connect(treeWidget, &QTreeWidget::currentItemChanged, this, &ReleaseNotesViewer::documentChosen);
    // With one document there is nothing to choose: the tree is hidden and the page is fetched
    // directly, without passing through documentChosen(). An empty list leaves an empty window.
    if (documents.size() < 2) {
        treeWidget->hide();
        if (!documents.isEmpty())
            fetchDocument(documents.first().second);
        return;
    }
    for (const Document &document : documents) {
        auto *item = new QTreeWidgetItem(treeWidget, {document.first});
        item->setData(0, Qt::UserRole, document.second);
        item->setData(0, Qt::UserRole + 1, 1);
    }
    // Making the first item current sends currentItemChanged, which fetches its page. This works
    // because the signal was connected above.
    treeWidget->setCurrentItem(treeWidget->topLevelItem(0));
}

QList<ReleaseNotesViewer::Document> ReleaseNotesViewer::releaseNotesDocuments(const QString &root)
{
    // A root of "/2" gives /2/usr/local/velkor/doc/VELKOR-RELNOTES.txt.
    return {{tr("Release Notes"), tr("%1%2").arg(root, QStringLiteral("/usr/local/velkor/doc/VELKOR-RELNOTES.txt"))},
            {tr("Velkor Changes"), tr("%1%2").arg(root, QStringLiteral("/usr/local/velkor/doc/VELKOR-CHANGES.txt"))}};
}

void ReleaseNotesViewer::execReleaseNotes(SSHConnection *connection, QWidget *parent, bool wait,
                                          const QList<Document> &documents)
{
    auto *viewer = new ReleaseNotesViewer(connection, parent, documents);
    viewer->setWindowTitle(tr("Release Notes"));
    if (wait)
        viewer->setWindowModality(Qt::ApplicationModal);
    viewer->show();
    viewer->raise();
    if (!wait)
        return;
    QEventLoop loop;
    // The viewer deletes itself on closing, and its destruction ends the loop.
    connect(viewer, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

void ReleaseNotesViewer::documentChosen(QTreeWidgetItem *current)
{
    if (!current)
        return;
    setWindowTitle(current->text(0));
    fetchDocument(current->data(0, Qt::UserRole).toString());
}

void ReleaseNotesViewer::fetchDocument(const QString &path)
{
    textView->clear();
    if (!connection) {
        statusBar()->showMessage(tr("Download failed."), 1500);
        return;
    }
    // A page still on its way is not wanted any more.
    if (fetchTask)
        disconnect(fetchTask, nullptr, this, nullptr);
    fetchTask = new SSHTaskEnBlock(QString(), QStringLiteral("cat ") + shellQuotePath(path), this, false);
    connect(fetchTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &ReleaseNotesViewer::fetched);
    connect(fetchTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), fetchTask, &QObject::deleteLater);
    statusBar()->showMessage(tr("Downloading %1").arg(path));
    connection->addTask(fetchTask);
}

void ReleaseNotesViewer::fetched(const QStringList &output, int rc)
{
    // The view was cleared when the fetch began, so after a failure the page stays blank instead
    // of showing the previous document.
    if (rc != 0) {
        statusBar()->showMessage(tr("Download failed."), 1500);
        return;
    }
    statusBar()->clearMessage();
    textView->setPlainText(output.join(QLatin1Char('\n')));
}
