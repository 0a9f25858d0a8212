#pragma once
// Answers windows when they are shown, not when a poll happens to find them: the
// application's show events name each new window, and the answer runs from the event
// loop that the window's own exec() turns. The newest watcher is asked first; a window
// one of them took is left to it.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>

class ShownDialogs : public QObject
{
public:
    // `take` says whether the window is this watcher's (it is then marked as answered);
    // `answer` runs for a taken window once its exec() loop turns.
    ShownDialogs(std::function<bool(QWidget *)> take, std::function<void(QWidget *)> answer)
        : take(std::move(take)), answer(std::move(answer))
    {
        qApp->installEventFilter(this);
        // Windows already open when the watcher starts.
        QTimer::singleShot(0, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible())
                    claim(widget);
        });
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(object);
            if (widget->isWindow())
                claim(widget);
        }
        return false;
    }

private:
    void claim(QWidget *widget)
    {
        if (widget->property("answered").toBool() || !take(widget))
            return;
        widget->setProperty("answered", true);
        QTimer::singleShot(0, widget, [this, guard = QPointer<QWidget>(widget)] {
            if (guard && guard->isVisible())
                answer(guard);
        });
    }

    std::function<bool(QWidget *)> take;
    std::function<void(QWidget *)> answer;
};
