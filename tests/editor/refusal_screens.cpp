// Opens the sample in the editor on a display, makes its host name a text the reader refuses
// (in the node itself, past every edit's checks) and saves it under a new name: prints
// "window refusal ID" for the box that refuses the save, then "ready", and ends when its
// standard input closes. refusal_screen.sh takes the screenshot.
#include "cml/llcfg.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/announced_windows.h"
#include "tests/kit/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int code = 1;
    bool announced = false;
    {
        QTemporaryDir dir;
        OpenedEditor e(QStringLiteral(VELKOR_SAMPLE_FILE));
        if (!e.opened || !QTest::qWaitFor([&] { return e.boxes.texts.size() == 1; }, 120000)) {
            std::fprintf(stderr, "the sample did not open\n");
            return 1;
        }
        e.window->autosaveTimer->stop();
        cml_node *hostname = llcfg.findPath("gw.hostname", 0);
        cml_node *value = hostname ? hostname->son.get() : nullptr;
        if (!value) {
            std::fprintf(stderr, "no host name in the sample\n");
            return 1;
        }
        value->string = pool_strdup(current_pool, "\"gw");
        ShownDialogs refusal(
            [](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                return box && box->text().startsWith(QLatin1String("The configuration was not saved"));
            },
            [&](QWidget *w) {
                announced = true;
                code = announceWindowsAndRun(app, {{QStringLiteral("refusal"), w}});
                static_cast<QMessageBox *>(w)->buttons().value(0)->click();
            });
        e.window->saveAs(dir.filePath(QStringLiteral("conf.cml")));
    }
    if (!announced) {
        std::fprintf(stderr, "no refusal shown\n");
        return 1;
    }
    return code;
}
