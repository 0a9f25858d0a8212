// How the door reads the appliance's process list: a process line, as ps shows it (a script
// under its interpreter, a session's shell, paths spelt any way), meets the things a command
// on it works on, and no other: a listing never, another partition's command never.
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"

#include <QtTest>

Q_DECLARE_METATYPE(Touched)

class TestDoorLooks : public QObject
{
    Q_OBJECT

private slots:
    void processLinesMeetTheirThings_data();
    void processLinesMeetTheirThings();
    void aFileIsItsNormalForm();
};

void TestDoorLooks::processLinesMeetTheirThings_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<Touched>>("touched");
    QTest::addColumn<bool>("meets");
    const QString image = QStringLiteral("040201h00.202612101200.amd64");
    const QString script = QStringLiteral("/bin/bash /usr/local/sbin/");
    QTest::newRow("backup: its partition") << script + "sysmgr -b backup 2" << QList<Touched>{Touched::partition(2)} << true;
    QTest::newRow("backup: another partition") << script + "sysmgr -b backup 2"
                                               << QList<Touched>{Touched::partition(3), Touched::backups(3)} << false;
    QTest::newRow("backup: the backups of its partition") << "sysmgr -b backup 1" << QList<Touched>{Touched::backups(1)}
                                                          << true;
    QTest::newRow("backup: its partition's file")
        << "sysmgr -b backup 2"
        << QList<Touched>{Touched::backupFile("/data/backup/velkor-040201h00.202612010930.amd64-2-202612191200.tbz")}
        << true;
    QTest::newRow("backup: another partition's file")
        << "sysmgr -b backup 2"
        << QList<Touched>{Touched::backupFile("/data/backup/velkor-040201h00.202612010930.amd64-1-202612191200.tbz")}
        << false;
    QTest::newRow("backup: the whole system") << "sysmgr -b backup 2" << QList<Touched>{Touched::appliance()} << true;
    QTest::newRow("listing of backups") << script + "sysmgr -b backups"
                                        << QList<Touched>{Touched::partition(1), Touched::backups(1), Touched::appliance()}
                                        << false;
    QTest::newRow("listing of images") << "sysmgr -b images"
                                       << QList<Touched>{Touched::images(), Touched::image(image), Touched::appliance()}
                                       << false;
    QTest::newRow("session's shell line") << "bash -c sysmgr -b backup 2" << QList<Touched>{Touched::partition(2)}
                                          << false;
    QTest::newRow("installation: its partition") << "sysmgr -b install -n 1 " + image
                                                 << QList<Touched>{Touched::partition(1), Touched::installation(1)} << true;
    QTest::newRow("installation: another partition") << "sysmgr -b install -n 1 " + image
                                                     << QList<Touched>{Touched::partition(3)} << false;
    QTest::newRow("installation: its image") << "sysmgr -b install -n 3 " + image << QList<Touched>{Touched::image(image)}
                                             << true;
    QTest::newRow("installation: another image")
        << "sysmgr -b install -n 3 " + image << QList<Touched>{Touched::image("040100h00.202611201015.amd64")} << false;
    QTest::newRow("applycfg: the system of its partition") << "sysmgr -b applycfg 1"
                                                           << QList<Touched>{Touched::installation(1)} << true;
    QTest::newRow("upgradecfg: its partition") << "sysmgr -b upgradecfg 1" << QList<Touched>{Touched::partition(1)} << true;
    QTest::newRow("a backup reads the system") << "sysmgr -b backup 1" << QList<Touched>{Touched::installation(1)}
                                               << false;
    QTest::newRow("restore: its backup file")
        << "sysmgr -b restore 3 velkor-040201h00.202612101200.amd64-2-202612141805.tbz"
        << QList<Touched>{Touched::backupFile("/data/backup/velkor-040201h00.202612101200.amd64-2-202612141805.tbz")}
        << true;
    QTest::newRow("restore: its conflict data") << "sysmgr -b restore 3 x.tbz" << QList<Touched>{Touched::restoreData()}
                                                << true;
    QTest::newRow("resolution: the conflict data") << "sysmgr -b resolve" << QList<Touched>{Touched::restoreData()}
                                                   << true;
    QTest::newRow("removal inside the conflict data") << "rm -rf /data/restore/conflicts"
                                                      << QList<Touched>{Touched::restoreData()} << true;
    QTest::newRow("image removal") << "rm /data/dist/velkor-" + image + ".tbz" << QList<Touched>{Touched::image(image)}
                                   << true;
    QTest::newRow("older images' removal") << "sysmgr -b delimg " + image << QList<Touched>{Touched::image(image)}
                                           << true;
    QTest::newRow("Set Default") << "bootmgr -d 1" << QList<Touched>{Touched::partition(1)} << true;
    QTest::newRow("title") << "bootmgr -1 Velkor" << QList<Touched>{Touched::bootManager()} << true;
    QTest::newRow("boot manager's listing") << "bootmgr" << QList<Touched>{Touched::bootManager(), Touched::appliance()}
                                            << false;
    QTest::newRow("component: its start") << "uvo start ftp" << QList<Touched>{Touched::component("fw2", "ftp")} << true;
    QTest::newRow("component: another's") << "uvo start smtp" << QList<Touched>{Touched::component("fw2", "ftp")}
                                          << false;
    QTest::newRow("component: all of them") << "uvo restart" << QList<Touched>{Touched::component(QString(), "ftp")}
                                            << true;
    QTest::newRow("component: its status") << "uvo status ftp" << QList<Touched>{Touched::component(QString(), "ftp")}
                                           << false;
    QTest::newRow("key generation: the path spelt otherwise")
        << "openssl req -new -x509 -nodes -keyout /usr/local/velkor/conf/./gw.key -out /usr/local/velkor/conf/gw.crt"
        << QList<Touched>{Touched::file("/usr/local/velkor/conf//gw.key")} << true;
    QTest::newRow("key generation: another file")
        << "openssl req -new -x509 -nodes -keyout /usr/local/velkor/conf/gw.key -out /usr/local/velkor/conf/gw.crt"
        << QList<Touched>{Touched::file("/usr/local/velkor/conf/vpn.key")} << false;
    QTest::newRow("a reader of the file") << "tail -F /usr/local/velkor/conf/gw.key"
                                          << QList<Touched>{Touched::file("/usr/local/velkor/conf/gw.key")} << false;
    QTest::newRow("certificate authority") << "/bin/sh /usr/local/bin/mkcert.sh -g /usr/local/velkor/ca -F ca.crt"
                                           << QList<Touched>{Touched::file("/usr/local/velkor/ca/")} << true;
    QTest::newRow("configuration: the lock") << "cml -l -f /usr/local/velkor/conf/velkor.cml"
                                             << QList<Touched>{Touched::configuration()} << true;
    QTest::newRow("configuration: a check reads") << "cml -c -f /usr/local/velkor/conf/velkor.cml"
                                                  << QList<Touched>{Touched::configuration()} << false;
    QTest::newRow("configuration: its generation") << "cml -f /usr/local/velkor/conf/velkor.cml -gk"
                                                   << QList<Touched>{Touched::configuration()} << true;
    QTest::newRow("configuration: its apply") << "uvo apply" << QList<Touched>{Touched::configuration()} << true;
    QTest::newRow("configuration: a check-in of its file by another tool")
        << "/bin/bash /usr/local/velkor/bin/zevci /usr/local/velkor/conf/velkor.cml"
        << QList<Touched>{Touched::configuration()} << true;
    QTest::newRow("configuration: its file replaced") << "mv /usr/local/velkor/conf/.velkor.cml.up /usr/local/velkor/conf/velkor.cml"
                                                      << QList<Touched>{Touched::configuration()} << true;
    QTest::newRow("configuration: another file's check-in") << "zevci /usr/local/velkor/conf/velkor.cml.old"
                                                            << QList<Touched>{Touched::configuration()} << false;
    QTest::newRow("a shared file's check-in") << "zevci /usr/local/velkor/conf/gw.key"
                                              << QList<Touched>{Touched::file("/usr/local/velkor/conf/gw.key")} << true;
    QTest::newRow("cluster role") << "uvo cluster take" << QList<Touched>{Touched::clusterRole("fw2")} << true;
    QTest::newRow("anti-virus bases") << "uvo kavhttpd-update-bases" << QList<Touched>{Touched::antiVirusBases("fw2")}
                                      << true;
    QTest::newRow("a killed process") << "uvo kill squid=812 930" << QList<Touched>{Touched::process("fw2", 930)} << true;
    QTest::newRow("the parent named") << "uvo kill -9 squid=812 930" << QList<Touched>{Touched::process("fw2", 812)}
                                      << false;
    QTest::newRow("the parent") << "uvo kill squid=812" << QList<Touched>{Touched::process("fw2", 812)} << true;
    QTest::newRow("another process") << "uvo kill squid=812 931" << QList<Touched>{Touched::process("fw2", 930)} << false;
    QTest::newRow("a reboot meets everything") << "reboot" << QList<Touched>{Touched::user("keygen")} << true;
}

void TestDoorLooks::processLinesMeetTheirThings()
{
    QFETCH(QString, line);
    QFETCH(QList<Touched>, touched);
    QFETCH(bool, meets);
    const QString words = LostCommand::processWords(line);
    const QString found = ChangingCommand::runningOn({words}, touched);
    QCOMPARE(!found.isEmpty(), meets);
    if (meets)
        QCOMPARE(found, words);
}

// One thing however its path is spelt; a relative name is taken inside its directory.
void TestDoorLooks::aFileIsItsNormalForm()
{
    const Touched key = Touched::file("/usr/local/velkor/conf/gw.key");
    for (const Touched &other :
         {Touched::file("/usr/local/velkor/conf/./gw.key"), Touched::file("/usr/local/velkor//conf/gw.key/"),
          Touched::file("/usr/local/velkor/ca/../conf/gw.key"), Touched::file("gw.key", "/usr/local/velkor/conf"),
          Touched::file("./gw.key", "/usr/local/velkor/conf/")}) {
        QCOMPARE(other.key, key.key);
        QVERIFY(other.meets(key));
    }
    QVERIFY(!Touched::file("/usr/local/velkor/conf/gw.key.old").meets(key));
    QCOMPARE(Touched::file("/usr/local/velkor/conf/./gw.key").words, key.words);
}

QTEST_MAIN(TestDoorLooks)
#include "test_doorlooks.moc"
