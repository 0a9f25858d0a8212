#include "gui/sysmgmt/runprogress.h"

#include "gui/kit/progress.h"

#include <QCoreApplication>

RestartProgress *openAbortableProgress(QWidget *owner, const QString &title, const QString &closeQuestion,
                                       bool windowModal)
{
    auto *progress = new RestartProgress(owner);
    if (windowModal)
        progress->setWindowModality(Qt::WindowModal);
    progress->setFinished(true, false);
    progress->setAutoCloseVisible(false);
    progress->setWindowTitle(title);
    progress->setButtonText(QCoreApplication::translate("RestartProgress", "&Abort"), closeQuestion);
    progress->show();
    return progress;
}
