#include "gui/transport/configlock.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/inputdialogs.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegExp>
#include <QTimer>
#include <QWidget>

const QString VelkorLocker::configFile = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString VelkorLocker::rcsFile = QStringLiteral("/usr/local/velkor/conf/velkor.cml,v");

namespace {

const QString title = QStringLiteral("Velkor GUI");
const QString lockedLine = QStringLiteral("^RCSL-730-N .*");

bool hasLocks()
{
    return CapabilityRegistry::hasCapability(QStringLiteral("CML_FILE_LOCKS"));
}

}  // namespace

VelkorLocker::VelkorLocker(SSHConnection *connection, SSHConnection *unlockConnection, bool offerCheckIn,
                           bool offerReadOnly, QWidget *parent)
    : QObject(parent), parentWidget(parent), connection(connection), unlockConnection(unlockConnection),
      offerCheckIn(offerCheckIn), offerReadOnly(offerReadOnly)
{
}

VelkorLocker::~VelkorLocker()
{
    if (locked)
        unlock();
}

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
    canceled = true;
}

void VelkorLocker::next(const char *slot)
{
    // SLOT() names carry a leading code digit; invokeMethod wants the bare name.
    QByteArray name(slot + 1);
    name.truncate(name.indexOf('('));
    QTimer::singleShot(0, this, [this, name] { QMetaObject::invokeMethod(this, name.constData()); });
}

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

void VelkorLocker::startTask(const QString &status, const QString &command, const char *slot, bool stoppable)
{
    emit progress(status);
    auto *task = new SSHTaskEnBlock(QString(), command, this, false);
    task->setStoppable(stoppable);
    connect(task, SIGNAL(done(QStringList, int)), this, slot, Qt::QueuedConnection);
    messages.clear();
    if (connection)
        connection->addTask(task);
    else
        QTimer::singleShot(0, task, [task] { emit task->done(QStringList(), 1); });
}

QStringList VelkorLocker::linesMatching(const QStringList &lines, const QString &pattern) const
{
    QRegExp re(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    QStringList out;
    for (const QString &line : lines)
        if (re.indexIn(line) >= 0)
            out << line;
    return out;
}

void VelkorLocker::recordLock(const QStringList &output)
{
    if (!linesMatching(output, lockedLine).isEmpty())
        locked = true;
}

std::optional<VelkorLocker::StepCall> VelkorLocker::beginStep(bool recordsLock)
{
    StepCall call;
    if (auto *task = qobject_cast<SSHTaskEnBlock *>(sender())) {
        task->deleteLater();
        call.result = true;
        call.output = task->output();
        call.code = task->resultCode;
    }
    if (!canceled)
        return call;
    // The command ran on although the user gave up: a lock it took must not stay held.
    if (call.result && recordsLock) {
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
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
    return box.exec();
}

void VelkorLocker::tell(int icon, const QString &text)
{
    ask(icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void VelkorLocker::taskCfgInSync()
{
    const std::optional<StepCall> step = beginStep(false);
    if (!step)
        return;
    const auto &[result, output, code] = *step;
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
        outOfSyncAccepted = true;
        next(then);
    } else {
        canceled = true;
        fail();
    }
}

void VelkorLocker::taskAcquireLock()
{
    const QString command = QStringLiteral("cml -l -f ") + shellQuote(configFile);
    auto *task = qobject_cast<SSHTaskEnBlock *>(sender());
    if (task && !canceled &&
        (task->runEnd() == SSHTaskCommand::RunNotSent || task->runEnd() == SSHTaskCommand::RunUnconfirmed)) {
        // The session went: its output says nothing, and the lock may be held all the same.
        QString text;
        if (task->runEnd() == SSHTaskCommand::RunNotSent) {
            text = LostCommand::notSentText(command);
        } else {
            const LostCommand::Result result = LostCommand::confirm(task, false, command, parentWidget);
            if ((result == LostCommand::Running || result == LostCommand::Unknown) && connection)
                LostCommand::remember(connection->parameters, task->lostGroup, command,
                                      QStringLiteral("the lock of ") + configFile);
            text = LostCommand::describe(result, command, QStringLiteral("the lock of ") + configFile) +
                   QStringLiteral("\n\nThe configuration lock may have been taken.");
        }
        task->deleteLater();
        tell(QMessageBox::Warning, text);
        fail();
        return;
    }
    const std::optional<StepCall> step = beginStep(true);
    if (!step)
        return;
    const auto &[result, output, code] = *step;
    if (!result) {
        // A lock command of a lost session may still run: none is started beside it.
        if (connection) {
            const QString refusal = LostCommand::stillRunning(connection->parameters, parentWidget);
            if (!refusal.isEmpty()) {
                tell(QMessageBox::Warning, refusal);
                fail();
                return;
            }
        }
        startTask(QStringLiteral("Locking configuration"), command, SLOT(taskAcquireLock()), true);
        return;
    }
    recordLock(output);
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
        if (offerCheckIn) {
            next(SLOT(taskRCSCheckIn()));
        } else {
            succeed();
        }
        return;
    }
    messages += linesMatching(output, QStringLiteral("^RCSL-739-E .*"));
    if (!messages.isEmpty()) {
        next(SLOT(taskBreakLock()));
        return;
    }
    tell(QMessageBox::Warning, QStringLiteral("Failed to lock configuration:\n\n") + output.join(QLatin1Char('\n')));
    fail();
}

void VelkorLocker::taskBreakLock()
{
    const std::optional<StepCall> step = beginStep(true);
    if (!step)
        return;
    const auto &[result, output, code] = *step;
    const QString broken = QStringLiteral("The configuration lock has been successfully broken.");
    if (!result) {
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
        box.exec();
        if (canceled) {
            fail();
        } else if (readOnly && box.clickedButton() == readOnly) {
            finished = true;
            emit continueReadOnly();
        } else if (box.clickedButton() == breakIt) {
            const int answer = ask(QMessageBox::Warning, title,
                                   QStringLiteral("Do you really want to break the lock held by '%1'?\n\nThis "
                                                  "operation is dangerous and may cause some data loss.")
                                       .arg(who),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer == QMessageBox::Yes && !canceled)
                startTask(QStringLiteral("Breaking configuration lock"),
                          QStringLiteral("cml -L -f ") + shellQuote(configFile), SLOT(taskBreakLock()));
            else
                fail();
        } else {
            fail();
        }
        return;
    }
    recordLock(output);
    if (code == 0 && locked) {
        tell(QMessageBox::Information, broken);
        succeed();
        return;
    }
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

void VelkorLocker::taskInitialize()
{
    const std::optional<StepCall> step = beginStep(true);
    if (!step)
        return;
    const auto &[result, output, code] = *step;
    if (!result) {
        const int answer = ask(QMessageBox::Warning, title,
                               QStringLiteral("The configuration file is not versioned in the revision control "
                                              "system (RCS).\nContinue and initialize the RCS?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes && !canceled)
            startTask(QStringLiteral("Initializing configuration"),
                      QStringLiteral("echo 'Velkor configuration' | cml -i -f ") + shellQuote(configFile),
                      SLOT(taskInitialize()));
        else
            fail();
        return;
    }
    recordLock(output);
    if (code == 0 && locked) {
        tell(QMessageBox::Information, QStringLiteral("The configuration file has been successfully stored in the RCS."));
        succeed();
        return;
    }
    tell(QMessageBox::Warning,
         QStringLiteral("Failed to initialize configuration:\n\n") + output.join(QLatin1Char('\n')));
    fail();
}

void VelkorLocker::taskRCSCheckIn()
{
    const std::optional<StepCall> step = beginStep(false);
    if (!step)
        return;
    const auto &[result, output, code] = *step;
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
        if (canceled || answer == QMessageBox::Cancel || (answer != QMessageBox::Yes && answer != QMessageBox::No)) {
            fail();
            return;
        }
        if (answer == QMessageBox::No) {
            succeed();
            return;
        }
        // Comes back trimmed and with every "'" written as '\'': ready to stand in single quotes.
        QString message = StringInputDialog::getText(parentWidget, QStringLiteral("RCS Log Message"),
                                                     QStringLiteral("RCS Log Message:"), QString(), 0, 1);
        if (message.isNull()) {
            succeed();
            return;
        }
        if (message.isEmpty())
            message = QStringLiteral("No log message given");
        const QString program = hasLocks() ? QStringLiteral("cml -s -f")
                                : CapabilityRegistry::hasCapability(QStringLiteral("ZEVCI")) ? QStringLiteral("zevci")
                                                                                              : QStringLiteral("ci -l");
        // printf, not echo: a message may begin with "-" or hold backslashes.
        startTask(QStringLiteral("Performing the RCS check in."),
                  QStringLiteral("printf '%s\\n' '") + message + QStringLiteral("' | ") + program + QLatin1Char(' ')
                      + shellQuote(configFile),
                  SLOT(taskRCSCheckIn()));
        return;
    }
    if (code == 0) {
        tell(QMessageBox::Information, QStringLiteral("The configuration file has been successfully stored in the RCS."));
        succeed();
        return;
    }
    const int answer = ask(QMessageBox::Critical, title,
                           QStringLiteral("Failed to check in the configuration. Continue without checking in?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        succeed();
    } else {
        fail();
    }
}

void VelkorLocker::taskRCSDiff()
{
    const std::optional<StepCall> step = beginStep(false);
    if (!step)
        return;
    const auto &[result, output, code] = *step;
    if (!result) {
        if (offerCheckIn) {
            startTask(QStringLiteral("Checking the RCS"), QStringLiteral("rcsdiff ") + shellQuote(configFile),
                      SLOT(taskRCSDiff()));
        } else {
            succeed();
        }
        return;
    }
    if (code == 0) {
        succeed();
    } else {
        next(SLOT(taskRCSCheckIn()));
    }
}

void VelkorLocker::unlock()
{
    if (!locked)
        return;
    // Cleared first, so that a failed unlock is not repeated by the destructor.
    locked = false;
    QStringList output;
    bool ok = false;
    if (unlockConnection) {
        if (unlockConnection->state != SSHConnection::Connected)
            unlockConnection->reconnect(true, parentWidget, unlockConnection->defaultPolicy);
        if (unlockConnection && unlockConnection->state == SSHConnection::Connected) {
            emit progress(QStringLiteral("Unlocking configuration"));
            QEventLoop loop;
            QProgressDialog dialog(QStringLiteral("Unlocking configuration"), QStringLiteral("Abort"), 0, 0,
                                   parentWidget);
            Qt::WindowFlags flags = dialog.windowFlags();
            dialog.setWindowFlags(withoutHelpButton(flags));
            dialog.setWindowTitle(title);
            dialog.setWindowModality(Qt::WindowModal);
            dialog.setMinimumDuration(1000);
            QPointer<SSHConnection> conn = unlockConnection;
            connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
            connect(&dialog, &QProgressDialog::canceled, conn, [conn] {
                if (conn)
                    conn->kill();
            });
            SSHTaskEnBlock task(QString(), QStringLiteral("cml -u -f ") + shellQuote(configFile), nullptr, false);
            QApplication::setOverrideCursor(Qt::BusyCursor);
            task.exec(conn, &loop);
            QApplication::restoreOverrideCursor();
            output = task.output();
            ok = task.resultCode == 0;
        }
    }
    if (ok)
        return;
    tell(QMessageBox::Critical,
         (QStringLiteral("The configuration has not been unlocked.\n\n") + output.join(QLatin1Char('\n'))).trimmed());
}
