#pragma once
// The screen programs' side of their script's protocol (tests/announced_windows.sh): once
// the windows show their data, one "window NAME ID" line each, then "ready"; the program
// runs until the script writes a line or closes its input.
#include <QApplication>
#include <QEventLoop>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

inline int announceWindowsAndRun(QApplication &app, const QList<QPair<QString, QWidget *>> &windows)
{
    QTest::qWait(500);  // the last paint before the pictures
    for (const auto &[name, window] : windows)
        std::printf("window %s 0x%llx\n", qPrintable(name), static_cast<unsigned long long>(window->winId()));
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // A loop of its own: the windows may be shot from inside a modal dialog's loop.
    QEventLoop loop;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0 || c == '\n')
            loop.quit();
    });
    return loop.exec();
}

// Deletes the announced windows the program made with new, the last first, those still
// there: the files they keep (a list's rows, a copy) go before the program ends.
inline void deleteAnnounced(const QList<QPair<QString, QWidget *>> &windows)
{
    QList<QPointer<QWidget>> shown;
    for (const auto &entry : windows)
        shown.prepend(entry.second);
    for (const QPointer<QWidget> &window : shown)
        delete window.data();
}
