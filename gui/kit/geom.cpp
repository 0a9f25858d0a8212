/*
 * Keeps window geometry and splitter positions in the settings, each under the name given to the
 * constructor, and adds small dock and tool bar helpers. Geom writes when it is destroyed,
 * Splitter after each move by the user. Neither constructor reads anything back: the owner calls
 * restoreGeom or restorePos when its window is built.
 */
#include "gui/kit/geom.h"

#include <QAction>
#include <QMainWindow>
#include <QSettings>

Geom::Geom(const QString &name, QWidget *window) : name(name), window(window) {}

Geom::~Geom()
{
    // Windows that share a name share the entry, and the last one destroyed decides what is kept.
    QSettings settings("zev", "gui");
    const bool maximized = window->isMaximized();
    settings.setValue(maximizedKey(), maximized);
    // A maximized window keeps the normal geometry of its last close, so it reopens normal.
    if (!maximized)
        settings.setValue(geometryKey(), window->saveGeometry());
}

void Geom::restoreGeom(int defaultWidth, int defaultHeight)
{
    QSettings settings("zev", "gui");
    if (settings.contains(geometryKey()))
        window->restoreGeometry(settings.value(geometryKey()).toByteArray());
    else if (defaultWidth != 0 && defaultHeight != 0)
        window->resize(defaultWidth, defaultHeight);
}

QString Geom::geometryKey() const { return QString("geometry/%1/geometry").arg(name); }

QString Geom::maximizedKey() const { return QString("geometry/%1/maximized").arg(name); }

Splitter::Splitter(QWidget *parent, const QString &name) : QSplitter(parent), name(name)
{
    connect(this, &QSplitter::splitterMoved, this, &Splitter::storePos);
}

// Call this after the panes have been added, because restoreState sizes those that are present.
void Splitter::restorePos()
{
    QSettings settings("zev", "gui");
    const QByteArray state = settings.value(QString("splitter/%1").arg(name)).toByteArray();
    if (!state.isEmpty())
        restoreState(state);
}

void Splitter::storePos(int, int)
{
    QSettings settings("zev", "gui");
    // The whole state is saved, so the position and index of the moved handle are not needed.
    settings.setValue(QString("splitter/%1").arg(name), saveState());
}

// The cast selects the QWidget overload; without it the constructor would delegate to itself.
DockWidget::DockWidget(const QString &title, QMainWindow *parent)
    : DockWidget(title, static_cast<QWidget *>(parent))
{
}

DockWidget::DockWidget(const QString &title, QWidget *parent) : QDockWidget(title, parent)
{
    // Keeps a right click from being passed to the parent, whose context menu would otherwise
    // open.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// show() and hide() are routed through this virtual method too. The content is left marked visible
// even when the dock is hidden, so it appears with the dock next time.
void DockWidget::setVisible(bool visible)
{
    QDockWidget::setVisible(visible);
    // Cycling the content makes it lay itself out again inside the re-shown dock.
    if (QWidget *content = widget()) {
        content->setVisible(false);
        content->setVisible(true);
    }
}

ToolBar::ToolBar(const QString &title, QWidget *parent) : QToolBar(title, parent) {}

void fillToolBar(QToolBar *toolBar, const QList<QObject *> &items)
{
    // Items are added in list order; null entries and objects that are neither action nor widget
    // are passed over. The tool bar becomes the parent of an added widget, but not of an action.
    for (QObject *item : items) {
        if (!item)
            continue;
        if (auto *action = qobject_cast<QAction *>(item))
            toolBar->addAction(action);
        else if (auto *widget = qobject_cast<QWidget *>(item))
            toolBar->addWidget(widget);
    }
}
