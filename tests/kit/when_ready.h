#pragma once
// Runs ACT once READY holds, from whatever event loop turns (a modal run's too).
#include <QObject>
#include <QTimer>

#include <functional>

struct WhenReady
{
    WhenReady(std::function<bool()> ready, std::function<void()> act)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, ready, act] {
            if (ready()) {
                timer.stop();
                act();
            }
        });
        timer.start(20);
    }
    QTimer timer;
};
