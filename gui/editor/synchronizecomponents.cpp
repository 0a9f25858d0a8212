/*
 * Holds the pointer to the synchronisation in use, and until one is installed gives out a fallback
 * that synchronises nothing and tells the user so.
 */
#include "gui/editor/synchronizecomponents.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/zevmessagebox.h"

#include <QMessageBox>

// The empty list is checked before preset, so its warning appears even with preset 0. Both cases
// return 1.
int NoSynchronizeComponents::exec(QWidget *parent, SSHConnection *, const QStringList &systems, int preset, bool)
{
    if (systems.isEmpty()) {
        warnNoSynchronizationSystems(parent);
        return 1;
    }
    if (preset == 0)
        return 1;
    OwnedMsgBox::information(parent, QObject::tr("Velkor GUI"),
                             QObject::tr("This build cannot synchronize the components of the system(s) %1.")
                                 .arg(richEscaped(systems.join(QStringLiteral(", ")))),
                             QMessageBox::Ok);
    return 0;
}

void warnNoSynchronizationSystems(QWidget *parent)
{
    RichMessageBox::warning(parent, QObject::tr("Velkor GUI"),
                            QObject::tr("Synchronization dialog has insufficient amount of information. Please start it "
                                        "from the details of the <b>system</b> node in the RUVO window."),
                            QMessageBox::Ok);
}

namespace {
SynchronizeComponents *installed = nullptr;
}

SynchronizeComponents *installedSynchronizeComponents()
{
    // One object serves all calls, so commit failures set on it stay until the next set.
    static NoSynchronizeComponents none;
    return installed ? installed : &none;
}

// The pointer is not owned: the object must outlive its use here. Null brings the fallback back.
void installSynchronizeComponents(SynchronizeComponents *synchronize)
{
    installed = synchronize;
}
