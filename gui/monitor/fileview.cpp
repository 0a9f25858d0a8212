#include "gui/monitor/fileview.h"

#include "gui/kit/ownedloop.h"
#include "gui/kit/webpane.h"
#include "gui/transport/sshconnection.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>

FileView::FileView(QObject *connectionObject, QWidget *parent, const QList<Document> &documents, bool noSave)
    : WebDocumentWindow(parent)
{
    // A remote shell of its own, made from the caller's and kept as the statistics browser
    // keeps its own: a document the appliance is slow to send holds none of the caller's
    // commands, and closing the viewer ends its fetches.
    if (auto *given = qobject_cast<SSHConnection *>(connectionObject))
        connection = given->create(this, false, nullptr, 13);
    setupUi(this);
    attachForm(treeWidget, verticalLayout, progressBar, statusbar);
    if (!noSave)
        addSaveAction();
    addFindActions(toolBar);
    highlightAction = toolBar->addAction(tr("Highlight"));
    highlightAction->setCheckable(true);
    connect(highlightAction, &QAction::toggled, this, &FileView::highlight);
    // Without a connection every page fails: nothing is fetched through an absent one.
    serveFrom(connection);
    restoreGeom(0, 0);
    // The engine's own error page would name our internal scheme: a failed document gets
    // the window's message in its place.
    if (webPane())
        connect(webPane()->widget(), SIGNAL(loadFinished(bool)), this, SLOT(pageLoaded(bool)));

    if (!documents.isEmpty())
        loadFile(documents.first().second);
    if (documents.size() < 2) {
        treeWidget->hide();
        return;
    }
    for (const Document &document : documents) {
        auto *item = new QTreeWidgetItem(treeWidget, QStringList{document.first});
        item->setData(0, PathRole, document.second);
        item->setData(0, FileRole, 1);
    }
    treeWidget->setCurrentItem(treeWidget->topLevelItem(0));
    // The shown document, chosen again after it could not be fetched, is fetched anew.
    connect(treeWidget, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item == treeWidget->currentItem() && failureLabel && failureLabel->isVisible())
            on_treeWidget_currentItemChanged(item, item);
    });
}

bool &FileView::historyClearedOnce()
{
    static bool cleared = false;
    return cleared;
}

void FileView::fileChosen(QTreeWidgetItem *item) { setWindowTitle(item->text(0)); }

void FileView::pageLoaded(bool ok)
{
    QWidget *page = webPane()->widget();
    if (ok) {
        if (failureLabel)
            failureLabel->hide();
        page->show();
        return;
    }
    if (!failureLabel) {
        failureLabel = new QLabel(frame);
        failureLabel->setObjectName(QStringLiteral("failureMessage"));
        failureLabel->setAlignment(Qt::AlignCenter);
        failureLabel->setWordWrap(true);
        failureLabel->setTextFormat(Qt::PlainText);
        failureLabel->setMargin(12);
        verticalLayout->addWidget(failureLabel);
    }
    // A fetch that got no answer says why (its session went, or no new one opened); one
    // the appliance answered could not read the file. Choosing the document fetches it anew.
    const QString path = webPane()->url().toLocalFile();
    const QString note = lastLoadNote();
    const QString why = !connection       ? tr("Velkor cannot be reached.")
                        : !note.isEmpty() ? note
                                          : tr("The file %1 cannot be read there.").arg(path);
    failureLabel->setText(tr("%1 could not be fetched from Velkor.").arg(windowTitle()) + QStringLiteral("\n\n") + why
                          + (treeWidget->isHidden() ? QString()
                                                    : QStringLiteral("\n\n") + tr("Choose it in the list to fetch it again.")));
    page->hide();
    failureLabel->show();
}

void FileView::execReleaseNotes(QObject *connection, QWidget *parent, bool modal, const QList<Document> &documents)
{
    auto *view = new FileView(connection, parent, documents, true);
    view->setWindowTitle(tr("Release Notes"));
    if (!modal) {
        view->show();
        view->raise();
        return;
    }
    view->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    view->show();
    view->raise();
    execOwned(loop, view, parent);
}

void FileView::execReleaseNotes(QObject *connection, QWidget *parent, bool modal, const QString &title,
                                const QString &path)
{
    execReleaseNotes(connection, parent, modal, QList<Document>{{title, path.isNull() ? title : path}});
}

QList<FileView::Document> FileView::releaseNotesDocuments(const QString &root)
{
    return {{tr("Release Notes"), tr("%1%2").arg(root, QStringLiteral("/usr/local/velkor/doc/VELKOR-RELNOTES.txt"))},
            {tr("Velkor Changes"), tr("%1%2").arg(root, QStringLiteral("/usr/local/velkor/doc/VELKOR-CHANGES.txt"))}};
}
