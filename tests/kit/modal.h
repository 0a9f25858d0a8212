#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

// Runs `act` on the next modal dialog of type T once it is open.
template <class T>
void onNextModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            if (!dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}
