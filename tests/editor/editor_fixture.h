#pragma once
// The configuration library as the program sets it up, and an editor window that
// opens a local file with every box it shows answered.
#include "gui/editor/gcmlwidget.h"
#include "gui/shell/startup.h"
#include "tests/transport/scripted_answers.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstdio>
#include <QtTest>
#include "tests/kit/patience.h"

inline void initialiseEditorLibrary()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    static char *argv[] = {program.data(), nullptr};
    initialiseLibrary(argv);
}

struct OpenedEditor
{
    explicit OpenedEditor(const QString &file, QStringList answers = {"OK"}) : boxes(std::move(answers))
    {
        initialiseEditorLibrary();
        window = new GCMLWidget(nullptr, true, nullptr, QString());
        window->show();
        opened = window->openFile(file);
    }
    ~OpenedEditor()
    {
        if (window) {
            window->kill();
            if (!QTest::qWaitFor([this] { return window.isNull(); }, patience))
                qWarning("the editor window stayed");
        }
    }
    ScriptedAnswers boxes;
    QPointer<GCMLWidget> window;
    bool opened = false;
};

// A screen program's end: its windows announced and shot, the editor window closed; the
// window removes its copies of the file as it goes.
inline int closeEditorAfter(int rc, GCMLWidget *window)
{
    QPointer<GCMLWidget> guard(window);
    window->kill();
    if (!QTest::qWaitFor([&] { return guard.isNull(); }, 60000))
        std::fprintf(stderr, "the editor window stayed\n");
    return rc;
}
