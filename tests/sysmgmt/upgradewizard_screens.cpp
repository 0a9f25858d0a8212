// Opens the upgrade wizard on each of its pages against the simulated appliance (fake
// plink and pscp), the release-notes viewer, and a restore run stopped at its
// post-installation dialog with its progress window; announces them for
// upgradewizard_screen.sh, which takes their screenshots.
#include "gui/kit/progress.h"
#include "gui/monitor/fileview.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "tests/kit/announced_windows.h"
#include "tests/kit/page_text.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString why;
    if (!canRunAppliance(&why)) {
        std::fprintf(stderr, "no appliance: %s\n", qPrintable(why));
        return 1;
    }
    Session s{11};
    // Partition 1 holds a system installed earlier: its release notes can be read.
    s.sim.writeFile("/1/usr/local/velkor/doc/VELKOR-RELNOTES.txt",
                    "Velkor 4.2.2 hotfix 01\n======================\n\n"
                    "This hotfix mends the routing daemon's restart after a configuration change\n"
                    "and the statistics of the HTTP proxy.\n");
    s.sim.writeFile("/1/usr/local/velkor/doc/VELKOR-CHANGES.txt", "4.2.2h01: routing daemon restart\n");
    s.sim.writeFile("/.sim/installed1", "");
    if (!s.open()) {
        std::fprintf(stderr, "no session to the appliance\n");
        return 1;
    }
    SystemManager manager(nullptr, false, &s.connection);
    (void)QTest::qWaitFor([&] { return manager.refreshCount == 0 && manager.images->isEnabled(); }, 60000);

    QList<QPair<QString, QWidget *>> windows;
    std::vector<std::unique_ptr<SystemUpgradeWizard>> wizards;
    auto wizard = [&](const QString &name, int mode, int filter, const QString &preselected, int pages, int x, int y) {
        wizards.push_back(std::make_unique<SystemUpgradeWizard>(&manager, manager.connection, manager.partitionsList,
                                                                manager.backupsList, mode, filter, preselected));
        SystemUpgradeWizard *wz = wizards.back().get();
        wz->move(x, y);
        wz->show();
        for (int i = 0; i < pages; ++i) {
            if (auto *backup = qobject_cast<BackupWizardPage *>(wz->currentPage()))
                backup->backupsWidget->setCurrentRow(1);
            if (auto *image = qobject_cast<ImageWizardPage *>(wz->currentPage()))
                (void)QTest::qWaitFor([image] { return image->imagesTree->topLevelItemCount() > 0; }, 60000);
            wz->next();
        }
        // The backup page is shot as the user first sees it: no backup chosen, Next disabled.
        if (auto *image = qobject_cast<ImageWizardPage *>(wz->currentPage()))
            (void)QTest::qWaitFor([image] { return image->imagesTree->topLevelItemCount() > 0; }, 60000);
        windows.append({name, wz});
        return wz;
    };
    wizard("partition", SystemUpgradeWizard::Upgrade, 0, QString(), 0, 20, 20);
    wizard("backup", SystemUpgradeWizard::RestoreToNew, 0, QString(), 1, 640, 20);
    wizard("image", SystemUpgradeWizard::Install, 2, "040201h00.202612101200.amd64", 1, 1260, 20);
    wizard("recapitulation", SystemUpgradeWizard::Upgrade, 0, QString(), 2, 20, 560);

    FileView::execReleaseNotes(&s.connection, nullptr, false, FileView::releaseNotesDocuments(QStringLiteral("/1")));
    FileView *viewer = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<FileView *>(w))
            viewer = found;
    if (viewer) {
        // Wide enough for the notes' longest line; below the last wizard column.
        viewer->resize(760, 440);
        viewer->move(1230, 1000);
        (void)pageText(viewer, 60000);
        windows.append({"releasenotes", viewer});
    }

    // A restore of the 4.2.1 backup into its own version, shot at its post-installation dialog.
    SystemUpgradeWizard *run = wizard("run", 1, 1, QString(), 2, 640, 560);
    windows.removeLast();
    run->move(640, 1000);
    int code = 1;
    ShownDialogs post([](QWidget *w) { return w->objectName() == QLatin1String("postInstallation"); },
                      [&](QWidget *w) {
                          auto *dialog = static_cast<QDialog *>(w);
                          if (run->progress) {
                              run->progress->resize(520, 400);
                              run->progress->move(640, 560);
                              windows.append({"progress", run->progress});
                          }
                          dialog->move(20, 1000);
                          windows.append({"postinstallation", dialog});
                          code = announceWindowsAndRun(app, windows);
                          dialog->reject();
                      });
    ScriptedAnswers answers({"Yes", "No, thanks"});
    run->accept();
    return code;
}
