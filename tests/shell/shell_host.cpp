// The program's own entry with its message boxes answered at once and printed as
// "BOX title|text" (line breaks as "\n"), so that tests can run every mode unattended.
#include "gui/shell/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

static void answerBoxes()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                std::printf("BOX %s|%s\n", qPrintable(box->windowTitle()),
                            qPrintable(box->text().replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
                std::fflush(stdout);
                box->done(QMessageBox::Ok);
            }
        }
    });
    timer->start(20);
}

int main(int argc, char **argv)
{
    qAddPreRoutine(answerBoxes);
    return velkorMain(argc, argv);
}
