/*
 * Takes, breaks and gives back the lock on the Velkor configuration, going from step to step by
 * the exit code and the message codes in a command's output. A step that sends a command is one
 * slot entered twice, first to ask or send and then with the result; beginStep() tells the two
 * entries apart. Reads go out through startTask(), changes through startChange(), which leaves its
 * end in changeEnd. The members messages, locked, canceled and finished carry state between steps,
 * while the set of appliances with an unseen command is shared by all lockers of the process.
 */
#include "gui/transport/configlock.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/ownedloop.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegExp>
#include <QSet>
#include <QTimer>
#include <QWidget>

const QString VelkorLocker::configFile = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString VelkorLocker::rcsFile = QStringLiteral("/usr/local/velkor/conf/velkor.cml,v");

namespace {

const QString title = QStringLiteral("Velkor GUI");
// Output with a line that starts with this code is what makes a locker count the lock as held; an
// exit code of 0 alone does not.
const QString lockedLine = QStringLiteral("^RCSL-730-N .*");

// Chooses between two routes: with the capability the lock command is sent, without it the steps
// go to rcsdiff instead and locked stays false.
bool hasLocks()
{
    return CapabilityRegistry::hasCapability(QStringLiteral("CML_FILE_LOCKS"));
}

// Appliances where a command on the lock ended unknown (its session went before it reported
// its process group, so no look can find it by that): until a look at the appliance's
// processes finds none of them, the next one is refused beside any that runs there.
QSet<QString> &lostUnseen()
{
    // One set for the whole process, so a command lost by one locker still counts for the next
    // locker on the same appliance.
    static QSet<QString> appliances;
    return appliances;
}

// Host and port joined, such as "gw:22", are the key, so the lock connection and the unlock
// connection to one appliance share an entry. A null connection gives an empty string.
QString applianceOf(const SSHConnection *connection)
{
    return connection ? connection->parameters.host + QLatin1Char(':') + connection->parameters.port : QString();
}

// Sends the change through its door, looking at the processes where a lost one is unseen.
void watchUnseen(ChangingCommand *change, SSHConnection *connection)
{
    const QString appliance = applianceOf(connection);
    if (!lostUnseen().contains(appliance))
        return;
    QObject::connect(change, &ChangingCommand::ended, change, [appliance](const CommandEnd &end) {
        // A refused or unknown end tells nothing new about the earlier command, so the mark stays.
        // Any other end removes it, also an exit with an error code.
        if (end.kind() != CommandEnd::Refused && end.kind() != CommandEnd::Unknown)
            lostUnseen().remove(appliance);
    });
}

void noteUnseen(const CommandEnd &end, SSHConnection *connection)
{
    // The mark stays until a later change ends in a way that watchUnseen() accepts. The callers
    // pass a QPointer, which may have become null while the command ran.
    if (end.kind() == CommandEnd::Unknown && connection)
        lostUnseen().insert(applianceOf(connection));
}

}  // namespace

VelkorLocker::VelkorLocker(SSHConnection *connection, SSHConnection *unlockConnection, bool offerCheckIn,
                           bool offerReadOnly, QWidget *parent)
    : QObject(parent), parentWidget(parent), connection(connection), unlockConnection(unlockConnection),
      offerCheckIn(offerCheckIn), offerReadOnly(offerReadOnly)
{
}

// Destroying a locker that holds the lock gives it back, with the dialog and nested event loop of
// unlock(). Call leaveLocked() before if the lock must stay.
VelkorLocker::~VelkorLocker()
{
    if (locked)
        unlock();
}

// The type only decides the first step. A cluster lock on an appliance with the capability starts
// with the sync check, which then leads to the same step a plain lock starts with.
void VelkorLocker::lock(VelkorLockerType type)
{
    if (type != PlainLock && type != ClusterSyncLock)
        return;
    if (type == ClusterSyncLock && CapabilityRegistry::hasCapability(QStringLiteral("HAS_ZIDUR_VUZUV")))
        next(SLOT(taskCfgInSync()));
    else
        next(hasLocks() ? SLOT(taskAcquireLock()) : SLOT(taskRCSDiff()));
}

void VelkorLocker::cancel()
{
    // Only sets a flag; a running command goes on. The steps look at the flag when they start and
    // again after a box or a blocking call, since cancel() can arrive while those run the event
    // loop.
    canceled = true;
}

// Runs a slot from the event loop. SLOT(taskCfgInSync()) is "1taskCfgInSync()": the first
// character is skipped and the text is cut at the bracket, which leaves "taskCfgInSync". With this
// as the timer's context, a locker destroyed in the meantime gets no call.
void VelkorLocker::next(const char *slot)
{
    // SLOT() names carry a leading code digit; invokeMethod wants the bare name.
    QByteArray name(slot + 1);
    name.truncate(name.indexOf('('));
    QTimer::singleShot(0, this, [this, name] { QMetaObject::invokeMethod(this, name.constData()); });
}

// Ends the attempt once: when it has already ended, no second signal goes out. A lock already
// recorded is not given back here; that is left to unlock() or the destructor.
void VelkorLocker::fail()
{
    if (finished)
        return;
    finished = true;
    emit lockFailed();
}

void VelkorLocker::succeed()
{
    finished = true;
    emit lockSucceeded();
}

// The result comes back to the slot through a queued connection, where beginStep() finds the task
// with sender(). Clearing messages drops what an earlier step left there, so a step must read them
// before it sends its command.
void VelkorLocker::startTask(const QString &status, const QString &readCommand, const char *slot)
{
    emit progress(status);
    auto *task = new SSHTaskEnBlock(QString(), readCommand, this, false);
    connect(task, SIGNAL(done(QStringList, int)), this, slot, Qt::QueuedConnection);
    messages.clear();
    // Without a connection the task is ended by hand from the event loop, with no output and code
    // 1, so the slot is still entered and the attempt cannot hang.
    if (connection)
        connection->addTask(task);
    else
        QTimer::singleShot(0, task, [task] { emit task->done(QStringList(), 1); });
}

// For "l" the command is "cml -l -f " and the quoted path. Only "i" is fed a line on standard
// input, the description "Velkor configuration". Each form names the configuration as what it
// touches.
ChangeForm VelkorLocker::lockForm(const QString &option)
{
    const QString command = QStringLiteral("cml -%1 -f ").arg(option) + shellQuote(configFile);
    return {option == QLatin1String("i") ? QStringLiteral("echo 'Velkor configuration' | ") + command : command,
            {Touched::configuration()}};
}

// The previous change is deleted later, not at once, because this may be called while its signal
// is still being delivered. Both watchers are connected before start(), so even an end reported
// from within start() is caught.
void VelkorLocker::startChange(const QString &status, const ChangeForm &form, const char *slot)
{
    emit progress(status);
    messages.clear();
    if (change)
        change->deleteLater();
    change = new ChangingCommand(connection, QString(), form, parentWidget, this);
    QByteArray name(slot + 1);
    name.truncate(name.indexOf('('));
    watchUnseen(change, connection);
    connect(change, &ChangingCommand::ended, this, [this, name](const CommandEnd &end) {
        noteUnseen(end, connection);
        // The end is stored first and the slot called from a zero timer afterwards; beginStep()
        // takes a set changeEnd as the sign that the step is entered with a result.
        changeEnd = end;
        QTimer::singleShot(0, this, [this, name] { QMetaObject::invokeMethod(this, name.constData()); });
    });
    change->start();
}

void VelkorLocker::lost(const CommandEnd &end, bool mayHoldLock)
{
    QString text = end.text();
    // The hint about the lock is added only for an unconfirmed end, where the command may have
    // done its work unseen. A command that was refused must not raise that doubt.
    if (mayHoldLock && end.unconfirmed())
        text += QStringLiteral("\n\nThe configuration lock may have been taken.");
    tell(QMessageBox::Warning, text);
    fail();
}

// Keeps the order of the lines. The pattern is searched for anywhere in a line, so a caller that
// wants the message code at the start has to write "^" itself.
QStringList VelkorLocker::linesMatching(const QStringList &lines, const QString &pattern) const
{
    QRegExp re(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    QStringList out;
    for (const QString &line : lines)
        if (re.indexIn(line) >= 0)
            out << line;
    return out;
}

// Only ever sets the flag. Output without the line leaves an earlier recorded lock as it was.
void VelkorLocker::recordLock(const QStringList &output)
{
    if (!linesMatching(output, lockedLine).isEmpty())
        locked = true;
}

std::optional<VelkorLocker::StepCall> VelkorLocker::beginStep(bool recordsLock)
{
    StepCall call;
    // A finished change is looked for first, then a finished read. A step queued by next() finds
    // neither and gets result false, which means it has yet to ask or send.
    if (changeEnd) {
        call.result = true;
        call.end = *changeEnd;
        call.output = call.end.output();
        call.code = call.end.exitCode();
        // Must be emptied here, or the first entry of the next step would take this old end for
        // its own result.
        changeEnd.reset();
    } else if (auto *task = qobject_cast<SSHTaskEnBlock *>(sender())) {
        // A read fills only output and code; end keeps its default of an exit with code 0. Steps
        // after a read therefore judge by code, not by end.
        task->deleteLater();
        // A read that gave no answer (its session went, it was never sent) ends the attempt:
        // its code is no answer of the appliance's.
        if (!task->exited()) {
            if (!canceled)
                tell(QMessageBox::Warning, task->noAnswerText(task->command()));
            fail();
            return std::nullopt;
        }
        call.result = true;
        call.output = task->output();
        call.code = task->resultCode;
    }
    if (!canceled)
        return call;
    // The command ran on although the user gave up: a lock it took must not stay held.
    if (call.result && recordsLock && call.end.exited()) {
        // Only the steps that pass recordsLock can have taken the lock, and only output of a
        // command that exited is read for it. The unlock comes before lockFailed(), so the
        // receiver finds the lock already handled.
        recordLock(call.output);
        if (locked)
            unlock();
    }
    fail();
    return std::nullopt;
}

int VelkorLocker::ask(int icon, const QString &boxTitle, const QString &text, int buttons, int defaultButton)
{
    QMessageBox box(QMessageBox::Icon(icon), boxTitle, text, QMessageBox::StandardButtons(buttons), parentWidget);
    // Texts shown here can contain output from the appliance. As plain text it appears literally,
    // and nothing in it is taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
    return execOwned(box);
}

void VelkorLocker::tell(int icon, const QString &text)
{
    ask(icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

// Runs file_in_sync on the RCS file before any lock is taken. Code 0 goes straight on; any other
// code shows the output and leaves the decision to the user, with No as the default.
void VelkorLocker::taskCfgInSync()
{
    const std::optional<StepCall> step = beginStep(false);
    if (!step)
        return;
    const auto &[result, output, code, end] = *step;
    if (!result) {
        startTask(QStringLiteral("Checking wthether cfg file is synchronized"),
                  QStringLiteral("file_in_sync ") + shellQuote(rcsFile), SLOT(taskCfgInSync()));
        return;
    }
    // Without file locks there is nothing to acquire: the comparison with RCS follows instead.
    const char *then = hasLocks() ? SLOT(taskAcquireLock()) : SLOT(taskRCSDiff());
    if (code == 0) {
        next(then);
        return;
    }
    const int answer = ask(
        QMessageBox::Critical, QStringLiteral("Configuration not in sync"),
        QStringLiteral("The configuration differs:\n%1\n\nEither the configuration is locked on some system, or "
                       "contents of the configuration differs among the systems.\n\nDo you want to continue with "
                       "not-synchronized configuration?\nIf so, configuration on all the system to be synchronized "
                       "would be overwritten (including the RCS file) upon applying the configuration to the remote "
                       "system(s) after committing the configuration.")
            .arg(output.join(QStringLiteral("\n\n"))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // Kept for the owner, who can ask isOutOfSyncAccepted() after the attempt has ended.
        outOfSyncAccepted = true;
        next(then);
    } else {
        canceled = true;
        fail();
    }
}

// Sends the lock command, then sorts its output in a fixed order: lock held, RCSL-700-W to
// initialize, RCSL-710-W to the check-in, RCSL-739-E to breaking the lock, and anything else is a
// failure.
void VelkorLocker::taskAcquireLock()
{
    const std::optional<StepCall> step = beginStep(true);
    if (!step)
        return;
    const auto &[result, output, code, end] = *step;
    if (!result) {
        // The door refuses it beside a lock command (or another on the lock) that may still run.
        startChange(QStringLiteral("Locking configuration"), lockForm(QStringLiteral("l")), SLOT(taskAcquireLock()));
        return;
    }
    if (!end.exited()) {
        lost(end, true);
        return;
    }
    recordLock(output);
    // Both are needed: code 0 without the RCSL-730-N line goes on to the checks below, and so does
    // the line with another code, although locked is then set.
    if (code == 0 && locked) {
        succeed();
        return;
    }
    messages = linesMatching(output, QStringLiteral("^RCSL-700-W .*"));
    if (!messages.isEmpty()) {
        next(SLOT(taskInitialize()));
        return;
    }
    messages += linesMatching(output, QStringLiteral("^RCSL-710-W .*"));
    if (!messages.isEmpty()) {
        // When no check-in is offered the attempt succeeds at once, with locked as recordLock()
        // left it, so success does not by itself mean that isLocked() is true.
        if (offerCheckIn) {
            next(SLOT(taskRCSCheckIn()));
        } else {
            succeed();
        }
        return;
    }
    // These lines stay in messages across next(), because taskBreakLock() reads the owner of the
    // lock from them.
    messages += linesMatching(output, QStringLiteral("^RCSL-739-E .*"));
    if (!messages.isEmpty()) {
        next(SLOT(taskBreakLock()));
        return;
    }
    tell(QMessageBox::Warning, QStringLiteral("Failed to lock configuration:\n\n") + output.join(QLatin1Char('\n')));
    fail();
}

// Asks twice before it sends the "L" command, once to choose and once to confirm. On the second
// entry the lock counts as broken and taken with code 0 and the RCSL-730-N line.
void VelkorLocker::taskBreakLock()
{
    const std::optional<StepCall> step = beginStep(true);
    if (!step)
        return;
    const auto &[result, output, code, end] = *step;
    const QString broken = QStringLiteral("The configuration lock has been successfully broken.");
    if (!result) {
        // From "RCSL-739-E file locked by 'admin' (12:30)" the first capture gives admin and the
        // third gives 12:30. Without the brackets the third is empty and the paragraph about the
        // last modification is left out.
        QRegExp owner(QStringLiteral("^.* locked by '([^']*)'( *\\((.*)\\))?$"));
        QString who;
        QString detail;
        for (const QString &line : std::as_const(messages)) {
            if (owner.indexIn(line) >= 0) {
                who += owner.cap(1);
                detail += owner.cap(3);
            }
        }
        if (!detail.isEmpty())
            detail.prepend(QStringLiteral("\n\nLocked / Last modification: "));
        // One arg() call fills both places in a single pass, so a "%2" inside the owner's name is
        // not replaced.
        QString text = QStringLiteral("The configuration is currently locked by '%1'%2.\n\n").arg(who, detail);
        if (offerReadOnly)
            text += QStringLiteral("You can either open it in read-only mode, or break the lock and edit it.");
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parentWidget);
        box.setTextFormat(Qt::PlainText);
        QPushButton *readOnly = nullptr;
        if (offerReadOnly) {
            readOnly = box.addButton(QStringLiteral("Open read-only"), QMessageBox::NoRole);
            box.setDefaultButton(readOnly);
        }
        QPushButton *breakIt = box.addButton(QStringLiteral("Break the lock"), QMessageBox::YesRole);
        box.addButton(QMessageBox::Cancel);
        execOwned(box);
        // The box ran an event loop in which cancel() may have been called, so the flag goes
        // before whatever button was clicked.
        if (canceled) {
            fail();
        } else if (readOnly && box.clickedButton() == readOnly) {
            // This ending has its own signal, so finished is set directly; a later fail() then
            // stays silent.
            finished = true;
            emit continueReadOnly();
        } else if (box.clickedButton() == breakIt) {
            const int answer = ask(QMessageBox::Warning, title,
                                   QStringLiteral("Do you really want to break the lock held by '%1'?\n\nThis "
                                                  "operation is dangerous and may cause some data loss.")
                                       .arg(who),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer == QMessageBox::Yes && !canceled)
                startChange(QStringLiteral("Breaking configuration lock"), lockForm(QStringLiteral("L")),
                            SLOT(taskBreakLock()));
            else
                fail();
        } else {
            fail();
        }
        return;
    }
    if (!end.exited()) {
        lost(end, true);
        return;
    }
    recordLock(output);
    if (code == 0 && locked) {
        tell(QMessageBox::Information, broken);
        succeed();
        return;
    }
    // RCSL-710-W here means the break worked but the check-in question is still open, so it is
    // handled as in taskAcquireLock(). Without such a line the break has failed.
    messages = linesMatching(output, QStringLiteral("^RCSL-710-W .*"));
    if (messages.isEmpty()) {
        tell(QMessageBox::Warning,
             QStringLiteral("Failed to break configuration lock:\n\n") + output.join(QLatin1Char('\n')));
        fail();
    } else if (offerCheckIn) {
        next(SLOT(taskRCSCheckIn()));
    } else {
        tell(QMessageBox::Information, broken);
        succeed();
    }
}

// Reached when the lock command answered RCSL-700-W. After consent the "i" command stores the file
// in the RCS, and it must also report the lock as held for the attempt to succeed.
void VelkorLocker::taskInitialize()
{
    const std::optional<StepCall> step = beginStep(true);
    if (!step)
        return;
    const auto &[result, output, code, end] = *step;
    if (!result) {
        const int answer = ask(QMessageBox::Warning, title,
                               QStringLiteral("The configuration file is not versioned in the revision control "
                                              "system (RCS).\nContinue and initialize the RCS?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes && !canceled)
            startChange(QStringLiteral("Initializing configuration"), lockForm(QStringLiteral("i")),
                        SLOT(taskInitialize()));
        else
            fail();
        return;
    }
    if (!end.exited()) {
        lost(end, true);
        return;
    }
    recordLock(output);
    emit progress(QString());
    if (code == 0 && locked) {
        tell(QMessageBox::Information, QStringLiteral("The configuration file has been successfully stored in the RCS."));
        succeed();
        return;
    }
    tell(QMessageBox::Warning,
         QStringLiteral("Failed to initialize configuration:\n\n") + output.join(QLatin1Char('\n')));
    fail();
}

// Entered only through next(), so the whole step runs in one go: question, log message and a
// check-in that blocks until it has ended. No ends the step with success too, just without a
// check-in.
void VelkorLocker::taskRCSCheckIn()
{
    const std::optional<StepCall> step = beginStep(false);
    if (!step)
        return;
    const auto &[result, output, code, end] = *step;
    if (!result) {
        const int answer = ask(
            QMessageBox::Question, title,
            QStringLiteral("The configuration file (") + configFile
                + QStringLiteral(" on Velkor) is not stored in the revision control system (RCS). It will be "
                                 "overwritten, if the configuration is eventually commited to Velkor, in which case "
                                 "the current contents will be lost.\n\nDo you want to commit it to the RCS now?\n\n"
                                 "Press 'Yes' to commit the configuration to the RCS.\nPress 'No' to continue with "
                                 "editing the configuration without commiting.\nPress 'Cancel' in order not to "
                                 "continue with loading the configuration."),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // A closed box or any answer other than Yes and No counts as Cancel. A lock recorded
        // earlier remains held until unlock() or the destructor.
        if (canceled || answer == QMessageBox::Cancel || (answer != QMessageBox::Yes && answer != QMessageBox::No)) {
            fail();
            return;
        }
        if (answer == QMessageBox::No) {
            succeed();
            return;
        }
        // Comes back trimmed and with every "'" written as '\'': ready to stand in single quotes.
        QString message = StringInputDialog::getText(
            parentWidget, QStringLiteral("RCS Log Message"), QStringLiteral("RCS Log Message:"), QString(), 0, 1,
            [](const QString &typed) { return unsendableTextRefusal(QStringLiteral("The RCS Log Message"), typed); });
        // Null and empty differ: a null text continues without a check-in, as the answer No does,
        // while an empty one is replaced by a default message and checked in.
        if (message.isNull()) {
            succeed();
            return;
        }
        if (message.isEmpty())
            message = QStringLiteral("No log message given");
        emit progress(QStringLiteral("Performing the RCS check in."));
        // The check-in tells a lost session's revision made or not by the head on a new one.
        QString unconfirmed;
        const bool stored = RemoteFilesManager::checkInFile(connection, configFile, message, nullptr, &unconfirmed,
                                                            parentWidget);
        // The check-in has ended: its progress goes before the box that tells how.
        emit progress(QString());
        // Cancelling during the check-in does not undo it; the attempt fails even if the file was
        // stored.
        if (canceled) {
            fail();
            return;
        }
        if (stored) {
            tell(QMessageBox::Information,
                 QStringLiteral("The configuration file has been successfully stored in the RCS."));
            succeed();
            return;
        }
        if (!unconfirmed.isEmpty()) {
            // Neither made nor failed as far as is known: the lock is held, the editing goes on.
            tell(QMessageBox::Warning, unconfirmed);
            succeed();
            return;
        }
        const int again = ask(QMessageBox::Critical, title,
                              QStringLiteral("Failed to check in the configuration. Continue without checking in?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (again == QMessageBox::Yes)
            succeed();
        else
            fail();
        return;
    }
}

// The route without file locks. It compares the file with its RCS revision only if a check-in may
// be offered, since the result serves no other purpose here.
void VelkorLocker::taskRCSDiff()
{
    const std::optional<StepCall> step = beginStep(false);
    if (!step)
        return;
    const auto &[result, output, code, end] = *step;
    if (!result) {
        if (offerCheckIn) {
            startTask(QStringLiteral("Checking the RCS"), QStringLiteral("rcsdiff ") + shellQuote(configFile),
                      SLOT(taskRCSDiff()));
        } else {
            succeed();
        }
        return;
    }
    // rcsdiff exits with 0 when there is no difference. Any other code leads to the check-in
    // question.
    if (code == 0) {
        succeed();
    } else {
        next(SLOT(taskRCSCheckIn()));
    }
}

// Runs to its end before it returns, on unlockConnection and not on the connection that took the
// lock. It does nothing if no lock is recorded, so calling it twice is harmless.
void VelkorLocker::unlock()
{
    if (!locked)
        return;
    // Cleared first, so that a failed unlock is not repeated by the destructor.
    locked = false;
    const ChangeForm form = lockForm(QStringLiteral("u"));
    const QString command = form.words;
    // Starts as not sent, so a connection that is gone or cannot be restored falls through to the
    // failure box below.
    CommandEnd end(CommandEnd::NotSent, command, Touched::configuration().words);
    if (unlockConnection) {
        if (unlockConnection->state != SSHConnection::Connected)
            unlockConnection->reconnect(true, parentWidget, unlockConnection->defaultPolicy);
        // Tested again because reconnect() may have failed, or the connection may have been
        // deleted meanwhile, which makes the QPointer null.
        if (unlockConnection && unlockConnection->state == SSHConnection::Connected) {
            emit progress(QStringLiteral("Unlocking configuration"));
            QProgressDialog dialog(QStringLiteral("Unlocking configuration"), QStringLiteral("Abort"), 0, 0,
                                   parentWidget);
            Qt::WindowFlags flags = dialog.windowFlags();
            dialog.setWindowFlags(withoutHelpButton(flags));
            dialog.setWindowTitle(title);
            dialog.setWindowModality(Qt::WindowModal);
            // The dialog appears only if the unlock takes longer than a second; its range of 0 to
            // 0 shows a busy bar without a percentage.
            dialog.setMinimumDuration(1000);
            // Through the door: an unlock whose end is not seen is remembered, and no lock is
            // taken beside it (it would remove that one).
            ChangingCommand unlocking(unlockConnection, QString(), form, parentWidget);
            connect(&dialog, &QProgressDialog::canceled, &unlocking, &ChangingCommand::abort);
            watchUnseen(&unlocking, unlockConnection);
            QApplication::setOverrideCursor(Qt::BusyCursor);
            end = unlocking.exec();
            QApplication::restoreOverrideCursor();
            noteUnseen(end, unlockConnection);
        }
    }
    if (end.succeeded())
        return;
    // An unconfirmed end may still have released the lock, so only its own text is shown, not the
    // claim that the configuration is still locked.
    if (end.unconfirmed()) {
        tell(QMessageBox::Warning, end.text());
        return;
    }
    // After an exit the command's own output explains the failure; otherwise nothing came back to
    // quote and the text of the end is used.
    const QString why = end.exited() ? end.output().join(QLatin1Char('\n')) : end.text();
    tell(QMessageBox::Critical, (QStringLiteral("The configuration has not been unlocked.\n\n") + why).trimmed());
}
