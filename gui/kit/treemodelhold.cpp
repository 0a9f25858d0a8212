/*
 * Blocks a model's signals for a while and covers its view with a grabbed picture. The constructor
 * takes the picture and then blocks; release unblocks, drops the picture and tells its caller
 * whether a refresh is due, which the destructor then does itself.
 */
#include "gui/kit/treemodelhold.h"

#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>

namespace {

// Paints the viewport's last picture in place of its rows.
class StillPicture : public QObject
{
public:
    // The grab runs before the filter is installed, as its own paint must still reach the view.
    // The viewport owns this object.
    explicit StillPicture(QWidget *viewport) : QObject(viewport), picture(viewport->grab())
    {
        viewport->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || watched != parent())
            return false;
        auto *viewport = static_cast<QWidget *>(watched);
        QPainter painter(viewport);
        painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), viewport->palette().base());
        painter.drawPixmap(0, 0, picture);
        // Swallows the paint, so the view does not ask the model for cells.
        return true;
    }

private:
    QPixmap picture;
};

}  // namespace

TreeModelHold::TreeModelHold(TreeModelBase *held) : model(held)
{
    // Signals already blocked, as by an outer hold, leave this one without effect.
    if (!model || model->signalsBlocked())
        return;
    outermost = true;
    // The picture is taken while the rows still match what the view remembers.
    if (TreeView *view = model->view())
        still = new StillPicture(view->viewport());
    model->blockSignals(true);
}

TreeModelHold::~TreeModelHold()
{
    if (release())
        model->refresh();
}

bool TreeModelHold::release()
{
    if (!held)
        return false;
    // Cleared first, so the destructor does nothing more after an explicit release.
    held = false;
    if (!outermost || !model)
        return false;
    model->blockSignals(false);
    if (still) {
        if (auto *viewport = qobject_cast<QWidget *>(still->parent()))
            viewport->update();
        delete still.data();
    }
    return true;
}
