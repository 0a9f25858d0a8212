// A box no test answers fails the running test, naming it, and the run goes on.
#include <QMessageBox>
#include <QtTest>

class TestModalGuard : public QObject
{
    Q_OBJECT

private slots:
    void unansweredBoxFailsNamingIt() { QMessageBox::information(nullptr, "Velkor GUI", "Nobody answers this."); }
    void laterTestsRun() { QVERIFY(true); }
};

QTEST_MAIN(TestModalGuard)
#include "test_modalguard.moc"
