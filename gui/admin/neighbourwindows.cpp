#include "gui/admin/neighbourwindows.h"

#include "gui/admin/ruvowidget.h"

#include <QMessageBox>

void showNotInThisBuild(QWidget *parent, const QString &what)
{
    QMessageBox::information(parent, QStringLiteral("Velkor GUI"),
                             QStringLiteral("The %1 is not available in this build of Velkor GUI.").arg(what));
}

StatBrowser::StatBrowser(const SSHConnectionParameters &, RUVOWidget *parent) : QObject(parent) {}

void StatBrowser::show()
{
    showNotInThisBuild(qobject_cast<QWidget *>(parent()), QStringLiteral("statistics browser"));
    deleteLater();
}

QList<FileView::Document> FileView::releaseNotesDocuments(const QString &root)
{
    return {{QStringLiteral("Release Notes"), root + QStringLiteral("/usr/local/velkor/doc/RELEASE_NOTES")},
            {QStringLiteral("Changes"), root + QStringLiteral("/usr/local/velkor/doc/CHANGES")}};
}

void FileView::execReleaseNotes(SSHConnection *, QWidget *parent, bool, const QList<Document> &)
{
    showNotInThisBuild(parent, QStringLiteral("release notes viewer"));
}

