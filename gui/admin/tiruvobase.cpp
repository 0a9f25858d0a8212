/*
 * Gives tree items their picture and manages their detail pane. data() reads state() and turns the
 * bits into a background colour or an icon, which is composed once for each set of bits and kept
 * until the preferences change. showDetail() builds the pane on first use, raises it in the stack
 * and reports its current tab, while hideDetail() reports tab -1. Both go through
 * currentTabChanged(), which tells the pages when they lose or gain the focus.
 */
#include "gui/admin/tiruvobase.h"

#include "gui/admin/ruvowidget.h"
#include "gui/kit/preferences.h"
#include "gui/kit/treemodelbase.h"
#include "gui/lists/periodic.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

TIRUVOBase::TIRUVOBase(RUVOWidget *window, const QString &systemName, const QString &name,
                       const QString &program, const QString &type, const QString &parameter)
    : name(name), program(program), type(type), parameter(parameter), systemName(systemName), window(window)
{
    if (window) {
        detailStack = window->detailStack();
        connection = window->systemConnection(systemName);
    }
    // Taken once, so the parameters can still be read after the connection object is gone and its
    // QPointer is null.
    if (connection)
        connectionParameters = connection->parameters;
    // Started by hideDetail() and stopped by showDetail(); after five seconds hidden it calls the
    // virtual removeDetail().
    detailTimer = new QTimer(this);
    detailTimer->setSingleShot(true);
    detailTimer->setInterval(5000);
    connect(detailTimer, &QTimer::timeout, this, qOverload<>(&TIRUVOBase::removeDetail));
    if (Preferences *preferences = Preferences::instance(nullptr))
        connect(preferences, &Preferences::changed, this, &TIRUVOBase::updateAppearance);
}

// A group's state: what its children know together; nothing known is unknown.
int TIRUVOBase::state()
{
    int bits = 0;
    // Children answer through their virtual state(), so nested groups are gathered too. One
    // running and one stopped child give 0x01 | 0x02 = 0x03.
    for (TreeItemBase *child : childItems)
        if (auto *item = qobject_cast<TIRUVOBase *>(child))
            bits |= item->state();
    return bits ? bits : StateUnknown;
}

// An operation counts as running for as long as its object lives: its QPointer turns null on
// destruction, so nobody has to take it off the list. A null operation adds no entry but still
// marks the state unknown.
void TIRUVOBase::addOperation(QObject *operation)
{
    operations.removeIf([](const QPointer<QObject> &entry) { return entry.isNull(); });
    if (operation)
        operations.append(operation);
    TIRUVOBase::setStateUnknown(true);
}

bool TIRUVOBase::isBusy()
{
    // Only dead entries at the front are dropped. The first live one settles the answer, and dead
    // ones behind it wait for a later call.
    while (!operations.isEmpty()) {
        if (operations.first())
            return true;
        operations.removeFirst();
    }
    return false;
}

void TIRUVOBase::setStateUnknown(bool unknown)
{
    stateUnknownFlag = unknown;
    emitLayoutChanged();
}

bool TIRUVOBase::isStateUnknown() { return stateUnknownFlag; }

QIcon TIRUVOBase::icon() { return QIcon(QStringLiteral(":/res/comp.svg")); }

void TIRUVOBase::createDetail()
{
    detail = new QTabWidget;
    detail->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(detail, &QWidget::customContextMenuRequested, this,
            qOverload<>(&TIRUVOBase::detailTabberContextMenuRequested));
    // Connected before any tab exists, so adding the first tab already calls currentTabChanged(0).
    connect(detail, &QTabWidget::currentChanged, this, &TIRUVOBase::currentTabChanged);
    if (detailStack)
        detailStack->addWidget(detail);
    currentTab = -1;
}

// The user cannot remove system-tree items, and a detail pane stays in the stack.
void TIRUVOBase::removeDetail() {}
void TIRUVOBase::detailTabberContextMenuRequested() {}
void TIRUVOBase::removeThisNodeAction() {}

static Focusable *focusablePage(QTabWidget *detail, int index)
{
    // A page that does not implement Focusable, like index -1, gives null and gets no focus calls.
    return index >= 0 ? dynamic_cast<Focusable *>(detail->widget(index)) : nullptr;
}

void TIRUVOBase::currentTabChanged(int index)
{
    // showDetail() may repeat an index that the tab signal has already reported; without this test
    // the page would get focusIn() twice.
    if (index == currentTab)
        return;
    if (!detail) {
        currentTab = index;
        return;
    }
    if (Focusable *page = focusablePage(detail, currentTab))
        page->focusOut();
    currentTab = index;
    if (Focusable *page = focusablePage(detail, index))
        page->focusIn();
}

// Passes the news up until an override acts on it or the parent is no TIRUVOBase.
void TIRUVOBase::stateLikelyChanged()
{
    if (auto *parent = qobject_cast<TIRUVOBase *>(parentItem()))
        parent->stateLikelyChanged();
}

void TIRUVOBase::updateAppearance() { iconCache.clear(); }

QVariant TIRUVOBase::data(int column, int role)
{
    if (role == Qt::CheckStateRole)
        return QVariant();
    if (role == Qt::BackgroundRole) {
        if (!window || !window->stateInBackground)
            return TreeItemBase::data(column, role);
        const int bits = state();
        // Not running is tested first, so a mixed state such as 0x03 turns red.
        if (bits & StateNotRunning)
            return QColor(255, 200, 200);
        if (bits & StateRunning)
            return QColor(200, 255, 200);
        return QVariant();
    }
    if (role != Qt::DecorationRole || column != 0)
        return TreeItemBase::data(column, role);

    const int key = state();
    auto cached = iconCache.constFind(key);
    if (cached != iconCache.constEnd())
        return *cached;
    // Bit 1 asks for the state picture and bit 2 for the item's own; 3, the value without a
    // window, shows both.
    const int options = window ? window->appearanceFlags : 3;
    const bool stateIcons = options & 1;
    const bool itemIcons = options & 2;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    QIcon entry;
    if (stateIcons && itemIcons) {
        QPixmap pixmap(32, 16);
        pixmap.fill(QColor(255, 255, 255, 0));
        QPainter painter(&pixmap);
        // The state square takes x 0 to 14 and the item's icon 19 to 31, which leaves a gap of
        // four pixels.
        stateIcon(key).paint(&painter, QRect(0, 1, 15, 15), centred, QIcon::Normal, QIcon::Off);
        icon().paint(&painter, QRect(19, 1, 13, 13), centred, QIcon::Normal, QIcon::Off);
        painter.end();
        entry = QIcon(pixmap);
    } else if (stateIcons) {
        entry = stateIcon(key);
    } else if (itemIcons) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(255, 255, 255, 0));
        QPainter painter(&pixmap);
        icon().paint(&painter, QRect(0, 1, 15, 15), centred, QIcon::Normal, QIcon::Off);
        // The overlay opens its own painter on this pixmap, and a device takes only one active
        // painter at a time.
        painter.end();
        paintStateOverlay(&pixmap, key);
        entry = QIcon(pixmap);
    } else {
        entry = icon();
    }
    iconCache.insert(key, entry);
    return entry;
}

Qt::ItemFlags TIRUVOBase::flags(int) { return Qt::ItemIsSelectable | Qt::ItemIsEnabled; }

void TIRUVOBase::showDetail()
{
    detailTimer->stop();
    if (!detail)
        createDetail();
    // addWidget() made the stack the pane's parent; without a stack the cast gives null and
    // nothing is raised.
    if (auto *stack = qobject_cast<QStackedWidget *>(detail->parentWidget()))
        stack->setCurrentWidget(detail);
    currentTabChanged(detail->currentIndex());
}

void TIRUVOBase::hideDetail()
{
    detailTimer->start();
    currentTabChanged(-1);
}

QIcon TIRUVOBase::stateIcon(int state)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(QColor(255, 255, 255, 0));
    paintStateMark(&pixmap, state);
    paintStateOverlay(&pixmap, state);
    // The frame is drawn last and with a transparent brush, so it stays visible over the marks
    // without hiding them.
    QPainter painter(&pixmap);
    painter.setBrush(QColor(0, 0, 0, 0));
    painter.setPen(Qt::black);
    painter.drawRect(QRect(0, 0, 12, 12));
    painter.end();
    return QIcon(pixmap);
}

static void drawTriangle(QPainter &painter, QPoint a, QPoint b, QPoint c)
{
    const QPolygon triangle({a, b, c});
    painter.drawPolygon(triangle, Qt::OddEvenFill);
}

void TIRUVOBase::paintStateMark(QPaintDevice *device, int state)
{
    QPainter painter(device);
    if (state & StateRunning) {
        painter.setPen(Qt::black);
        painter.setBrush(QBrush(Qt::green));
        painter.drawRect(QRect(0, 0, 12, 12));
    }
    if (state & StateNotRunning) {
        painter.setBrush(QBrush(Qt::red));
        // With both bits set the red is a wedge over the right of the green square, so both
        // colours show. The corner at y -3 lies outside the pixmap and is clipped.
        if (state & StateRunning)
            drawTriangle(painter, QPoint(12, 12), QPoint(12, -3), QPoint(4, 12));
        else
            painter.drawRect(QRect(0, 0, 12, 12));
    }
    if ((state & StateUnknown) && !(state & (StateRunning | StateNotRunning))) {
        painter.setBrush(QBrush(Qt::yellow));
        painter.drawRect(QRect(0, 0, 12, 12));
    }
}

void TIRUVOBase::paintStateOverlay(QPaintDevice *device, int state)
{
    QPainter painter(device);
    if (state & StateNotInConfiguration) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor dome(0, 0, 0, 160);
        painter.setBrush(dome);
        painter.setPen(dome);
        // Angles are in sixteenths of a degree: the arc starts at 160 / 16 = 10 and spans 2720 /
        // 16 = 170, ending at 180.
        painter.drawChord(QRectF(0.0, 7.0, 12.0, 12.0), 160, 2720);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (state & StateExiting) {
        painter.setBrush(QBrush(Qt::yellow));
        painter.setPen(Qt::black);
        drawTriangle(painter, QPoint(12, 0), QPoint(5, 0), QPoint(12, 7));
    }
    if (state & StateNotUpToDate) {
        painter.setBrush(QBrush(Qt::black));
        painter.setPen(Qt::black);
        drawTriangle(painter, QPoint(0, 0), QPoint(8, 0), QPoint(0, 8));
    }
    // Unknown beside a known state is a yellow wedge on the left; unknown alone is left to
    // paintStateMark().
    if ((state & StateUnknown) && (state & (StateRunning | StateNotRunning))) {
        painter.setBrush(QBrush(Qt::yellow));
        drawTriangle(painter, QPoint(0, 12), QPoint(0, -3), QPoint(8, 12));
    }
}
