/*
 * Builds three progress displays: a strip with an abort button, a search dialog with a cancel
 * button, and a window that follows a command. The first two stop no work themselves; a click sets
 * a flag, which the running task has to poll, and the strip also emits a signal. In the command
 * window the button, the keys, the title bar and the automatic close all lead to reallyDelete(),
 * which may ask a question before it hides the window, emits finished() and schedules the
 * deletion. setFinished() switches that window between running and done, and closeEvent() refuses
 * to close it while the button is disabled.
 */
#include "gui/kit/progress.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QToolButton>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/kit/viewresources.h"

ProgressBar::ProgressBar(QWidget *parent, bool barVisible) : QWidget(parent)
{
    initViewResources();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_abort = new QToolButton(this);
    m_abort->setIcon(QIcon(QStringLiteral(":/res/stop.svg")));
    m_abort->setToolTip(tr("Abort the task"));
    // Qt calls slots in the order of their connection, so the flag is set first and a receiver of
    // aborted() already finds isAborted() true.
    connect(m_abort, &QToolButton::clicked, this, &ProgressBar::setAborted);
    connect(m_abort, &QToolButton::clicked, this, &ProgressBar::aborted);
    m_abort->hide();
    m_label = new QLabel(this);
    // Its texts are the windows' own words, coloured.
    m_label->setTextFormat(Qt::RichText);
    m_label->hide();
    m_bar = new QProgressBar(this);
    m_bar->setVisible(barVisible);
    layout->addWidget(m_abort);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
}

void ProgressBar::setAbortVisible(bool visible)
{
    m_abort->setVisible(visible);
}

void ProgressBar::setText(const QString &text)
{
    m_label->setText(text);
    // The label starts hidden and appears with the first text; an empty text does not hide it
    // again.
    m_label->show();
}

void ProgressBar::setRange(int minimum, int maximum)
{
    m_bar->setRange(minimum, maximum);
}

int ProgressBar::minimum() const
{
    return m_bar->minimum();
}

void ProgressBar::setMinimum(int minimum)
{
    m_bar->setMinimum(minimum);
}

int ProgressBar::maximum() const
{
    return m_bar->maximum();
}

void ProgressBar::setMaximum(int maximum)
{
    m_bar->setMaximum(maximum);
}

int ProgressBar::value() const
{
    return m_bar->value();
}

void ProgressBar::setValue(int value)
{
    m_bar->setValue(value);
}

void ProgressBar::setAborted()
{
    // Nothing here resets the flag, so after one abort isAborted() stays true for the life of the
    // widget.
    m_aborted = true;
}

SearchProgress::SearchProgress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchProgress"));
    resize(415, 115);
    setWindowTitle(tr("Search Progress"));
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(9, 9, 9, 9);
    label = new QLabel(tr("TextLabel"), this);
    label->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(label, 0, 0, 1, 3);
    progressBar = new QProgressBar(this);
    progressBar->setValue(24);
    gridLayout->addWidget(progressBar, 1, 0, 1, 3);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0);
    cancelButton = new QPushButton(tr("&Cancel"), this);
    gridLayout->addWidget(cancelButton, 2, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    connect(cancelButton, &QPushButton::clicked, this, &SearchProgress::cancelClicked);
    // finished() also covers Escape, the title bar and an owner calling done(), so the flag is set
    // after those too. The cancel button itself leaves the dialog open; whoever polls
    // isCancelled() has to take it down.
    connect(this, &QDialog::finished, this, &SearchProgress::cancelClicked);
}

void SearchProgress::setText(const QString &text)
{
    label->setText(text);
}

void SearchProgress::setProgress(int value, int maximum)
{
    // The range goes first because QProgressBar ignores a value outside it. Going from 90 of 100
    // to 150 of 200, a value set first would be dropped and the bar would stay at 90. A maximum of
    // 0 shows the busy animation.
    progressBar->setMinimum(0);
    progressBar->setMaximum(maximum);
    progressBar->setValue(value);
}

void SearchProgress::cancelClicked()
{
    cancelled = true;
}

// This is a plain QWidget with the dialog window flag, so it has none of QDialog's Escape or
// default-button handling; keyPressEvent() supplies that.
RestartProgress::RestartProgress(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("RestartProgress"));
    setWindowTitle(tr("Velkor GUI"));
    resize(405, 300);
    gridLayout = new QGridLayout(this);
    label = new QLabel(tr("Current task description"), this);
    // The task descriptions and the close question are the callers' own rich texts.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    gridLayout->addWidget(label, 0, 0, 1, 3);
    textBrowser = new InertTextBrowser(this);
    gridLayout->addWidget(textBrowser, 1, 0, 1, 3);
    progressBar = new QProgressBar(this);
    gridLayout->addWidget(progressBar, 2, 0);
    cbCloseAutomatically = new QCheckBox(tr("Close automatically"), this);
    cbCloseAutomatically->setLayoutDirection(Qt::RightToLeft);
    const QString help = tr("Close the progress window automatically, after the comand finishes.");
    cbCloseAutomatically->setToolTip(help);
    cbCloseAutomatically->setWhatsThis(help);
    gridLayout->addWidget(cbCloseAutomatically, 2, 1);
    pbOk = new QPushButton(tr("Ok"), this);
    gridLayout->addWidget(pbOk, 2, 2);

    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    label->hide();
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(700, 550);
    // An empty range shows the busy animation until setRange() or a successful setFinished()
    // supplies real limits.
    progressBar->setRange(0, 0);
    progressBar->setValue(0);
    connect(pbOk, &QPushButton::clicked, this, &RestartProgress::reallyDelete);
    // The stored choice is loaded before toggled is connected, so that loading it does not write
    // it back to the settings.
    cbCloseAutomatically->setChecked(QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
                                         .value(QStringLiteral("autoClose/rcdProgress"), 0)
                                         .toInt() != 0);
    connect(cbCloseAutomatically, &QCheckBox::toggled, this, &RestartProgress::autoCloseToggled);
}

void RestartProgress::setLabelVisible(bool visible)
{
    label->setVisible(visible);
}

void RestartProgress::setLabelText(const QString &text)
{
    label->setText(text);
}

void RestartProgress::append(const QString &html)
{
    textBrowser->append(html);
}

void RestartProgress::setValue(int value)
{
    progressBar->setValue(value);
}

void RestartProgress::setRange(int minimum, int maximum)
{
    progressBar->setRange(minimum, maximum);
}

void RestartProgress::setAutoCloseVisible(bool visible)
{
    cbCloseAutomatically->setVisible(visible);
    // setFinished() looks at the check mark and not at the visibility, so a hidden box must be
    // unchecked or it would still close the window. If it was checked, toggled fires and 0 is
    // stored.
    if (!visible)
        cbCloseAutomatically->setChecked(false);
}

void RestartProgress::setButtonText(const QString &text, const QString &question)
{
    pbOk->setText(text);
    // An empty question makes reallyDelete() close without asking.
    closeQuestion = question;
}

// With the button disabled the window goes back to running, and succeeded is not looked at. With
// the button enabled but no success, the bar stays as it was and the window remains open with its
// output. Only success fills the bar, 1 of 1, and may close the window.
void RestartProgress::setFinished(bool buttonEnabled, bool succeeded)
{
    pbOk->setEnabled(buttonEnabled);
    if (!buttonEnabled) {
        progressBar->setRange(0, 0);
        progressBar->setValue(0);
        return;
    }
    if (!succeeded)
        return;
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    // close() passes through closeEvent(), which needs the button enabled as done above, and a
    // close question is still asked.
    if (cbCloseAutomatically->isChecked())
        close();
}

void RestartProgress::autoCloseToggled(bool state)
{
    // The constructor reads any value other than 0 as checked.
    QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
        .setValue(QStringLiteral("autoClose/rcdProgress"), state ? 2 : 0);
}

bool RestartProgress::reallyDelete()
{
    // The question box runs its own event loop, in which another close request can arrive.
    // closeEvent() sees this flag and ignores it, so no second question opens.
    closing = true;
    if (!closeQuestion.isEmpty()) {
        // Owned here: its owner may end it (endQuestion) or go meanwhile.
        QPointer<RestartProgress> self(this);
        auto *box = new QMessageBox(QMessageBox::Question, tr("Velkor GUI"), closeQuestion,
                                    QMessageBox::Yes | QMessageBox::No, this);
        box->setTextFormat(Qt::RichText);
        box->setDefaultButton(QMessageBox::No);
        // Kept so that endQuestion() can reach the box while execution waits in the next
        // statement.
        question = box;
        const bool yes = execOwned(box) == QMessageBox::Yes;
        // If the window was destroyed during the question, no member may be touched any more, not
        // even the closing flag.
        if (!self)
            return false;
        if (!yes) {
            // The window stays, so later close requests must get through again.
            closing = false;
            emit stayed();
            return false;
        }
    }
    hide();
    // Receivers run while the window still exists and closing is still true, so a close() from one
    // of them is ignored.
    emit finished();
    // Needed for the button, which calls this slot directly and so never reaches the
    // delete-on-close handling. Deletion waits for the event loop, which is why a member can still
    // be written below.
    deleteLater();
    closing = false;
    return true;
}

void RestartProgress::endQuestion()
{
    // The pointer is null when no question is open, and the call then does nothing. Otherwise the
    // box's loop ends and reallyDelete() carries on along its No branch, emitting stayed().
    if (question)
        question->done(QMessageBox::No);
}

void RestartProgress::closeEvent(QCloseEvent *event)
{
    if (closing || !pbOk->isEnabled()) {
        event->ignore();
        return;
    }
    // Only the event is used after this call, since the window may have been destroyed while the
    // question was open.
    if (reallyDelete())
        event->accept();
    else
        event->ignore();
}

void RestartProgress::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // These keys count as a press of the button, so they do nothing here while it is disabled.
    if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) && pbOk->isEnabled())
        close();
    QWidget::keyPressEvent(event);
}
