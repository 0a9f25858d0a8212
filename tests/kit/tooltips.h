#pragma once
// Tooltips as the user meets them: the mouse rests on a widget and Qt shows its tip.
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPoint>
#include <QWidget>

// The shown top-level window of CLASSNAME (Qt's private windows too), or null.
inline QWidget *shownWindowOf(const char *className)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->inherits(className) && window->isVisible())
            return window;
    return nullptr;
}

// What Qt does where the mouse rests on the widget; the tip is drawn, as the screen would.
inline QLabel *restOn(QWidget *widget, QPoint at)
{
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    auto *tip = static_cast<QLabel *>(shownWindowOf("QTipLabel"));
    if (tip)
        tip->grab();
    return tip;
}
