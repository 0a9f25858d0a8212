/*
 * Runs nested event loops (dialogs, menus, waits) on behalf of owner objects and keeps those
 * owners alive until the loops are over. Each loop is registered for its duration by an OwnedLoop
 * on the stack, and one application-wide event filter looks through the registered loops whenever
 * an object is to be deleted later or a window closed. If a loop depends on it, the event is
 * swallowed, the object is marked as going and its loops are asked to end; the last loop to leave
 * sends the request again. New dialogs for a going owner are refused and answer as if cancelled.
 * The owned replacements for Qt's static dialogs at the end all run through this.
 */
#include "gui/kit/ownedloop.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <vector>

// One running loop: whom it runs for, what it shows, how it is ended and whether it lost one of
// them meanwhile. The pointers are guarded, since a plain delete can still take any of them. An
// empty close means that the loop cannot be ended from outside.
struct OwnedLoop::Entry {
    QList<QPointer<QObject>> owners;
    QPointer<QObject> shown;
    std::function<void()> close;
    int level = 0;
    bool went = false;
    // A plain delete of what the loop runs for, which no hook can hold: said when it happens.
    QList<QMetaObject::Connection> watches;
};

namespace {

// OBJECT is HOLDER or lies below it.
bool under(const QObject *object, const QObject *holder)
{
    for (const QObject *o = object; o; o = o->parent())
        if (o == holder)
            return true;
    return false;
}

// QPointers turn null when their object dies, so the lists are swept rather than told of each
// deletion.
template <class T> void dropGone(QList<QPointer<T>> &list)
{
    list.removeIf([](const QPointer<T> &p) { return p.isNull(); });
}

// The running loops, innermost last, and what waits for them. Sees every event of the
// application while one runs.
class LoopKeeper : public QObject
{
public:
    // The keeper is a child of the application and goes with it; the QPointer then turns null, and
    // a later application gets a new keeper with its own filter. An application object has to
    // exist.
    static LoopKeeper &instance()
    {
        static QPointer<LoopKeeper> keeper;
        if (!keeper) {
            keeper = new LoopKeeper(qApp);
            qApp->installEventFilter(keeper);
        }
        return *keeper;
    }

    // Going passes down to children: a panel inside a window that waits for its deletion is going
    // too.
    bool isGoing(const QObject *object) const
    {
        for (const QPointer<QObject> &g : going)
            if (g && under(object, g))
                return true;
        return false;
    }

    void push(OwnedLoop::Entry *entry)
    {
        running.push_back(entry);
        publishLevels();
    }

    // Takes the loop out, then sends again the deletions and closes that no remaining loop holds.
    // With two nested loops under one window, the inner one's end leaves the window held and the
    // outer one's end releases it. The entry itself is deleted by the caller.
    void pop(OwnedLoop::Entry *entry)
    {
        running.erase(std::remove(running.begin(), running.end(), entry), running.end());
        publishLevels();
        dropGone(heldDeletes);
        dropGone(heldCloses);
        // A released deletion stays in this list until the object is destroyed, so that no
        // refusable loop starts for it in between.
        dropGone(going);
        // Posted now, they are delivered once the code after the loop has returned.
        for (const QPointer<QObject> &held : QList<QPointer<QObject>>(heldDeletes))
            if (!holdsDeletion(held)) {
                // Out of the list before the new event arrives. The loops below walk copies,
                // because they remove from the lists they read.
                heldDeletes.removeAll(held);
                held->deleteLater();
            }
        for (const QPointer<QWidget> &held : QList<QPointer<QWidget>>(heldCloses))
            if (!holdsClose(held)) {
                heldCloses.removeAll(held);
                QWidget *window = held;
                // Queued with the window as context, so the call is dropped if the window dies
                // first. The going mark is lifted just before the close, so that the window's own
                // close handling may run a dialog, such as a question about unsaved work, without
                // being refused.
                QMetaObject::invokeMethod(
                    window,
                    [this, window] {
                        going.removeAll(QPointer<QObject>(window));
                        window->close();
                    },
                    Qt::QueuedConnection);
            }
    }

protected:
    // Returning true keeps the event from its object: a deferred delete then deletes nothing. The
    // object is marked as going before its loops are ended, so that a question asked while they
    // end is refused instead of starting a new loop.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (running.empty())
            return false;
        if (event->type() == QEvent::DeferredDelete) {
            if (!holdsDeletion(object))
                return false;
            if (!heldDeletes.contains(object))
                heldDeletes.append(object);
            markGoing(object);
            endLoopsUnder(object);
            hideWindowsUnder(object);
            return true;
        }
        if (event->type() == QEvent::Close && object->isWidgetType()) {
            auto *window = static_cast<QWidget *>(object);
            // Closing the dialog a loop shows is not held, as that is how its loop ends; only the
            // windows of its owners wait.
            if (!holdsClose(window))
                return false;
            // An ignored close event makes the window's close() report false, and the window stays
            // open. Unlike a deletion this hides nothing, since the close sent later can still be
            // turned down by the window.
            event->ignore();
            if (!heldCloses.contains(window))
                heldCloses.append(window);
            markGoing(window);
            endLoopsUnder(window);
            return true;
        }
        return false;
    }

private:
    using QObject::QObject;

    // A loop runs for OBJECT or for something below it.
    bool holdsDeletion(const QObject *object) const
    {
        for (const OwnedLoop::Entry *entry : running) {
            if (entry->shown && under(entry->shown, object))
                return true;
            for (const QPointer<QObject> &owner : entry->owners)
                if (owner && under(owner, object))
                    return true;
        }
        return false;
    }

    // A loop that can be ended runs for OBJECT's code or below it: the close waits for it.
    bool holdsClose(const QObject *object) const
    {
        // Loops without a close function are passed over: the close could not end them, so it goes
        // ahead at once.
        for (const OwnedLoop::Entry *entry : running) {
            if (!entry->close)
                continue;
            for (const QPointer<QObject> &owner : entry->owners)
                if (owner && under(owner, object))
                    return true;
        }
        return false;
    }

    // What goes with OBJECT is no longer shown.
    static void hideWindowsUnder(QObject *object)
    {
        // Child windows are hidden along with the object. Guarded pointers are used because hiding
        // one window can run code that deletes another.
        QList<QWidget *> windows = object->findChildren<QWidget *>();
        if (object->isWidgetType())
            windows.prepend(static_cast<QWidget *>(object));
        for (const QPointer<QWidget> &window : QList<QPointer<QWidget>>(windows.begin(), windows.end()))
            if (window && window->isWindow() && window->isVisible())
                window->hide();
    }

    void markGoing(QObject *object)
    {
        if (!going.contains(object))
            going.append(object);
    }

    // The innermost first; an outer loop's close only asks it to end once the inner ones have.
    void endLoopsUnder(const QObject *object)
    {
        // Walked over a copy: a close function may itself run a dialog, whose push and pop change
        // the list.
        const std::vector<OwnedLoop::Entry *> now = running;
        for (auto it = now.rbegin(); it != now.rend(); ++it) {
            OwnedLoop::Entry *entry = *it;
            bool hit = entry->shown && under(entry->shown, object);
            for (const QPointer<QObject> &owner : entry->owners)
                hit = hit || (owner && under(owner, object));
            if (!hit || entry->went)
                continue;
            // Set before the close function runs, so that a second deletion or close arriving
            // during it does not call it again. A loop without such a function is only marked.
            entry->went = true;
            if (entry->close && std::find(running.begin(), running.end(), entry) != running.end())
                entry->close();
        }
    }

    // For the test kit's guard: the loop levels the kit runs.
    void publishLevels()
    {
        QVariantList levels;
        // Entries of level 0 only process pending events and have no loop of their own, so they
        // are left out.
        for (const OwnedLoop::Entry *entry : running)
            if (entry->level > 0)
                levels.append(entry->level);
        qApp->setProperty("velkorOwnedLoopLevels", levels);
    }

    std::vector<OwnedLoop::Entry *> running;
    QList<QPointer<QObject>> heldDeletes;
    QList<QPointer<QWidget>> heldCloses;
    QList<QPointer<QObject>> going;
};

// The loop about to run: one above the current.
int nextLoopLevel()
{
    return QThread::currentThread()->loopLevel() + 1;
}

} // namespace

// Registers the loop the caller is about to run; the object has to outlive that loop. When a
// refusable loop has an owner that is already going, nothing is registered and entry stays null:
// the caller must test refused() and not run it. Loops that are not refusable start in any case.
OwnedLoop::OwnedLoop(std::initializer_list<QObject *> owners, QObject *shown, std::function<void()> close,
                     bool refusable, bool turnsLoop)
{
    LoopKeeper &keeper = LoopKeeper::instance();
    if (refusable)
        for (QObject *owner : owners)
            if (owner && keeper.isGoing(owner))
                return;
    entry = new Entry;
    for (QObject *owner : owners)
        if (owner)
            entry->owners.append(owner);
    entry->shown = shown;
    entry->close = std::move(close);
    // Counted before the loop starts: inside the main loop at level 1, a dialog gets level 2.
    entry->level = turnsLoop ? nextLoopLevel() : 0;
    QList<QObject *> watched(owners.begin(), owners.end());
    watched << shown;
    for (QObject *object : watched) {
        if (!object)
            continue;
        // Taken now, because when destroyed() is emitted the object's own class is already torn
        // down and its className() would be that of QObject.
        const QString name = QString::fromLatin1(object->metaObject()->className())
                             + (object->objectName().isEmpty() ? QString() : QLatin1Char(' ') + object->objectName());
        Entry *running = entry;
        // A deleteLater() is held by the filter, so what arrives here during the loop is a direct
        // delete. It cannot be stopped, only marked and reported.
        entry->watches << QObject::connect(object, &QObject::destroyed, &keeper, [running, name] {
            running->went = true;
            const QString what = QStringLiteral("%1 was deleted inside its own nested loop").arg(name);
            qWarning("%s", qPrintable(what));
            // The test kit's guard fails the running test with it.
            qApp->setProperty("velkorDeletedUnderItsLoop", what);
        });
    }
    keeper.push(entry);
}

OwnedLoop::~OwnedLoop()
{
    if (!entry)
        return;
    // The watches hold the raw entry, so they are cut before it is deleted. Afterwards the owners
    // may be deleted freely without a warning.
    for (const QMetaObject::Connection &watch : std::as_const(entry->watches))
        QObject::disconnect(watch);
    LoopKeeper::instance().pop(entry);
    delete entry;
}

// True also for a refused loop, so that callers can treat both cases as a cancel.
bool OwnedLoop::went() const
{
    return !entry || entry->went;
}

bool windowGoing(const QObject *object)
{
    return object && LoopKeeper::instance().isGoing(object);
}

// Runs the dialog for its owner, or for its parent when none is given, and returns Rejected when
// the loop was refused or the owner went meanwhile, even if the user had accepted. The dialog may
// be gone on return if something deleted it directly.
int execOwned(QDialog &dialog, QObject *owner)
{
    QPointer<QDialog> shown(&dialog);
    // A dialog that goes at its close goes here, once its loop is over, as its exec would.
    const bool deleteOnClose = dialog.testAttribute(Qt::WA_DeleteOnClose);
    // Turned off so that closing does not delete the dialog while its loop and the code below
    // still use it.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    int result = QDialog::Rejected;
    {
        OwnedLoop loop({owner ? owner : dialog.parent()}, &dialog,
                       [shown] {
                           if (!shown)
                               return;
                           // May be overridden to ask first. Its question belongs to a going owner
                           // and is refused, which can leave the dialog open; the qualified done()
                           // below goes past such overrides.
                           shown->reject();
                           // A reject that asks first was answered "cancel" by its own going owner.
                           if (shown && shown->isVisible())
                               shown->QDialog::done(QDialog::Rejected);
                       },
                       true);
        if (!loop.refused()) {
            dialog.setProperty("velkorOwnedLoop", true);
            result = dialog.exec();
            if (shown)
                shown->setProperty("velkorOwnedLoop", QVariant());
        }
        // Read inside the block, while the entry still exists.
        if (loop.went())
            result = QDialog::Rejected;
    }
    // Posted after the block, when this loop no longer holds the dialog; inside it the filter
    // would keep the deletion back.
    if (deleteOnClose && shown)
        shown->deleteLater();
    return result;
}

// Takes over the box, which must come from new, and deletes it. NoButton means that no answer was
// given, or that the owner went; a click on Cancel is an answer and returns Cancel.
QMessageBox::StandardButton execOwned(QMessageBox *box)
{
    QPointer<QMessageBox> shown(box);
    const bool answered = execOwned(*box) != QDialog::Rejected;
    const QMessageBox::StandardButton answer = answered && shown && shown->clickedButton()
                                                   ? shown->standardButton(shown->clickedButton())
                                                   : QMessageBox::NoButton;
    delete shown;
    return answer;
}

// Returns null when nothing was chosen, the menu was refused or its owner went, so a choice made
// for a going owner is dropped.
QAction *execOwned(QMenu &menu, const QPoint &pos, QObject *owner)
{
    QPointer<QMenu> shown(&menu);
    OwnedLoop loop({owner ? owner : menu.parent()}, &menu,
                   [shown] {
                       if (shown)
                           shown->close();
                   },
                   true);
    if (loop.refused())
        return nullptr;
    menu.setProperty("velkorOwnedLoop", true);
    QAction *chosen = menu.exec(pos);
    if (shown)
        shown->setProperty("velkorOwnedLoop", QVariant());
    return loop.went() ? nullptr : chosen;
}

// For a window shown without its own exec, waited for by the caller's loop. If the owner goes, the
// window is closed and the loop quits with 0; if the owner was already going, the window is closed
// at once and the result is -1. Unlike the overloads above, no parent stands in for a missing
// owner.
int execOwned(QEventLoop &loop, QWidget *shown, QObject *owner)
{
    QPointer<QWidget> window(shown);
    QPointer<QEventLoop> waiting(&loop);
    // The window's own going ends the loop: it is not held.
    OwnedLoop owned({owner}, nullptr,
                    [window, waiting] {
                        if (window)
                            window->close();
                        if (waiting)
                            waiting->quit();
                    },
                    true);
    if (owned.refused()) {
        shown->close();
        return -1;
    }
    if (window)
        window->setProperty("velkorOwnedLoop", true);
    const int result = loop.exec();
    if (window)
        window->setProperty("velkorOwnedLoop", QVariant());
    return result;
}

// Keeps both objects from a deferred deletion while the loop runs, but cannot end it: the caller
// must see to it that the loop quits. A close of their windows is not held back by this wait.
int waitOwned(QEventLoop &loop, QObject *owner, QObject *also, QEventLoop::ProcessEventsFlags flags)
{
    OwnedLoop owned({owner, also}, nullptr, {}, false);
    return loop.exec(flags);
}

// Returns true when the caller must stop, because the owner is deleted or going; a null owner
// gives true as well. An owner whose deleteLater() arrives during the processing survives it,
// since the deletion is posted anew when the block ends, and is still counted as going in the last
// line.
bool processEventsOwned(QObject *owner, QEventLoop::ProcessEventsFlags flags)
{
    QPointer<QObject> guard(owner);
    {
        OwnedLoop owned({owner}, nullptr, {}, false, false);
        QCoreApplication::processEvents(flags);
    }
    return !guard || windowGoing(guard);
}

// Builds the box on the heap and hands it to execOwned, which deletes it.
QMessageBox::StandardButton OwnedMsgBox::show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                              const QString &text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    // As QMessageBox's own static functions build it: the buttons in their order, the default
    // the one named or else the first that accepts.
    auto *box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    auto *buttonBox = box->findChild<QDialogButtonBox *>();
    // Each standard button is one bit, so shifting the mask visits them by ascending value.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint which = buttons & mask;
        if (!which)
            continue;
        QPushButton *button = box->addButton(QMessageBox::StandardButton(which));
        if (box->defaultButton())
            continue;
        // With no default named, Ok and Cancel make Ok the default, while Yes and No set none
        // here, as Yes has a role of its own. Once a default is set, later buttons are only added.
        if ((defaultButton == QMessageBox::NoButton && buttonBox
             && buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole)
            || (defaultButton != QMessageBox::NoButton && which == uint(defaultButton)))
            box->setDefaultButton(button);
    }
    return execOwned(box);
}

void OwnedMsgBox::aboutQt(QWidget *parent, const QString &title)
{
    // Qt makes the box and runs its loop: the box is found among the parent's children.
    QPointer<QWidget> owner(parent);
    // Without a parent the loop has no owner, and nothing ends it from outside. Otherwise the
    // close function rejects every message box directly below the parent.
    OwnedLoop loop({parent}, nullptr,
                   [owner] {
                       if (owner)
                           for (QMessageBox *box : owner->findChildren<QMessageBox *>(Qt::FindDirectChildrenOnly))
                               box->reject();
                   },
                   true);
    if (!loop.refused())
        QMessageBox::aboutQt(parent, title);
}

namespace {

// An input question made as QInputDialog's static functions make it; ANSWERED reads it once
// accepted.
template <class Read>
auto askInput(QWidget *parent, const QString &title, const QString &label, bool *ok,
              const std::function<void(QInputDialog *)> &prepare, Read answered, decltype(answered(nullptr)) otherwise)
{
    QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    prepare(dialog);
    // The pointer is tested after the loop, as the dialog may have been deleted during it.
    const bool accepted = execOwned(*dialog) == QDialog::Accepted && dialog;
    if (ok)
        *ok = accepted;
    // Read before the delete; deleting a null pointer below does nothing.
    const auto answer = accepted ? answered(dialog.data()) : otherwise;
    delete dialog;
    return answer;
}

} // namespace

QString OwnedInputDialog::getText(QWidget *parent, const QString &title, const QString &label,
                                  QLineEdit::EchoMode echo, const QString &text, bool *ok)
{
    return askInput(
        parent, title, label, ok,
        [&](QInputDialog *dialog) {
            dialog->setTextValue(text);
            dialog->setTextEchoMode(echo);
        },
        [](QInputDialog *dialog) { return dialog->textValue(); }, QString());
}

int OwnedInputDialog::getInt(QWidget *parent, const QString &title, const QString &label, int value, int minValue,
                             int maxValue, int step, bool *ok)
{
    return askInput(
        parent, title, label, ok,
        [&](QInputDialog *dialog) {
            // The range comes first, because a value set earlier would be forced into the range in
            // force at that moment.
            dialog->setIntRange(minValue, maxValue);
            dialog->setIntValue(value);
            dialog->setIntStep(step);
        },
        [](QInputDialog *dialog) { return dialog->intValue(); }, value);
}

QString OwnedInputDialog::getItem(QWidget *parent, const QString &title, const QString &label,
                                  const QStringList &items, int current, bool editable, bool *ok)
{
    // An index outside the list gives an empty text instead of failing. A cancel returns this same
    // text, so only *ok tells it from an accepted answer.
    const QString text = items.value(current);
    return askInput(
        parent, title, label, ok,
        [&](QInputDialog *dialog) {
            dialog->setComboBoxItems(items);
            dialog->setTextValue(text);
            dialog->setComboBoxEditable(editable);
        },
        [](QInputDialog *dialog) { return dialog->textValue(); }, text);
}

namespace {

// Asks for one existing file and returns its path, empty when cancelled. selectedFilter is read
// for the filter to start with and written back only after an accept.
QString askFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                QString *selectedFilter, QFileDialog::Options options)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, dir, filter);
    // Set before the other properties, as Qt asks for options that decide which kind of dialog is
    // used.
    dialog->setOptions(options);
    dialog->setSupportedSchemes({QStringLiteral("file")});
    dialog->setFileMode(QFileDialog::ExistingFile);
    // A name in DIR is the one proposed, as the static functions take it.
    const QFileInfo given(dir);
    // For "/tmp/a.cfg", when that is no folder, "a.cfg" is proposed as the name.
    if (!dir.isEmpty() && !given.isDir())
        dialog->selectFile(given.fileName());
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog->selectNameFilter(*selectedFilter);
    QString chosen;
    if (execOwned(*dialog) == QDialog::Accepted && dialog) {
        if (selectedFilter)
            *selectedFilter = dialog->selectedNameFilter();
        // value(0) of an empty selection is an empty URL, which becomes an empty path; a URL that
        // is not local is returned in full.
        const QUrl url = dialog->selectedUrls().value(0);
        chosen = url.isLocalFile() || url.isEmpty() ? url.toLocalFile() : url.toString();
    }
    delete dialog;
    return chosen;
}

} // namespace

QString OwnedFileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                         const QString &filter, QString *selectedFilter,
                                         QFileDialog::Options options)
{
    return askFile(parent, caption, dir, filter, selectedFilter, options);
}

// A cancel gives an invalid QColor, so callers must test isValid() before using it.
QColor OwnedColorDialog::getColor(const QColor &initial, QWidget *parent)
{
    QPointer<QColorDialog> dialog = new QColorDialog(initial, parent);
    const QColor chosen =
        execOwned(*dialog) == QDialog::Accepted && dialog ? dialog->selectedColor() : QColor();
    delete dialog;
    return chosen;
}
