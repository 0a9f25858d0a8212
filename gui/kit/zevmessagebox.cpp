/*
 * Shows message boxes and gives back the standard button the user chose. ZEVMessageBox::message()
 * is the path behind information(), warning(), critical() and question(): it looks for a
 * remembered answer in the settings, then in a table kept for the process, and shows a box when
 * neither holds one it may use. The box ends with the clicked button's value as its result, and a
 * ticked check box makes message() store that value where the mode says. The remaining functions
 * show plain QMessageBox texts through OwnedMsgBox or execOwned() and remember nothing.
 */
#include "gui/kit/zevmessagebox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyle>

#include <cstdlib>

// Answers remembered until the process ends (mode 1).
static QHash<QString, int> &answerTable()
{
    // Built at the first call and shared by all boxes of the process. It has no lock, so it
    // belongs to the thread that shows the boxes.
    static QHash<QString, int> table;
    return table;
}

// Every standard button, lowest value first.
static QList<QMessageBox::StandardButton> standardButtons()
{
    QList<QMessageBox::StandardButton> all;
    // The values are single bits, so doubling walks them all: Ok is 0x400, the next is 0x800, and
    // RestoreDefaults, 0x8000000, ends the loop after 18 buttons.
    for (uint v = QMessageBox::Ok; v <= QMessageBox::RestoreDefaults; v <<= 1)
        all << QMessageBox::StandardButton(v);
    return all;
}

// The pixmap a standard message box shows for the icon.
static QPixmap standardPixmap(QMessageBox::Icon icon, QStyle *style)
{
    QStyle::StandardPixmap kind;
    switch (icon) {
    case QMessageBox::Information: kind = QStyle::SP_MessageBoxInformation; break;
    case QMessageBox::Warning: kind = QStyle::SP_MessageBoxWarning; break;
    case QMessageBox::Critical: kind = QStyle::SP_MessageBoxCritical; break;
    case QMessageBox::Question: kind = QStyle::SP_MessageBoxQuestion; break;
    // NoIcon comes here: the null pixmap leaves the icon label empty, and the text keeps its
    // column.
    default: return QPixmap();
    }
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return style->standardIcon(kind).pixmap(size, size);
}

// Builds the whole box but does not show it. The button values are handed to the dialog's button
// box unchanged, so what buttonClicked() reports can be compared with the caller's flags directly.
ZEVMessageBox::ZEVMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                             int rememberMode)
    : QDialog(parent)
{
    // A box the user answers: no look's progress stands over it.
    setProperty("answeredBox", true);
    setMinimumWidth(450);
    setWindowTitle(title);
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(15);
    gridLayout->setContentsMargins(15, 15, 15, 15);

    iconLabel = new QLabel(this);
    iconLabel->setPixmap(standardPixmap(icon, style()));
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    gridLayout->addWidget(iconLabel, 0, 0);

    textLabel = new QLabel(text, this);
    // Its callers' texts are their own rich texts, with what comes from outside escaped.
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setObjectName("lblText");
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy = textLabel->sizePolicy();
    // The text column takes the spare width, so the icon stays narrow at its left.
    policy.setHorizontalStretch(1);
    textLabel->setSizePolicy(policy);
    gridLayout->addWidget(textLabel, 0, 1);

    rowLayout = new QHBoxLayout;
    rowLayout->setContentsMargins(0, 0, 0, 0);
    // A column span of -1 reaches to the grid's right edge, so the row of check box and buttons
    // runs under both icon and text.
    gridLayout->addLayout(rowLayout, 1, 0, 1, -1);

    cbDoNotShowAgain = new QCheckBox(tr("&Do not show this message again"), this);
    cbDoNotShowAgain->setObjectName("cbDoNotShowAgain");
    rowLayout->addWidget(cbDoNotShowAgain);
    // The check box is made in mode 0 too, since doNotShowAgain() reads it whatever the mode.
    // Hidden and unticked, it answers false.
    if (rememberMode == 0) {
        cbDoNotShowAgain->hide();
        cbDoNotShowAgain->setChecked(false);
    }

    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setCenterButtons(true);
    rowLayout->addWidget(buttonBox);
    // The clicked signal is used, not accepted or rejected, because the caller needs to know which
    // button it was: Yes and Ok would both be just an acceptance.
    connect(buttonBox, &QDialogButtonBox::clicked, this, &ZEVMessageBox::buttonClicked);
    for (QMessageBox::StandardButton value : standardButtons()) {
        if (!(buttons & value))
            continue;
        QPushButton *button = buttonBox->addButton(QDialogButtonBox::StandardButton(int(value)));
        // The box is not shown yet; the focus asked for here takes effect once it is. A default
        // that is not among the buttons leaves the focus to Qt.
        if (value == defaultButton)
            button->setFocus(Qt::OtherFocusReason);
    }
}

bool ZEVMessageBox::doNotShowAgain() const { return cbDoNotShowAgain->isChecked(); }

// The dialog's standard buttons carry the message box's values; any other gives 0.
void ZEVMessageBox::buttonClicked(QAbstractButton *button)
{
    // done() closes the dialog with this number as its result. Escape or the window's close button
    // goes through reject() instead and gives 0, the value of NoButton.
    done(int(buttonBox->standardButton(button)));
}

// A remembered answer is returned without showing a box. It counts only if it shares a bit with
// rememberButtons, so a caller that narrows that set makes the user be asked again.
QMessageBox::StandardButton ZEVMessageBox::message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                                   const QString &text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton, const QString &key,
                                                   QMessageBox::StandardButtons rememberButtons, int rememberMode)
{
    QSettings settings("zev", "gui");
    // Mode 0 or a null key turns off both the lookup and the storing, so the two halves of this
    // method cannot disagree.
    const bool remembering = rememberMode != 0 && !key.isNull();
    if (remembering) {
        // Both stores count, whatever the mode.
        if (settings.contains(key)) {
            // A stored value that is not a number becomes 0, shares no bit with rememberButtons
            // and falls through to the table and then to the box.
            const int stored = settings.value(key).toInt();
            if (stored & rememberButtons)
                return QMessageBox::StandardButton(stored);
        }
        const auto it = answerTable().constFind(key);
        if (it != answerTable().constEnd() && (*it & rememberButtons))
            return QMessageBox::StandardButton(*it);
    }
    ZEVMessageBox box(parent, icon, title, text, buttons, defaultButton, rememberMode);
    const int answer = execOwned(box);
    // An answer outside rememberButtons is not kept even with the box ticked. With Yes alone to be
    // remembered, No is returned this once and the question comes again; a box closed without a
    // button, 0, is not kept either.
    if (remembering && box.doNotShowAgain() && (answer & rememberButtons)) {
        if (rememberMode == 1)
            answerTable().insert(key, answer);
        else if (rememberMode == 2)
            settings.setValue(key, answer);
        else
            std::exit(1); // a caller's error
    }
    return QMessageBox::StandardButton(answer);
}

// This and the three below differ from each other in the icon alone.
QMessageBox::StandardButton ZEVMessageBox::information(QWidget *parent, const QString &title, const QString &text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton,
                                                       const QString &key,
                                                       QMessageBox::StandardButtons rememberButtons, int rememberMode)
{
    return message(QMessageBox::Information, parent, title, text, buttons, defaultButton, key, rememberButtons,
                   rememberMode);
}

QMessageBox::StandardButton ZEVMessageBox::warning(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton, const QString &key,
                                                   QMessageBox::StandardButtons rememberButtons, int rememberMode)
{
    return message(QMessageBox::Warning, parent, title, text, buttons, defaultButton, key, rememberButtons,
                   rememberMode);
}

QMessageBox::StandardButton ZEVMessageBox::critical(QWidget *parent, const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton, const QString &key,
                                                    QMessageBox::StandardButtons rememberButtons, int rememberMode)
{
    return message(QMessageBox::Critical, parent, title, text, buttons, defaultButton, key, rememberButtons,
                   rememberMode);
}

QMessageBox::StandardButton ZEVMessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton, const QString &key,
                                                    QMessageBox::StandardButtons rememberButtons, int rememberMode)
{
    return message(QMessageBox::Question, parent, title, text, buttons, defaultButton, key, rememberButtons,
                   rememberMode);
}

QMessageBox::StandardButton MessageBox::warning(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return OwnedMsgBox::warning(parent, title, text, buttons, defaultButton);
}

void plainWarning(QWidget *parent, const QString &title, const QString &text)
{
    // Made on the heap and not deleted here: execOwned() is given the pointer and with it the care
    // for the box.
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Set before the box is shown. Qt would otherwise guess the format from the text, and a text
    // that looks like markup would be rendered instead of shown as it stands.
    box->setTextFormat(Qt::PlainText);
    execOwned(box);
}

QMessageBox::StandardButton RichMessageBox::show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                                 const QString &text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    auto *box = new QMessageBox(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::RichText);
    box->setDefaultButton(defaultButton);
    // The box is not touched after this call; the answer is all that is kept of it.
    const QMessageBox::StandardButton answer = execOwned(box);
    // As the standard boxes answer a box closed without a button.
    return answer == QMessageBox::NoButton ? QMessageBox::Cancel : answer;
}
