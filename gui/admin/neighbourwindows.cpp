#include "gui/admin/neighbourwindows.h"

#include <QMessageBox>

void showNotInThisBuild(QWidget *parent, const QString &what)
{
    QMessageBox::information(parent, QStringLiteral("Velkor GUI"),
                             QStringLiteral("The %1 is not available in this build of Velkor GUI.").arg(what));
}
