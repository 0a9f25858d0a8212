// A box no test answers fails the running test, naming it, and the run goes on; so does a box
// or menu that runs its loop past the kit's owned exec, answered or not.
#include "gui/kit/ownedloop.h"

#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class TestModalGuard : public QObject
{
    Q_OBJECT

private slots:
    void unansweredBoxFailsNamingIt() { OwnedMsgBox::information(nullptr, "Velkor GUI", "Nobody answers this."); }

    void loopPastTheKitFailsNamingIt()
    {
        QMessageBox box(QMessageBox::Question, "Velkor GUI", "Asked past the kit.", QMessageBox::Yes);
        QTimer::singleShot(0, &box, &QMessageBox::accept);
        box.exec();
    }

    void menuPastTheKitFailsNamingIt()
    {
        QMenu menu;
        menu.addAction("Entry");
        QTimer::singleShot(0, &menu, &QMenu::close);
        menu.exec(QPoint(0, 0));
    }

    void ownedLoopsAndOpenedBoxesPass()
    {
        QMessageBox owned(QMessageBox::Question, "Velkor GUI", "Asked the kit's way.", QMessageBox::Yes);
        QTimer::singleShot(0, &owned, &QMessageBox::accept);
        execOwned(owned);
        QMenu menu;
        menu.addAction("Entry");
        QTimer::singleShot(0, &menu, &QMenu::close);
        execOwned(menu, QPoint(0, 0));
        // Shown without a loop of its own, while the test waits in one of Qt's.
        QMessageBox opened(QMessageBox::Information, "Velkor GUI", "Opened.", QMessageBox::Ok);
        opened.open();
        QCoreApplication::processEvents();
        opened.accept();
    }

    void laterTestsRun() { QVERIFY(true); }
};

QTEST_MAIN(TestModalGuard)
#include "test_modalguard.moc"
