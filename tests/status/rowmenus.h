#pragma once
// What the status table tests share: boxes answered once shown, row menus recorded and
// chosen from, table cells read, and the form in which the simulated appliance logs a word.
#include "gui/kit/tableview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/lists/listview.h"
#include "gui/status/rowcommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

namespace rowmenus {

// Answers the confirmations (ZEVMessageBox) and the plain boxes while it lives.
class Answerer : public QObject
{
public:
    explicit Answerer(QMessageBox::StandardButton answer) : answer(answer)
    {
        connect(&timer, &QTimer::timeout, this, &Answerer::poll);
        timer.start(20);
    }

    QMessageBox::StandardButton answer;
    QStringList texts;
    bool doNotAskAgain = false;  // ticks a confirmation's check box before answering

private:
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                texts << box->text();
                QAbstractButton *button = box->button(answer);
                (button ? button : box->buttons().value(0))->click();
            } else if (qobject_cast<ZEVMessageBox *>(widget)) {
                QString text;
                for (QLabel *label : widget->findChildren<QLabel *>())
                    if (label->text().size() > text.size())
                        text = label->text();
                texts << text;
                if (auto *box = widget->findChild<QCheckBox *>(); box && doNotAskAgain)
                    box->setChecked(true);
                auto *buttons = widget->findChild<QDialogButtonBox *>();
                QAbstractButton *button = buttons->button(QDialogButtonBox::StandardButton(int(answer)));
                (button ? button : buttons->buttons().value(0))->click();
            }
        }
    }

    QTimer timer;
};

// The context menus the windows open: their entries recorded, one entry chosen by text.
struct MenuChooser
{
    MenuChooser()
    {
        RowCommands::execMenu = [this](QMenu *menu, const QPoint &) -> QAction * {
            entries.clear();
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                entries << (action->isSeparator() ? QStringLiteral("-")
                                                  : action->text() + (action->isEnabled() ? "" : " (disabled)"));
                if (!choice.isEmpty() && action->text() == choice)
                    chosen = action;
            }
            if (chosen)
                chosen->trigger();
            return chosen;
        };
    }
    ~MenuChooser()
    {
        RowCommands::execMenu = [](QMenu *menu, const QPoint &at) { return menu->exec(at); };
    }

    QString choice;
    QStringList entries;
};

inline QString cell(ListViewWidget &w, int row, int column)
{
    return w.proxy()->index(row, column).data().toString();
}

inline QPoint rowPoint(ListViewWidget &w, int row)
{
    return w.table()->visualRect(w.proxy()->index(row, 1)).center();
}

// The row menu at ROW opened and CHOICE taken where it is offered; whether it was.
inline bool chooseInRowMenu(ListViewWidget &w, int row, const QString &choice)
{
    MenuChooser menu;
    menu.choice = choice;
    w.listViewContextMenu(rowPoint(w, row));
    return menu.entries.contains(choice);
}

inline QString quoted(const QString &word)
{
    QProcess bash;
    bash.start("bash", {"-c", "printf %q \"$1\"", "_", word});
    bash.waitForFinished();
    return QString::fromUtf8(bash.readAllStandardOutput());
}

}  // namespace rowmenus

using namespace rowmenus;
