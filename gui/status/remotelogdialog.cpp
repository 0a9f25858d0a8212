/*
 * Holds what the remote log dialogs share: field histories, the command preview, choosing the
 * remote and local files, and the checks before the dialog closes. A derived class sets groupName,
 * fills the widget pointers, fieldNames and combos, and then calls initFields here; it must also
 * supply buildCommand. Edits in the fields go to somethingChanged, which shows the new command. On
 * acceptance done() checks the fields and the local copy, stores the histories and only then lets
 * the dialog close.
 */
#include "gui/status/remotelogdialog.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotename.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/selectremotefile.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>

#include <cstdio>
#include <cstdlib>

// An owner that is null or no SSHConnection leaves ownerConnection null, and browsing for a remote
// file then does nothing. initFields is not called here, because a virtual call in this
// constructor would not reach the derived class.
OpenRemoteLogDialog::OpenRemoteLogDialog(QObject *owner, QWidget *parent)
    : QDialog(parent), ownerConnection(qobject_cast<SSHConnection *>(owner))
{
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
}

// For the group OvpnLog and the field timeFrom the key is "remoteLog/OvpnLog/timeFrom". Renaming a
// group or a field therefore leaves its stored history behind.
QString OpenRemoteLogDialog::settingsKey(const QString &field) const
{
    return QStringLiteral("remoteLog/") + groupName + QLatin1Char('/') + field;
}

void OpenRemoteLogDialog::initFields()
{
    // A missing widget or group name is a programming error in the derived class, so the program
    // ends at once instead of failing at a later click.
    if (!myBtnBrowse || !myBtnBrowseLocalFilename || !myCmdPreview || !myOkButton || !myFileNameCombo ||
        !myLocalFileName || !myLocalCopySpecified || !myDeleteLocalFile || groupName.isEmpty()) {
        std::fputs("OpenRemoteLogDialog: the form is not wired\n", stderr);
        std::exit(1);
    }
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    for (const QString &field : std::as_const(fieldNames)) {
        QStringList &list = histories[field];
        list.clear();
        const QVariant stored = settings.value(settingsKey(field));
        // QSettings may hand back a list of one entry as a plain string; toStringList makes a list
        // of it again.
        if (stored.canConvert<QStringList>())
            list += stored.toStringList();
        QComboBox *combo = combos.value(field);
        if (!combo) {
            std::fputs("OpenRemoteLogDialog: a field has no combo box\n", stderr);
            std::exit(1);
        }
        for (const QString &entry : std::as_const(list))
            combo->addItem(entry);
        connect(combo, &QComboBox::editTextChanged, this, &OpenRemoteLogDialog::somethingChanged);
        // The first addItem puts its entry into an empty editable combo box as the current text.
        // Clearing it makes each field start blank, so a limit from an earlier use doesn't slip
        // into the new command; the history stays in the drop-down list.
        combo->setEditText(QString());
    }
    connect(myBtnBrowse, &QPushButton::clicked, this, &OpenRemoteLogDialog::browseRemoteFilename);
    connect(myBtnBrowseLocalFilename, &QPushButton::clicked, this, &OpenRemoteLogDialog::browseLocalFilename);
    connect(myLocalFileName, &QLineEdit::textChanged, this, &OpenRemoteLogDialog::enableDisableOK);
    connect(myLocalCopySpecified, &QGroupBox::toggled, this, &OpenRemoteLogDialog::enableDisableOK);
    somethingChanged();
}

QString OpenRemoteLogDialog::fieldWords(const QString &field)
{
    // Filled and translated on the first call only. A field that is not listed is called "The
    // field" in a refusal.
    static const QMap<QString, QString> words{{QStringLiteral("filename"), tr("The remote file name")},
                                              {QStringLiteral("grepfilter"), tr("The server side filter")},
                                              {QStringLiteral("date"), tr("The date")},
                                              {QStringLiteral("timeFrom"), tr("The start time")},
                                              {QStringLiteral("timeTo"), tr("The end time")},
                                              {QStringLiteral("limitToProxy"), tr("The proxy limit")},
                                              {QStringLiteral("logLevel"), tr("The log level")},
                                              {QStringLiteral("limitToInstance"), tr("The instance limit")}};
    return words.value(field, tr("The field"));
}

void OpenRemoteLogDialog::done(int result)
{
    // Every field goes into the command: a character the appliance's set lacks is refused in
    // its own field, which keeps the text, before anything runs. The file's name is carried
    // whole (remoteFileName).
    for (const QString &field : std::as_const(fieldNames)) {
        // On cancel, and for the file name, combo stays null and the text empty. The steps after
        // the refusal test use combo unchecked, so they depend on an empty text bringing no
        // refusal.
        QComboBox *combo = result != 0 && field != QLatin1String("filename") ? combos.value(field) : nullptr;
        const QString text = combo ? combo->currentText() : QString();
        const QString refusal = unsendableTextRefusal(fieldWords(field), text);
        if (refusal.isEmpty())
            continue;
        plainWarning(this, QStringLiteral("Velkor GUI"), refusal);
        combo->setFocus();
        markRefusedCharacter(combo->lineEdit(), firstUnsendableCharacter(text));
        // Returning without QDialog::done keeps the dialog open, here as in the checks below.
        return;
    }
    // The local copy takes the place of what stands under its name: a FIFO or a device is
    // refused here, a file is replaced only when the user says so.
    if (result != 0 && localCopyWanted()) {
        QString name = localFileName();
        // Only the tilde is replaced and the slash stays: with the home folder /home/u, "~/a.log"
        // becomes "/home/u/a.log". The result serves these checks alone; localFileName() goes on
        // returning the text as typed.
        if (name.startsWith(QLatin1String("~/")))
            name.replace(0, 1, QDir::homePath());
        if (const QString refusal = nonRegularFileText(name); !refusal.isEmpty()) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"), refusal, QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
            return;
        }
        if (QFileInfo::exists(name)) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Velkor GUI"),
                            tr("File '%1' already exists.\nDo you want to replace it?")
                                .arg(QFileInfo(name).absoluteFilePath()),
                            QMessageBox::Yes | QMessageBox::No, this);
            // Pressing Enter without reading keeps the existing file. Plain text format shows a
            // file name with "<" in it as it is.
            box.setDefaultButton(QMessageBox::No);
            box.setTextFormat(Qt::PlainText);
            if (execOwned(box) != QMessageBox::Yes)
                return;
        }
    }
    // Histories are written only when no check has stopped the dialog, so cancelled or refused
    // input leaves no trace in them.
    if (result != 0) {
        QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
        for (const QString &field : std::as_const(fieldNames)) {
            const QString text = combos.value(field)->currentText();
            QStringList &list = histories[field];
            // Removing before prepending moves a repeated entry to the front without doubling it:
            // choosing c from a, b, c gives c, a, b. The oldest entries drop off beyond
            // historySize. An empty text is kept as an entry too.
            list.removeAll(text);
            list.prepend(text);
            while (list.size() > historySize)
                list.removeLast();
            settings.setValue(settingsKey(field), list);
        }
    }
    QDialog::done(result);
}

bool OpenRemoteLogDialog::localCopyWanted() const { return myLocalCopySpecified->isChecked(); }
QString OpenRemoteLogDialog::localFileName() const { return myLocalFileName->text(); }
// buildCommand takes the file name from here, so the preview and the command use the same trimmed
// and converted name.
QString OpenRemoteLogDialog::remoteFileName() const { return typedApplianceName(myFileNameCombo->currentText().trimmed()); }
bool OpenRemoteLogDialog::deleteUponExit() const { return myDeleteLocalFile->isChecked(); }

void OpenRemoteLogDialog::somethingChanged()
{
    // buildCommand is virtual, so the derived dialog makes the command. The preview shows what
    // BoundedRead::shown returns for it; code that needs the command itself should call
    // buildCommand and not read the preview.
    if (myCmdPreview)
        myCmdPreview->setPlainText(BoundedRead::shown(buildCommand()));
}

void OpenRemoteLogDialog::enableDisableOK()
{
    QPalette warning = palette();
    // A widget takes its colours from the active, inactive or disabled group according to its
    // state, so the background is set in each of them.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        warning.setBrush(QPalette::ColorGroup(group), QPalette::Base, QBrush(QColor(255, 228, 35)));
    // A name made only of blanks counts as missing. Without a wanted local copy the name doesn't
    // matter and OK stays available.
    const bool missing = myLocalCopySpecified->isChecked() && myLocalFileName->text().trimmed().isEmpty();
    myOkButton->setEnabled(!missing);
    myLocalFileName->setPalette(missing ? warning : palette());
}

void OpenRemoteLogDialog::browseRemoteFilename()
{
    // Connecting and the chooser can keep events running, so the button is disabled to stop a
    // second click from starting another round.
    myBtnBrowse->setEnabled(false);
    if (ownerConnection) {
        SSHConnection *browsing = ownerConnection->create(nullptr, true, this, 5);
        if (browsing && browsing->state == SSHConnection::Connected) {
            SelectRemoteFile chooser(myFileNameCombo->currentText(), browsing, this, true, false, QRegExp(),
                                     QRegExp());
            // The chooser is modal and events run meanwhile, so the combo box pointer is tested
            // again before use. A cancelled choice leaves the typed name alone.
            if (execOwned(chooser) == QDialog::Accepted && myFileNameCombo)
                myFileNameCombo->setEditText(chooser.selectedPath());
        } else if (browsing) {
            // A host key or a login refused: no chooser comes, and the box says why.
            QString text = tr("The log file cannot be chosen: Velkor GUI could not connect to Velkor.");
            if (!browsing->errorText.trimmed().isEmpty())
                text += QStringLiteral("\n\n") + browsing->errorText.trimmed();
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Velkor GUI"), text, QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
        }
        // This connection was made for browsing only. The chooser that uses it is local to the
        // block above and is already gone at this point.
        delete browsing;
    }
    if (myBtnBrowse)
        myBtnBrowse->setEnabled(true);
}

void OpenRemoteLogDialog::browseLocalFilename()
{
    const QString name = askSaveFileName(this, tr("Local File Name"), myLocalFileName->text());
    // A null name means the choice was cancelled and the old text stays. Setting a new one
    // triggers enableDisableOK through textChanged.
    if (!name.isNull())
        myLocalFileName->setText(name);
}
