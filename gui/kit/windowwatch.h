#pragma once
// Watches a window through a wait that turns the event loop (a look, a read, an upload):
// gone() holds once the window was deleted, or finished or closed since (a dialog's Cancel,
// Ok or close button, a window's close), so that the step after the wait is not sent. A
// window not shown yet, or minimised, has not gone.

#include <QObject>
#include <QPointer>
#include <QWidget>

class WindowWatch : public QObject
{
public:
    explicit WindowWatch(QWidget *widget);

    bool gone() const { return watched ? ended : !unwatched; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QPointer<QWidget> watched;
    // Nothing was given to watch.
    bool unwatched = false;
    bool ended = false;
};
