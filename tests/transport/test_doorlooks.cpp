// How the door reads the appliance's process list: a process line, as ps shows it (a script
// under its interpreter, a session's shell, paths spelt any way), meets the things a command
// on it works on, and no other: a listing never, another partition's command never.
#include "gui/admin/tiruvosystem.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/admin/capabilities.h"

#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(Touched)

class TestDoorLooks : public QObject
{
    Q_OBJECT

private slots:
    void processLinesMeetTheirThings_data();
    void processLinesMeetTheirThings();
    void aFileIsItsNormalForm();
    void everyPanelCommandMeetsThoseOnItsThings();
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
    QTest::newRow("resolution: every partition's system")
        << "sysmgr -b resolve" << QList<Touched>{Touched::installation(2)} << true;
    QTest::newRow("resolution: the partition") << "sysmgr -b resolve" << QList<Touched>{Touched::partition(3)} << true;
    QTest::newRow("resolution: no backup file") << "sysmgr -b resolve" << QList<Touched>{Touched::backups(3)} << false;
    QTest::newRow("reboot: the restore data's removal") << "rm -rf /data/restore" << QList<Touched>{Touched::appliance()}
                                                        << true;
    QTest::newRow("reboot: a copy coming in") << "scp -t /data/dist/x.tbz" << QList<Touched>{Touched::appliance()}
                                              << true;
    QTest::newRow("reboot: the mounts' listing") << "mount" << QList<Touched>{Touched::appliance()} << false;
    QTest::newRow("a group change writes the file") << "chgrp wheel /usr/local/velkor/conf/gw.key"
                                                   << QList<Touched>{Touched::file("/usr/local/velkor/conf/gw.key")}
                                                   << true;
    QTest::newRow("certificate authority: its key named inside it")
        << "/bin/sh /usr/local/bin/mkcert.sh -g /usr/local/velkor/ca -F ca.crt -K ca.key -r"
        << QList<Touched>{Touched::file("/usr/local/velkor/ca/ca.key")} << true;
    QTest::newRow("certificate authority: another directory's key")
        << "mkcert.sh -g /usr/local/velkor/ca2 -F ca.crt -K ca.key"
        << QList<Touched>{Touched::file("/usr/local/velkor/ca/ca.key")} << false;
    QTest::newRow("the rules' download leaves the blocklist")
        << "uvo af download ids-agent-rules" << QList<Touched>{Touched::packetFilter("blocklist")} << false;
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

namespace {

// What a window sends: the command line and what its door was told it works on.
struct Sent
{
    QString command;
    QList<Touched> touched;
};

bool meetsAny(const QList<Touched> &a, const QList<Touched> &b)
{
    for (const Touched &x : a)
        for (const Touched &y : b)
            if (x.meets(y))
                return true;
    return false;
}

// An appliance's tree as its poll builds it: every kind of component, one with tags, the
// cluster daemon among the system's.
std::unique_ptr<TIRUVOSystem> polledSystem()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    auto system = std::make_unique<TIRUVOSystem>(nullptr, nullptr, QString());
    SSHTaskEnBlock *task = system->blockPollTask;
    const QList<QStringList> outputs{{"fw1.velkor.test"},
                                     {"fw1"},
                                     {"10 sshd sshd system - base OK", "11 doderoz doderoz system - - OK",
                                      "12 kav kavhttpd system - - OK", "13 ids ips system - - OK",
                                      "14 kern sysctl system - - OK", "15 ids-agent ids-agent system - - OK",
                                      "20 em0 interface networking em0 - OK", "21 rt routing networking - - OK",
                                      "22 pfc pf-control networking - - OK", "50 http http-proxy proxy - web:dmz OK",
                                      "51 smtp smtp-proxy proxy - mail OK", "52 ftp ftp-proxy proxy - - OK"},
                                     {},
                                     {},
                                     {"Status: Enabled for 0 days 01:02:03           Debug: Urgent"},
                                     {},
                                     {"040201h00"},
                                     {" 1:23PM  up 3 days,  2:01, 1 user, load averages: 0.10, 0.08, 0.05"},
                                     {"2026-12-15T22:00:00"}};
    task->results.clear();
    task->textBuffer.clear();
    task->outputOffsets = {0};
    for (const QStringList &lines : outputs) {
        task->textBuffer += lines;
        task->outputOffsets.append(int(task->textBuffer.size()));
        task->results.append(0);
    }
    system->refreshTaskOutputNew({}, 0);
    return system;
}

// Every changing command the component panel builds on the tree: each item's actions, with
// and without the prompt flag, the tag selector's form, the blocklist's typed address.
QList<Sent> panelCommands(TIRUVOSystem *system)
{
    // The panel's buttons by the item's kind.
    auto actionsOf = [](TIRUVOBase *item) {
        QStringList actions{"start", "stop", "reload", "restart"};
        if (item->type == "proxy" || item->program == "pf-control" || item->program == "doderoz")
            actions << "kill" << "kill -USR1" << "kill -USR2";
        if (item->program == "doderoz")
            actions << "take" << "drop";
        if (item->program == "ids-agent")
            actions << "ids-agent-update-rules";
        if (item->program == "pf-control")
            actions << "af-blacklist-add" << "af-blacklist-del" << "af-blacklist-flush";
        if (item->program == "kavhttpd")
            actions << "kavhttpd-update-bases" << "kavhttpd-test-av";
        return actions;
    };
    QList<TIRUVOBase *> items;
    QList<TreeItemBase *> below{system};
    while (!below.isEmpty()) {
        TreeItemBase *at = below.takeFirst();
        if (auto *item = dynamic_cast<TIRUVOBase *>(at))
            items << item;
        for (int i = 0; i < at->childCount(); ++i)
            below << at->child(i);
    }
    QList<Sent> sent;
    QStringList seen;
    for (TIRUVOBase *item : items)
        for (const QString &action : actionsOf(item))
            for (bool prompt : {false, true})
                for (const QString &tag : {QString(), QStringLiteral("web")}) {
                    if (!tag.isNull() && item != system)
                        continue;
                    ControlCommand c = ApplControllerWidget::commandFor(item, action, action, tag, prompt);
                    if (c.asksAddress)
                        c.command = ApplControllerWidget::blocklistCommand(action, "192.0.2.7");
                    const QList<Touched> touched = ApplControllerWidget::touchedBy(item, action, c.touches, tag);
                    if (touched.isEmpty() || seen.contains(c.command))
                        continue;
                    seen << c.command;
                    sent << Sent{c.command, touched};
                }
    return sent;
}

} // namespace

// Each look of what a panel command works on meets another client's command exactly where
// the client's own doors say the two work on the same thing: the group, tag, prompt and
// signal forms included, the cluster daemon's beside the master role's.
void TestDoorLooks::everyPanelCommandMeetsThoseOnItsThings()
{
    const std::unique_ptr<TIRUVOSystem> system = polledSystem();
    QVERIFY(system->components.contains("ftp") && system->components.contains("doderoz"));
    const QList<Sent> sent = panelCommands(system.get());
    QVERIFY(sent.size() > 40);
    for (const char *form : {"uvo restart -a proxy", "uvo restart -y -a proxy", "uvo start ftp", "uvo restart -t web",
                             "uvo restart -y", "uvo cluster take", "uvo restart doderoz", "uvo kill -USR1 http"})
        QVERIFY2(std::any_of(sent.begin(), sent.end(), [&](const Sent &s) { return s.command == form; }), form);
    QStringList wrong;
    for (const Sent &mine : sent)
        for (const Sent &theirs : sent) {
            const bool same = meetsAny(mine.touched, theirs.touched);
            const bool seen = !ChangingCommand::runningOn({LostCommand::processWords(theirs.command)}, mine.touched)
                                   .isEmpty();
            if (same != seen)
                wrong << QStringLiteral("%1 beside another client's %2: %3").arg(mine.command, theirs.command,
                                                                               seen ? "met" : "missed");
        }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

QTEST_MAIN(TestDoorLooks)
#include "test_doorlooks.moc"
