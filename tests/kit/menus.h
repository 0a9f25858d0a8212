#pragma once
// A window's menu entry as the user finds it: the menu bar's MENU, its ENTRY.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>

inline QAction *menuAction(QMainWindow *window, const QString &menu, const QString &entry)
{
    for (QAction *top : window->menuBar()->actions())
        if (top->text() == menu && top->menu())
            for (QAction *a : top->menu()->actions())
                if (a->text() == entry)
                    return a;
    return nullptr;
}
