#include "gui/admin/neighbourwindows.h"

#include "gui/admin/ruvowidget.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

void showNotInThisBuild(QWidget *parent, const QString &what)
{
    QMessageBox::information(parent, QStringLiteral("Velkor GUI"),
                             QStringLiteral("The %1 is not available in this build of Velkor GUI.").arg(what));
}

SystemManager::SystemManager(QWidget *parent, bool editable, SSHConnection *, Page) : QDialog(parent)
{
    setObjectName(QStringLiteral("SystemManager"));
    setWindowTitle(QStringLiteral("Velkor GUI"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("The system manager (backup, restore, upgrade) is not available in this build of Velkor GUI.")
            + (editable ? QString() : QStringLiteral("\nIt would open read-only.")),
        this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString SystemManager::formatVersion(const QString &raw)
{
    if (raw.size() <= 8)
        return QString();
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        parts << QString::number(raw.mid(2 * i, 2).toInt(nullptr, 10));
    QString version = parts.join(QLatin1Char('.'));
    const QString suffix = raw.mid(6);
    if (suffix != QLatin1String("h00"))
        version += suffix;
    return version;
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

RRDManager::RRDManager(QObject *parent, const QString &systemName, const QString &id)
    : QObject(parent), systemName(systemName), id(id)
{
}

RSS::RSS(QObject *parent) : QObject(parent) {}
