#include "gui/admin/neighbourwindows.h"

#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvosystem.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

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

RRDManager::RRDManager(QObject *parent, const QString &systemName, const QString &id)
    : QObject(parent), systemName(systemName), id(id)
{
}

ApplControllerWidget::ApplControllerWidget(TIRUVOBase *item, RUVOWidget *, QWidget *parent)
    : QWidget(parent), item(item)
{
    auto *layout = new QVBoxLayout(this);
    QString what = item ? item->commandTarget() : QString();
    if (item && what.isEmpty())
        what = QStringLiteral("the appliance");
    note = new QLabel(
        QStringLiteral("The control panel of %1 (start, stop, reload, restart) is not available in this build of "
                       "Velkor GUI.")
            .arg(what.toHtmlEscaped()),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    if (qobject_cast<TIRUVOSystem *>(item)) {
        tagChooser = new QComboBox(this);
        tagChooser->setObjectName(QStringLiteral("tagChooser"));
        layout->addWidget(tagChooser);
        refreshTags();
    }
    layout->addStretch(1);
}

void ApplControllerWidget::setNotInConfiguration(bool notIn) { notInConfiguration = notIn; }

void ApplControllerWidget::refreshTags()
{
    auto *system = qobject_cast<TIRUVOSystem *>(item.data());
    if (!system || !tagChooser)
        return;
    const QVariant selected = tagChooser->currentData();
    if (tagChooser->count() == 0)
        tagChooser->addItem(QStringLiteral("All components"));
    QSet<QString> listed;
    for (int i = tagChooser->count() - 1; i > 0; --i) {
        const QString tag = tagChooser->itemData(i).toString();
        if (!system->allTags.contains(tag))
            tagChooser->removeItem(i);
        else
            listed.insert(tag);
    }
    QStringList fresh(system->allTags.begin(), system->allTags.end());
    fresh.sort();
    for (const QString &tag : fresh)
        if (!listed.contains(tag))
            tagChooser->addItem(QStringLiteral("Tag ") + tag, tag);
    if (tagChooser->currentData() != selected)
        tagChooser->setCurrentIndex(0);
}

DWMonitorSystem::DWMonitorSystem(TIRUVOBase *, QWidget *parent, SSHConnection *) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The proxy monitor is not available in this build of Velkor GUI."), this));
    layout->addStretch(1);
}
