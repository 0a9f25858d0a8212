/*
 * Shows an information box telling the user that the feature the caller names is unavailable.
 */
#include "gui/admin/neighbourwindows.h"

#include "gui/kit/ownedloop.h"

#include <QMessageBox>

void showNotInThisBuild(QWidget *parent, const QString &what)
{
    OwnedMsgBox::information(parent, QStringLiteral("Velkor GUI"),
                             QStringLiteral("The %1 is not available in this build of Velkor GUI.").arg(what));
}
