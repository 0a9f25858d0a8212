/*
 * Holds one graph's name and label, and turns the bytes of a downloaded picture into what the
 * label shows. The window gets the full name from graphName, and the answer comes back through
 * refreshImage, which tests the data step by step before decoding and scaling it. The name is a
 * base ending in a dot plus an interval: the image's own if set, else the one last handed to
 * graphName. The context menu changes that interval, saves the picture, or emits signals that
 * leave favourites and ordering to others.
 */
#include "gui/monitor/rrdimage.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/monitor/monitorresources.h"
#include "gui/monitor/rrdmanager.h"
#include "gui/monitor/rrdwidget.h"
#include "gui/transport/boundedread.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QBuffer>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>

RRDImage::RRDImage(QObject *parent, const QString &name, RRDManager *manager, bool favorite)
    : QObject(parent), manager(manager)
{
    initMonitorResources();
    // Null when the parent is no graph window; setAllInterval then does nothing.
    window = qobject_cast<RRDWidget *>(parent);
    imageLabel = new QLabel;
    // Its texts hold the appliance's names: shown as they are.
    imageLabel->setTextFormat(Qt::PlainText);
    if (favorite) {
        // "proxy.web.requests.week" splits into the base "proxy.web.requests." and the interval
        // "week", kept twice: interval may be changed or cleared, while favoriteInterval still
        // identifies the entry in the favourites. With fewer than four fields the interval is
        // empty.
        const QStringList fields = name.split(QLatin1Char('.'));
        interval = favoriteInterval = fields.value(3);
        baseName = QStringList(fields.mid(0, 3)).join(QLatin1Char('.')) + QLatin1Char('.');
    } else {
        baseName = name;
    }
    // The closing dot is cut only if there is one: "proxy.web.requests." is shown as "Graph
    // proxy.web.requests". This text stands until a picture or an error replaces it.
    const QString text = QStringLiteral("Graph ") + baseName.chopped(baseName.endsWith(QLatin1Char('.')) ? 1 : 0);
    imageLabel->setText(text);
    imageLabel->setToolTip(text);
    imageLabel->setContextMenuPolicy(Qt::ActionsContextMenu);

    // The actions belong to the image and not to the label, so they outlive a change of labels in
    // exchangeLabels. Slots are passed as strings, which also picks the overload without arguments
    // where a signal has the same name.
    auto add = [this](const char *icon, const QString &text, const char *slot) {
        auto *action = new QAction(QIcon(QString::fromLatin1(icon)), text, this);
        connect(action, SIGNAL(triggered()), this, slot);
        imageLabel->addAction(action);
        return action;
    };
    add(":/res/filesave.svg", tr("&Save image as..."), SLOT(saveImage()));
    if (favorite) {
        add(":/res/up.svg", tr("Move &up"), SLOT(moveUp()));
        add(":/res/down.svg", tr("Move &down"), SLOT(moveDown()));
        add(":/res/remove.svg", tr("&Remove graph from favorites"), SLOT(removeFromFavorites()));
    } else {
        add(":/res/favorite_add.svg", tr("&Add graph to favorites"), SLOT(addToFavorites()));
    }
    auto separator = [this] {
        auto *action = new QAction(this);
        action->setSeparator(true);
        imageLabel->addAction(action);
    };
    separator();
    auto *current = new QAction(QIcon(QStringLiteral(":/res/clock.svg")), tr("Set current graph interval"), this);
    current->setMenu(intervalMenu(SLOT(setCurrentInterval())));
    imageLabel->addAction(current);
    auto *all = new QAction(QIcon(QStringLiteral(":/res/clock_multi.svg")), tr("Set all graphs interval"), this);
    all->setMenu(intervalMenu(SLOT(setAllInterval())));
    imageLabel->addAction(all);
    separator();
    auto *reload = new QAction(QIcon(QStringLiteral(":/res/reload.svg")), tr("R&edownload graph list"), this);
    connect(reload, &QAction::triggered, this, &RRDImage::refreshGraphTypes);
    imageLabel->addAction(reload);
}

RRDImage::~RRDImage()
{
    // The menus were made without a parent, and QAction::setMenu does not take ownership, so they
    // are deleted here.
    qDeleteAll(menus);
    // A label that never joined a window's column is the image's alone.
    if (imageLabel && !imageLabel->parent())
        delete imageLabel.data();
}

QLabel *RRDImage::label() const
{
    return imageLabel;
}

// Filled once, from the intervals the manager knows at this moment; a later load does not change
// it. Without a manager the menu is empty.
QMenu *RRDImage::intervalMenu(const char *slot)
{
    auto *menu = new QMenu;
    menus.append(menu);
    for (const QString &time : manager ? manager->times() : QStringList()) {
        QAction *action = menu->addAction(time);
        action->setData(time);
        connect(action, SIGNAL(triggered()), this, slot);
    }
    return menu;
}

// Works only while a slot runs that a menu action triggered, because sender() is null otherwise;
// the result is then empty.
QString RRDImage::chosenInterval() const
{
    auto *action = qobject_cast<QAction *>(sender());
    return action ? action->data().toString() : QString();
}

// Asking also stores: an interval passed in is remembered for later calls with an empty one. After
// graphName("day") an own interval "week" still gives a name ending in "week"; once it is cleared,
// graphName of an empty string ends in "day" again.
QString RRDImage::graphName(const QString &w)
{
    if (!w.isEmpty())
        lastInterval = w;
    if (!interval.isEmpty())
        return baseName + interval;
    return baseName + (w.isEmpty() ? lastInterval : w);
}

void RRDImage::addToFavorites()
{
    const QString name = graphName(QString());
    bool result = false;
    // The receiver answers through the reference, so it must be connected directly and run before
    // emit returns. Without a receiver result stays false and the warning appears.
    emit addToFavorites(name, result);
    if (result)
        OwnedMsgBox::information(imageLabel, QStringLiteral("Velkor GUI"),
                                 tr("The graph type %1 was added to the favorite graphs.").arg(name));
    else
        OwnedMsgBox::warning(imageLabel, QStringLiteral("Velkor GUI"),
                             tr("Current graph type is already in the favorite graphs."));
}

QString RRDImage::writeImage(const QString &fileName) const
{
    if (!imageLabel)
        return tr("There is no image.");
    // Encoded first, in the format the name's suffix names: a picture that cannot be
    // written leaves no file behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = QFileInfo(fileName).suffix().toUtf8();
    // A label that shows text has a null pixmap, whose save fails, so that case ends here too.
    if (format.isEmpty() || !imageLabel->pixmap().save(&buffer, format.constData()))
        return tr("The image cannot be encoded as '%1'.").arg(QString::fromLatin1(format));
    // A file the user names: the rights of one it replaces, else as the user's umask says.
    return saveLocalFile(fileName, bytes, LocalSave::UserFile);
}

void RRDImage::saveImage()
{
    const QString suggested = graphName(QString()) + QStringLiteral(".png");
    const QString fileName =
        askSaveFileName(imageLabel, tr("Save graph as..."), suggested, tr("PNG image (*.png)"));
    if (fileName.isEmpty())
        return;
    if (const QString why = writeImage(fileName); !why.isEmpty())
        OwnedMsgBox::warning(imageLabel, QStringLiteral("Velkor GUI"),
                             tr("Error occured while saving the graph image!") + QLatin1Char('\n') + why);
}

void RRDImage::setAllInterval()
{
    const QString chosen = chosenInterval();
    if (window)
        window->setSelectedInterval(chosen);
}

// From now on this interval takes precedence over the window's in graphName, until it is cleared
// or set back. Only this graph is fetched again.
void RRDImage::setCurrentInterval()
{
    interval = chosenInterval();
    emit refreshOnlyThis(this);
}

// For answers that come in numbered parts: part 1 is the picture, and the others are ignored here.
void RRDImage::refreshImage(int index, const QByteArray &data, int result)
{
    if (index == 1)
        refreshImage(data, result);
}

// Each refusal sets a text, and QLabel drops its old picture then, so an outdated graph never
// stands beside a failed refresh. The order counts: the read's bound and exit code come first,
// then the PNG header, and the pixels last.
void RRDImage::refreshImage(const QByteArray &data, int result)
{
    if (!imageLabel)
        return;
    // The picture was read up to its bound: one that ended there, or no regular file, says so.
    const BoundedRead::Outcome outcome = BoundedRead::judge(data, result, BoundedRead::partBound());
    if (BoundedRead::refused(outcome)) {
        imageLabel->setText(tr("The picture of graph %1 is not shown: it %2.")
                                .arg(graphName(QString()), BoundedRead::reason(outcome, BoundedRead::partBound())));
        return;
    }
    if (result != 0) {
        imageLabel->setText(tr("Error occured while retrieving image %1.png.").arg(graphName(QString())));
        return;
    }
    // Graphs come as PNG: any other format (an SVG could name local files) is not drawn.
    // A few kilobytes of PNG can stand for gigabytes of pixels: its size is read first, and
    // a picture larger than any graph, as shown at the zoom, is not decoded.
    QBuffer buffer;
    buffer.setData(data);
    // The reader opens the buffer itself. Asking for the size needs only the header and decodes no
    // pixels.
    QImageReader reader(&buffer, "PNG");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    const int zoom = RRDWidget::graphZoom;
    // Counts pixels with the same rounding as the scaling below: at a zoom of 150, 800 x 400
    // becomes 1200 x 600, which is 720000 of the 16777216 allowed. The sides are widened to 64
    // bits first, since 50000 x 50000 already exceeds an int.
    const qint64 shown = qint64(size.width()) * zoom / 100 * (qint64(size.height()) * zoom / 100);
    if (!size.isValid() || size.isEmpty()) {
        imageLabel->setText(tr("The picture of graph %1 is not shown: it is no PNG image.").arg(graphName(QString())));
        return;
    }
    if (shown > maximumGraphPixels) {
        imageLabel->setText(tr("The picture of graph %1 is not shown: at %2 x %3 pixels (%4 %) it is larger than a "
                               "graph may be.")
                                .arg(graphName(QString()))
                                .arg(size.width())
                                .arg(size.height())
                                .arg(zoom));
        return;
    }
    // A good header does not promise good data behind it, so a failed decoding is tested
    // separately.
    const QImage image = reader.read();
    if (image.isNull()) {
        imageLabel->setText(tr("The picture of graph %1 is not shown: it is no PNG image.").arg(graphName(QString())));
        return;
    }
    imageLabel->setPixmap(QPixmap::fromImage(image.scaled(image.width() * zoom / 100, image.height() * zoom / 100,
                                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    QString tip = (interval.isEmpty() ? lastInterval : interval) + QStringLiteral(" graph for ") + baseName.chopped(1);
    if (manager && !manager->systemName.isEmpty())
        tip += QStringLiteral(" at %1").arg(manager->systemName);
    imageLabel->setToolTip(tip);
}

// The labels keep their places on screen and only their owners change, so each image must then
// bring its content to its new label.
void RRDImage::exchangeLabels(RRDImage *other)
{
    if (!other || !imageLabel || !other->imageLabel)
        return;
    std::swap(imageLabel, other->imageLabel);
    // After the swap the names are crossed: "mine" is what the newly received label still shows,
    // the other graph's picture, and "theirs" is this graph's own. Both are read before either
    // label is overwritten.
    const QPixmap mine = imageLabel->pixmap();
    const QString mineText = imageLabel->text();
    const QPixmap theirs = other->imageLabel->pixmap();
    const QString theirsText = other->imageLabel->text();
    auto show = [](QLabel *label, const QPixmap &pixmap, const QString &text) {
        if (pixmap.isNull())
            label->setText(text);
        else
            label->setPixmap(pixmap);
    };
    show(imageLabel, theirs, theirsText);
    show(other->imageLabel, mine, mineText);
    // Both lists are copied before removal, as the labels would return empty ones afterwards. Each
    // image's own actions then follow it to its new label.
    const QList<QAction *> mineActions = imageLabel->actions();
    const QList<QAction *> theirsActions = other->imageLabel->actions();
    for (QAction *a : mineActions)
        imageLabel->removeAction(a);
    for (QAction *a : theirsActions)
        other->imageLabel->removeAction(a);
    imageLabel->addActions(theirsActions);
    other->imageLabel->addActions(mineActions);
}
