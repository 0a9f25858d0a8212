#pragma once
// Every nested event loop a window turns (a question, a dialog, a menu, a wait) runs here, for
// an owner: the object whose code waits in it. While it runs, a deletion (deleteLater, a close
// with WA_DeleteOnClose) asked for the owner or for anything that holds it is held back: the
// window is hidden, the loop's dialog or menu is closed at once (rejected, so that its caller
// takes its cancel path), and the deletion happens once the loop has returned. A close asked
// for such a window waits the same way. A question asked for an owner already going is not
// shown: it answers as cancelled at once, so that the code after the loop returns without
// waiting again.
#include <QColor>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QAction;
class QMenu;
class QPoint;

// One nested loop while it runs. OWNERS: whose code waits in it (null ones are skipped);
// SHOWN: the dialog or menu it runs, if any; CLOSE: what ends it early (none for a wait that
// must run to its own end, as a command's end must still be taken). A refusable loop whose
// owner is going already does not run (refused()). TURNSLOOP: it runs an event loop of its
// own (not a processEvents).
class OwnedLoop
{
public:
    OwnedLoop(std::initializer_list<QObject *> owners, QObject *shown, std::function<void()> close,
              bool refusable, bool turnsLoop = true);
    ~OwnedLoop();
    OwnedLoop(const OwnedLoop &) = delete;
    OwnedLoop &operator=(const OwnedLoop &) = delete;

    // The owner was going before the loop: it must not run.
    bool refused() const { return !entry; }
    // The owner's deletion or close was asked for while the loop ran (or it was refused).
    bool went() const;

    struct Entry;

private:
    Entry *entry = nullptr;
};

// OBJECT, or one that holds it, is held for deletion or for its close by a loop that ran or
// runs: its code returns at once and asks nothing more.
bool windowGoing(const QObject *object);

// DIALOG's exec() as an owned loop for OWNER (its parent when none is given): its result,
// Rejected when the owner went meanwhile or was going already (the dialog is then not shown).
int execOwned(QDialog &dialog, QObject *owner = nullptr);
// BOX, made with new, run as execOwned runs a dialog and deleted: owned here, not by the stack,
// so that its parent may go while it is shown and take it along. The standard button clicked;
// NoButton where none was, or where the box or its owner went.
QMessageBox::StandardButton execOwned(QMessageBox *box);
// MENU's exec() at POS as an owned loop for OWNER (its parent when none is given): the action
// chosen, null when none was or the owner went.
QAction *execOwned(QMenu &menu, const QPoint &pos, QObject *owner = nullptr);
// LOOP waits for SHOWN, a modal window of OWNER's whose going ends the loop: as a dialog's
// exec, SHOWN is closed when the owner goes, and nothing is shown for an owner going.
int execOwned(QEventLoop &loop, QWidget *shown, QObject *owner);
// A wait in LOOP for OWNER's code (and ALSO's, the objects it waits with): it runs to its own
// end; a deletion asked for meanwhile waits for that end.
int waitOwned(QEventLoop &loop, QObject *owner, QObject *also = nullptr,
              QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
// The events that wait, processed for OWNER's code: whether the owner went (the work stops).
bool processEventsOwned(QObject *owner, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// The four standard boxes of a kind of box that BOX's show() makes.
template <class Box> class StandardBoxes
{
public:
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return Box::show(QMessageBox::Information, parent, title, text, buttons, defaultButton);
    }
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return Box::show(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
    }
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return Box::show(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
    }
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::StandardButtons(
                                                    QMessageBox::Yes | QMessageBox::No),
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
    {
        return Box::show(QMessageBox::Question, parent, title, text, buttons, defaultButton);
    }
};

// The standard boxes, as QMessageBox's static functions make them, run owned.
class OwnedMsgBox : public StandardBoxes<OwnedMsgBox>
{
public:
    static QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
    // Qt's own about box, its loop owned by PARENT.
    static void aboutQt(QWidget *parent, const QString &title = QString());
};

// The input questions, as QInputDialog's static functions make them, run owned.
class OwnedInputDialog
{
public:
    static QString getText(QWidget *parent, const QString &title, const QString &label,
                           QLineEdit::EchoMode echo = QLineEdit::Normal, const QString &text = QString(),
                           bool *ok = nullptr);
    static int getInt(QWidget *parent, const QString &title, const QString &label, int value = 0,
                      int minValue = -2147483647, int maxValue = 2147483647, int step = 1, bool *ok = nullptr);
    static QString getItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                           int current = 0, bool editable = true, bool *ok = nullptr);
};

// The file chooser, as QFileDialog's static function makes it (the same folder and selection
// from DIR), run owned. The one save chooser is askSaveFileName (dialoghelpers.h).
class OwnedFileDialog
{
public:
    static QString getOpenFileName(QWidget *parent = nullptr, const QString &caption = QString(),
                                   const QString &dir = QString(), const QString &filter = QString(),
                                   QString *selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options());
};

// The colour chooser, as QColorDialog's static function makes it, run owned.
class OwnedColorDialog
{
public:
    static QColor getColor(const QColor &initial, QWidget *parent);
};
