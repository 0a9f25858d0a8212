#include "gui/kit/windowwatch.h"

#include <QDialog>
#include <QEvent>

WindowWatch::WindowWatch(QWidget *widget) : watched(widget ? widget->window() : nullptr), unwatched(!widget)
{
    if (!watched)
        return;
    watched->installEventFilter(this);
    if (auto *dialog = qobject_cast<QDialog *>(watched.data()))
        connect(dialog, &QDialog::finished, this, [this] { ended = true; });
}

bool WindowWatch::eventFilter(QObject *object, QEvent *event)
{
    // A minimised window hides spontaneously; a closed one is hidden by the program.
    if (object == watched && event->type() == QEvent::Hide && !event->spontaneous())
        ended = true;
    return false;
}
