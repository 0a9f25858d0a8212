// The installation images tab: the images in /data/dist as "sysmgr" judges them.
#include "gui/sysmgmt/systemmanager.h"

#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotename.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QDebug>
#include <QMap>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

// The trailing slash matters: file names are appended to this as they are. The same value is
// handed to uploadTouches, where it differs from the backup directory, so a name is taken for an
// image there.
const QString distDir = QStringLiteral("/data/dist/");

// Decides two things that must agree: which names the listing accepts and which files the upload
// dialog offers. Both ask at the moment they need it.
bool xzImages()
{
    return CapabilityRegistry::hasCapability(QStringLiteral("XZ_IMAGE_FORMAT"));
}

} // namespace

void SystemManager::refreshImages()
{
    ++refreshCount;
    refreshWidget->setVisible(true);
    // One run gives two listings with an empty line between them, which imagesRefreshed splits at.
    // The && chain makes a failure of either command the exit code of the whole, so half an answer
    // is not taken for a full one.
    queue(QStringLiteral("sysmgr -b images && echo '' && ls /data/dist"), SLOT(imagesRefreshed(QStringList, int)));
}

// Called on the failed path as well as the read one, so that a listener waiting for the images
// hears of a listing that could not be read.
void SystemManager::emitImagesRefreshed()
{
    emit imagesRefreshed(tvImages);
}

void SystemManager::imagesRefreshed(const QStringList &output, int)
{
    wizards->setEnabled(true);
    images->setEnabled(true);
    listingAnswered();
    // sender() names the task only while its signal is calling this slot. Without a task the
    // listing counts as not read, with no text to show.
    auto *task = qobject_cast<SSHTaskEnBlock *>(sender());
    if (!task || !task->successfulAnswer()) {
        listingNotRead(Images, tvImages,
                       task ? task->noAnswerText(tr("the list of installation images")) : QString());
        emitImagesRefreshed();
        return;
    }
    listingRead(Images, tvImages);
    // Before the first empty line stand the judged images, after it the directory's names. Without
    // an empty line there are no judged images, and so no rows.
    const int empty = output.indexOf(QString());
    const QStringList imageLines = empty < 0 ? QStringList() : output.mid(0, empty);
    const QStringList listing = empty < 0 ? output : output.mid(empty + 1);
    // Anchored, so the whole name has to fit: velkor-X.tbz passes, velkor-X.tbz.part does not.
    const QRegularExpression imageFile(QRegularExpression::anchoredPattern(
        xzImages() ? QStringLiteral("velkor-(.*)\\.(tbz|txz)") : QStringLiteral("velkor-(.*)\\.(tbz)")));
    QMap<QString, QString> files;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Joined and split again at blanks, so it makes no difference whether ls put one name or
    // several on a line. Empty pieces fail the pattern.
    for (const QString &name : listing.join(QLatin1Char(' ')).split(blanks)) {
        if (!imageFile.match(name).hasMatch())
            continue;
        // The key is the identifier as the judged lines write it: velkor-X.tbz loses its last four
        // characters and gives its second dash field, X. Of two files with one identifier, the one
        // listed later stays.
        files.insert(name.left(name.size() - 4).section(QLatin1Char('-'), 1, 1), name);
    }
    tvImages->clear();
    for (const QString &line : imageLines) {
        // The first three characters are the mark and the rest is the identifier: "*  X" gives
        // "yes" and X, any other mark gives "no".
        const QString installable = line.startsWith(QLatin1String("*  ")) ? QStringLiteral("yes") : QStringLiteral("no");
        const QString identifier = line.mid(3);
        const QString file = files.value(identifier);
        // A line without a file in the directory gets no row, since downloading and removing need
        // the file's name.
        if (file.isEmpty())
            continue;
        // Characters 10 to 21 are read as year, month, day, hour and minute:
        // 5.10.1234_202403051430 shows 2024/03/05 14:30. An identifier under 22 characters shows
        // no date.
        const QString date = identifier.size() < 22
                                 ? QString()
                                 : identifier.mid(10, 4) + QLatin1Char('/') + identifier.mid(14, 2) + QLatin1Char('/')
                                       + identifier.mid(16, 2) + QLatin1Char(' ') + identifier.mid(18, 2)
                                       + QLatin1Char(':') + identifier.mid(20, 2);
        auto *item = new QTreeWidgetItem(tvImages, {installable, shortVersion(identifier), date, identifier});
        // The row carries both names: the file's here, for downloading and removing, and the
        // identifier in column 3, which "Delete older" compares.
        item->setData(0, Qt::UserRole, file);
        const QString info = imageInfo(identifier);
        for (int column = 0; column < 4; ++column)
            item->setToolTip(column, info);
    }
    for (int column = 0; column < 4; ++column)
        tvImages->resizeColumnToContents(column);
    emitImagesRefreshed();
}

void SystemManager::uploadImage()
{
    RemoteFilesManager::uploadChosenFile(connection, distDir, tr("Upload installation image"),
                                         xzImages() ? tr("Installation images (*.tbz *.txz)")
                                                    : tr("Installation images (*.tbz)"),
                                         this, [](const QString &name) { return uploadTouches({}, distDir, name); });
    // Asked for whatever came of the upload, so the rows follow what the directory holds.
    refreshImages();
}

void SystemManager::downloadImage()
{
    QTreeWidgetItem *item = tvImages->currentItem();
    if (!item) {
        warn(tr("You must select the installation image to be downloaded."));
        return;
    }
    const QString name = item->data(0, Qt::UserRole).toString();
    // The name is appended to the directory below: an empty one, or one with a slash, would point
    // elsewhere.
    if (!isPlainFileName(name))
        return;
    const QString suffix = name.section(QLatin1Char('.'), -1);
    // Proposed as the appliance's listings show it: a name in UTF-8 as its text.
    QString local = visibleName(name);
    // The local name is read again after the call: a failure with a null name left in it ends
    // without a message.
    if (!RemoteFilesManager::download(connection, distDir + name, local, tr("Image files (*.%1)").arg(suffix),
                                      QLatin1Char('.') + suffix, true, this)
        && !local.isNull())
        warn(tr("The installation image was not properly downloaded from Velkor."));
}

void SystemManager::removeImages()
{
    QTreeWidgetItem *item = tvImages->currentItem();
    if (!item) {
        warn(tr("You must select installation image which you want to delete."));
        return;
    }
    // Known by its name and identifier: a listing that comes during the question replaces the rows.
    const QString name = item->data(0, Qt::UserRole).toString();
    const QString identifier = item->text(3);
    if (!ask(tr("Do you really want to delete the selected image?")))
        return;
    if (!isPlainFileName(name))
        return;
    setCursor(Qt::WaitCursor);
    runChange(imageRemovalForm(name, identifier),
              [this](const CommandEnd &end) {
                  changeEnded(end, tr("The image could not be deleted from Velkor."), &SystemManager::refreshImages);
              });
}

void SystemManager::removeImagesOlder()
{
    QTreeWidgetItem *item = tvImages->currentItem();
    if (!item) {
        warn(tr("You must select the oldest image, that is supposed to be left undeleted."));
        return;
    }
    // Taken before the question for the same reason as in removeImages: the row may be gone once
    // it is answered.
    const QString kept = item->text(3);
    if (!ask(tr("Do you really want to delete all older images than the selected one?")))
        return;
    QStringList older;
    // These identifiers only say which images the change touches; what is deleted is up to sysmgr,
    // which gets the kept identifier alone. They are compared as text, and the strict comparison
    // leaves the kept one out.
    for (int i = 0; i < tvImages->topLevelItemCount(); ++i)
        if (const QString identifier = tvImages->topLevelItem(i)->text(3); identifier < kept)
            older << identifier;
    setCursor(Qt::WaitCursor);
    runChange(olderImagesRemovalForm(kept, older),
              [this](const CommandEnd &end) {
                  changeEnded(end, tr("The images could not be deleted from Velkor."), &SystemManager::refreshImages);
              });
}

// The command needs the file's name, the claim on the image its identifier. An upload claims an
// image by its identifier too, see uploadTouches.
ChangeForm SystemManager::imageRemovalForm(const QString &name, const QString &identifier)
{
    // Not beside an installation from it (any client's), nor a "Delete older" that removes it.
    return {QStringLiteral("rm ") + shellQuote(distDir + name), {Touched::image(identifier), Touched::file(distDir + name)}};
}

// With no older rows the claim on the images as a whole still stands, and the command is the same.
ChangeForm SystemManager::olderImagesRemovalForm(const QString &identifier, const QStringList &older)
{
    // Each image it removes is one no installation may read meanwhile.
    QList<Touched> touched{Touched::images()};
    for (const QString &image : older)
        touched << Touched::image(image);
    return {QStringLiteral("sysmgr -b delimg ") + shellQuoteOperand(identifier), touched};
}
