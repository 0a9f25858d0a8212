#pragma once
// The upgrade wizard driven as the user does: Next through its pages, IMAGE chosen where
// the images are listed, up to its recapitulation.
#include "gui/sysmgmt/systemupgradewizard.h"
#include "tests/kit/patience.h"

#include <QTreeWidget>
#include <QtTest>

inline bool toRecapitulation(SystemUpgradeWizard &wizard, const QString &image)
{
    while (wizard.currentId() != wizard.recapitulationPageId) {
        if (auto *page = qobject_cast<ImageWizardPage *>(wizard.currentPage())) {
            if (!QTest::qWaitFor([page] { return page->imagesTree->topLevelItemCount() > 0; }, patience))
                return false;
            const QList<QTreeWidgetItem *> found = page->imagesTree->findItems(image, Qt::MatchExactly, 2);
            if (found.isEmpty())
                return false;
            page->imagesTree->setCurrentItem(found.first());
        }
        const int before = wizard.currentId();
        wizard.next();
        if (wizard.currentId() == before)
            return false;
    }
    return true;
}
