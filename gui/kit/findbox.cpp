/*
 * Turns typing, buttons and keys into the find signal and leaves the searching to whoever is
 * connected. A change of the text starts a short timer whose end emits find() from the current
 * position, while the button, Return and F3 emit find(true) at once. The receiver can test
 * candidates with matches() and report the result through setNotFound().
 */
#include "gui/kit/findbox.h"

#include <QKeyEvent>
#include <QSettings>
#include <QTimer>

static void initKitResources() { Q_INIT_RESOURCE(kit); }

FindBox::FindBox(QWidget *parent) : QWidget(parent), Geom("findbox", this)
{
    // Registers the resources before setupUi, so that whatever the form takes from them can be
    // found.
    initKitResources();
    setupUi(this);
    scanClosedSection->hide();
    lineEdit->setFocus(Qt::OtherFocusReason);
    setFocusProxy(lineEdit);

    // Each start restarts the single-shot timer, so several changes in quick succession end in one
    // search, run after the current event is done.
    typingTimer = new QTimer(this);
    typingTimer->setInterval(1);
    typingTimer->setSingleShot(true);
    connect(typingTimer, SIGNAL(timeout()), this, SIGNAL(find()));

    connect(searchWhileTyping, &QCheckBox::stateChanged, this, &FindBox::searchWhileTypingStateChanged);
    QSettings settings("zev", "gui");
    // Checking the box (it starts unchecked) stores the choice and connects the typing search.
    searchWhileTyping->setChecked(settings.value("TreeView/SearchWhileTyping", true).toBool());

    connect(findNextButton, &QPushButton::clicked, this, &FindBox::findNext);
    // Zeros mean no default size: without stored geometry the size is left alone.
    restoreGeom(0, 0);
}

QString FindBox::text() const { return lineEdit->text(); }

// An empty search text matches everything, in both modes.
bool FindBox::matches(const QString &text) const
{
    const Qt::CaseSensitivity cs = caseSensitive->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (startsWith->isChecked())
        return text.startsWith(lineEdit->text(), cs);
    return text.contains(lineEdit->text(), cs);
}

void FindBox::setNotFound(bool notFound)
{
    if (notFound) {
        // Starts from the box's own palette and changes only the field's background; the other
        // branch puts that palette back.
        QPalette red = palette();
        red.setBrush(QPalette::All, QPalette::Base, QBrush(QColor(247, 65, 65).lighter(130)));
        lineEdit->setPalette(red);
    } else {
        lineEdit->setPalette(palette());
    }
}

void FindBox::clearText() { lineEdit->clear(); }

void FindBox::appendText(const QString &typed)
{
    // With the option on, setText already starts the timer through textChanged; the start below
    // then only restarts it, so there is still one search.
    lineEdit->setText(lineEdit->text() + typed);
    typingTimer->start(); // typed in the tree: search even when the option is off
}

void FindBox::removeLastChar()
{
    QString text = lineEdit->text();
    // Does nothing on an empty text. A search follows only if the option is on, through
    // textChanged.
    text.chop(1);
    lineEdit->setText(text);
}

void FindBox::selectAllText() { lineEdit->selectAll(); }

void FindBox::findNext() { emit find(true); }

void FindBox::searchWhileTypingStateChanged(int state)
{
    QSettings settings("zev", "gui");
    // A write syncs the settings file to the disk, and every window's box writes its
    // state when made: a stored value that would be written again as it is stays.
    const QString key = QStringLiteral("TreeView/SearchWhileTyping");
    const bool on = searchWhileTyping->isChecked();
    // A missing entry reads as an empty string, which differs from both words, so the first choice
    // is written.
    if (settings.value(key).toString() != QLatin1String(on ? "true" : "false"))
        settings.setValue(key, on);
    if (state == 0)
        disconnect(lineEdit, SIGNAL(textChanged(const QString &)), typingTimer, SLOT(start()));
    else
        connect(lineEdit, SIGNAL(textChanged(const QString &)), typingTimer, SLOT(start()), Qt::UniqueConnection);
}

void FindBox::keyPressEvent(QKeyEvent *e)
{
    // A hidden box leaves Escape and Return to the base class, but F3 still searches.
    if (isVisible()) {
        if (e->key() == Qt::Key_Escape) {
            emit hideMe();
            return;
        }
        if (e->key() == Qt::Key_Return) {
            emit find(true);
            return;
        }
    }
    const Qt::KeyboardModifiers m = e->modifiers();
    if (e->key() == Qt::Key_F3 && (m == Qt::NoModifier || m == Qt::ShiftModifier)) {
        // F3 sets the direction box as well, so plain F3 after Shift+F3 searches forwards again.
        checkBackwards->setChecked(m == Qt::ShiftModifier);
        emit find(true);
        return;
    }
    QWidget::keyPressEvent(e);
}

void FindBox::closeEvent(QCloseEvent *e)
{
    emit hideMe();
    QWidget::closeEvent(e);
}
