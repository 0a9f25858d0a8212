// The program's entry run unattended: message boxes are printed as "BOX title|text" and
// answered (Yes where offered, else the first button). Once the administration window shows
// its appliance by name it prints what it shows and closes the window as a user would.
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvobase.h"
#include "gui/shell/startup.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

static void print(const QString &line)
{
    QString text = line;
    std::printf("%s\n", qPrintable(text.replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
    std::fflush(stdout);
}

static void watch()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                print(QStringLiteral("BOX ") + box->windowTitle() + QLatin1Char('|') + box->text());
                QAbstractButton *button = box->button(QMessageBox::Yes);
                (button ? button : box->buttons().value(0))->click();
                return;
            }
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<RUVOWidget *>(w);
            if (!window || !window->isVisible() || window->property("reported").toBool())
                continue;
            TIRUVOBase *item = window->currentItem();
            const QString name = item ? item->data(0, Qt::DisplayRole).toString() : QString();
            if (name.isEmpty() || name == QLatin1String("Connecting..."))
                continue;
            window->setProperty("reported", true);
            print(QStringLiteral("WINDOW ") + window->windowTitle());
            print(QStringLiteral("ITEM ") + name + QLatin1Char('|') + item->type);
            for (QAction *a : window->menuBar()->actions())
                if (a->text() == QLatin1String("&Configuration") && !a->menu()->actions().isEmpty())
                    print(QStringLiteral("CONFIGURATION ") + a->menu()->actions().first()->text());
            QTimer::singleShot(0, window, &QWidget::close);
        }
    });
    timer->start(20);
}

int main(int argc, char **argv)
{
    qAddPreRoutine(watch);
    return velkorMain(argc, argv);
}
