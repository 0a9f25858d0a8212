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


// A menu entry's text as the menu shows it: "&&" is one "&", a lone "&" marks the next
// character and is not shown.
inline QString shownText(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}
