// How the door reads the appliance's process list: a process line, as ps shows it (a script
// under its interpreter, a session's shell, paths spelt any way), meets the things a command
// on it works on, and no other: a listing never, another partition's command never.
#include "gui/admin/detailpages.h"
#include "gui/admin/kavbases.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvoapplication.h"
#include "gui/admin/tiruvoroot.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/editor/commitprocedure.h"
#include "gui/editor/sharedfiles.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/monitor/statbrowser.h"
#include "gui/shell/wizardinitfw.h"
#include "gui/status/componentlooks.h"
#include "gui/status/lsnatlistwidget.h"
#include "gui/status/monitorlistwidget.h"
#include "gui/status/postqueuewidget.h"
#include "gui/status/pslistwidget.h"
#include "gui/status/statustables.h"
#include "gui/sysmgmt/synchronizecomponentsdialog.h"
#include "gui/sysmgmt/systemmanager.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "gui/sysmgmt/systemupgradewizard.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/configlock.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/wizards/certswizard.h"
#include "gui/wizards/certwizard.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/admin/capabilities.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

// Checks that what a command is declared to work on agrees with what its process line shows to
// another client. A Touched names a thing and carries looks, which ChangingCommand::runningOn
// tries on process lines. The first tests use lines and paths written by hand; the later ones fill
// a component tree from a made-up poll, let the windows' builders make their forms on it, and
// compare the resulting Sent records pair by pair. A scan of the sources ties the list of builders
// to the code, and a last test looks at how commands read files. The capability registry is shared
// by the whole process, so the order of setting and clearing it matters.
Q_DECLARE_METATYPE(Touched)

class TestDoorLooks : public QObject
{
    Q_OBJECT

private slots:
    void processLinesMeetTheirThings_data();
    void processLinesMeetTheirThings();
    void aFileIsItsNormalForm();
    void everyPanelCommandMeetsThoseOnItsThings();
    void everyWindowsCommandMeetsThoseOnItsThings();
    void anUndeclaredWriteFails();
    void everyDoorTakesAListedBuildersForm();
    void noWindowReadsAFilePlainly();
};

void TestDoorLooks::processLinesMeetTheirThings_data()
{
    QTest::addColumn<QString>("line");
    // The list travels through the table as a QVariant, which is why Touched is declared as a
    // metatype above.
    QTest::addColumn<QList<Touched>>("touched");
    QTest::addColumn<bool>("meets");
    const QString image = QStringLiteral("040201h00.202612101200.amd64");
    // Put before a command, this gives the line ps shows for a script: the interpreter, then the
    // script's full path. Rows with and without it show that both spellings are recognised.
    const QString script = QStringLiteral("/bin/bash /usr/local/sbin/");
    QTest::newRow("backup: its partition") << script + "sysmgr -b backup 2" << QList<Touched>{Touched::partition(2)} << true;
    // A list meets a line as soon as one of its entries does, so a false row with several entries
    // shows that none of them matched.
    QTest::newRow("backup: another partition") << script + "sysmgr -b backup 2"
                                               << QList<Touched>{Touched::partition(3), Touched::backups(3)} << false;
    QTest::newRow("backup: the backups of its partition") << "sysmgr -b backup 1" << QList<Touched>{Touched::backups(1)}
                                                          << true;
    // The number between the architecture and the last time stamp is the backup's partition.
    // "backup 2" therefore meets the file with "amd64-2-" here, and must pass by the one with
    // "amd64-1-" in the next row.
    QTest::newRow("backup: its partition's file")
        << "sysmgr -b backup 2"
        << QList<Touched>{Touched::backupFile("/data/backup/velkor-040201h00.202612010930.amd64-2-202612191200.tbz")}
        << true;
    QTest::newRow("backup: another partition's file")
        << "sysmgr -b backup 2"
        << QList<Touched>{Touched::backupFile("/data/backup/velkor-040201h00.202612010930.amd64-1-202612191200.tbz")}
        << false;
    QTest::newRow("backup: the whole system") << "sysmgr -b backup 2" << QList<Touched>{Touched::appliance()} << true;
    // "backups" begins with "backup", so a match on the beginning of the word would take this
    // listing for a running backup. The appliance stands in the list too: a mere listing must not
    // hold up work on the whole system either.
    QTest::newRow("listing of backups") << script + "sysmgr -b backups"
                                        << QList<Touched>{Touched::partition(1), Touched::backups(1), Touched::appliance()}
                                        << false;
    QTest::newRow("listing of images") << "sysmgr -b images"
                                       << QList<Touched>{Touched::images(), Touched::image(image), Touched::appliance()}
                                       << false;
    // A shell started with -c repeats the whole command among its own arguments. The command has a
    // process line of its own, so the shell's must not count as well.
    QTest::newRow("session's shell line") << "bash -c sysmgr -b backup 2" << QList<Touched>{Touched::partition(2)}
                                          << false;
    // The partition is the value after -n and the image the last word. An installation writes the
    // partition and the system on it, so both names have to find it.
    QTest::newRow("installation: its partition") << "sysmgr -b install -n 1 " + image
                                                 << QList<Touched>{Touched::partition(1), Touched::installation(1)} << true;
    QTest::newRow("installation: another partition") << "sysmgr -b install -n 1 " + image
                                                     << QList<Touched>{Touched::partition(3)} << false;
    // The installation does not change its image, but whoever works on that image, for instance to
    // remove it, still has to find the installation that is using it.
    QTest::newRow("installation: its image") << "sysmgr -b install -n 3 " + image << QList<Touched>{Touched::image(image)}
                                             << true;
    QTest::newRow("installation: another image")
        << "sysmgr -b install -n 3 " + image << QList<Touched>{Touched::image("040100h00.202611201015.amd64")} << false;
    QTest::newRow("applycfg: the system of its partition") << "sysmgr -b applycfg 1"
                                                           << QList<Touched>{Touched::installation(1)} << true;
    QTest::newRow("upgradecfg: its partition") << "sysmgr -b upgradecfg 1" << QList<Touched>{Touched::partition(1)} << true;
    // Here the two names for a partition differ. partition(1) finds a running "backup 1", as the
    // first rows show for partition 2, while installation(1) does not, because a backup leaves the
    // system as it is. Which name a form declares thus decides whether a backup counts against it.
    QTest::newRow("a backup reads the system") << "sysmgr -b backup 1" << QList<Touched>{Touched::installation(1)}
                                               << false;
    // The command gives the bare file name and the declared thing a full path under /data/backup,
    // so the look must bring the two together.
    QTest::newRow("restore: its backup file")
        << "sysmgr -b restore 3 velkor-040201h00.202612101200.amd64-2-202612141805.tbz"
        << QList<Touched>{Touched::backupFile("/data/backup/velkor-040201h00.202612101200.amd64-2-202612141805.tbz")}
        << true;
    QTest::newRow("restore: its conflict data") << "sysmgr -b restore 3 x.tbz" << QList<Touched>{Touched::restoreData()}
                                                << true;
    QTest::newRow("resolution: the conflict data") << "sysmgr -b resolve" << QList<Touched>{Touched::restoreData()}
                                                   << true;
    // The path lies below the restore directory and is not that directory itself; a removal of a
    // part touches the whole.
    QTest::newRow("removal inside the conflict data") << "rm -rf /data/restore/conflicts"
                                                      << QList<Touched>{Touched::restoreData()} << true;
    QTest::newRow("image removal") << "rm /data/dist/velkor-" + image + ".tbz" << QList<Touched>{Touched::image(image)}
                                   << true;
    // delimg names the image to keep and removes those older than it. With 040300h00 kept, the
    // image 040201h00 is older and is met. The two later rows give the counterparts: the image
    // named itself stays, and with 040100h00 named, 040201h00 is the newer one and stays too.
    QTest::newRow("older images' removal") << "sysmgr -b delimg 040300h00.202612101200.amd64"
                                           << QList<Touched>{Touched::image(image)} << true;
    QTest::newRow("Set Default") << "bootmgr -d 1" << QList<Touched>{Touched::installation(1)} << true;
    // The reverse of the backup's row: bootmgr -d is found through installation(1) but not through
    // partition(1), so a form that works on the partition alone does not see it.
    QTest::newRow("Set Default: a backup only reads the partition") << "bootmgr -d 1"
                                                                    << QList<Touched>{Touched::partition(1)} << false;
    QTest::newRow("older images' removal: the image it keeps") << "sysmgr -b delimg " + image
                                                               << QList<Touched>{Touched::image(image)} << false;
    QTest::newRow("older images' removal: an earlier image's") << "sysmgr -b delimg 040100h00.202611201015.amd64"
                                                               << QList<Touched>{Touched::image(image)} << false;
    QTest::newRow("title") << "bootmgr -1 Velkor" << QList<Touched>{Touched::bootManager()} << true;
    QTest::newRow("boot manager's listing") << "bootmgr" << QList<Touched>{Touched::bootManager(), Touched::appliance()}
                                            << false;
    QTest::newRow("component: its start") << "uvo start ftp" << QList<Touched>{Touched::component("fw2", "ftp")} << true;
    QTest::newRow("component: another's") << "uvo start smtp" << QList<Touched>{Touched::component("fw2", "ftp")}
                                          << false;
    // A command without a component name works on all of them, so it must meet a component that
    // its line does not mention.
    QTest::newRow("component: all of them") << "uvo restart" << QList<Touched>{Touched::component(QString(), "ftp")}
                                            << true;
    QTest::newRow("component: its status") << "uvo status ftp" << QList<Touched>{Touched::component(QString(), "ftp")}
                                           << false;
    // Neither side is in normal form: the line has "/./" and the declared file "//". Both come
    // down to conf/gw.key before they are compared.
    QTest::newRow("key generation: the path spelt otherwise")
        << "openssl req -new -x509 -nodes -keyout /usr/local/velkor/conf/./gw.key -out /usr/local/velkor/conf/gw.crt"
        << QList<Touched>{Touched::file("/usr/local/velkor/conf//gw.key")} << true;
    QTest::newRow("key generation: another file")
        << "openssl req -new -x509 -nodes -keyout /usr/local/velkor/conf/gw.key -out /usr/local/velkor/conf/gw.crt"
        << QList<Touched>{Touched::file("/usr/local/velkor/conf/vpn.key")} << false;
    // The path is the same as in the declared file, but tail only reads it. The look must
    // therefore weigh the program as well as the path.
    QTest::newRow("a reader of the file") << "tail -F /usr/local/velkor/conf/gw.key"
                                          << QList<Touched>{Touched::file("/usr/local/velkor/conf/gw.key")} << false;
    QTest::newRow("certificate authority") << "/bin/sh /usr/local/bin/mkcert.sh -g /usr/local/velkor/ca -F ca.crt"
                                           << QList<Touched>{Touched::file("/usr/local/velkor/ca/")} << true;
    // The same program on the same file can read or write, and its options decide: -l takes the
    // lock and -gk generates, so both are met, while -c in the row between is a check and is not.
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
    // The configuration is the target of this mv, not its source. A look that tried just the first
    // path would miss the replacement.
    QTest::newRow("configuration: its file replaced") << "mv /usr/local/velkor/conf/.velkor.cml.up /usr/local/velkor/conf/velkor.cml"
                                                      << QList<Touched>{Touched::configuration()} << true;
    // The line contains the configuration's full path as the beginning of a longer name, so paths
    // have to be compared whole.
    QTest::newRow("configuration: another file's check-in") << "zevci /usr/local/velkor/conf/velkor.cml.old"
                                                            << QList<Touched>{Touched::configuration()} << false;
    QTest::newRow("a shared file's check-in") << "zevci /usr/local/velkor/conf/gw.key"
                                              << QList<Touched>{Touched::file("/usr/local/velkor/conf/gw.key")} << true;
    QTest::newRow("cluster role") << "uvo cluster take" << QList<Touched>{Touched::clusterRole("fw2")} << true;
    QTest::newRow("anti-virus bases") << "uvo kavhttpd-update-bases" << QList<Touched>{Touched::antiVirusBases("fw2")}
                                      << true;
    // The word with "=" names the parent, and the numbers after it are the processes that get the
    // signal. In "squid=812 930" that is 930, so a look for 812 finds nothing in the next row. If
    // no number follows, as in "squid=812", the parent itself is the target.
    QTest::newRow("a killed process") << "uvo kill squid=812 930" << QList<Touched>{Touched::process("fw2", 930)} << true;
    QTest::newRow("the parent named") << "uvo kill -9 squid=812 930" << QList<Touched>{Touched::process("fw2", 812)}
                                      << false;
    QTest::newRow("the parent") << "uvo kill squid=812" << QList<Touched>{Touched::process("fw2", 812)} << true;
    QTest::newRow("another process") << "uvo kill squid=812 931" << QList<Touched>{Touched::process("fw2", 930)} << false;
    // The thing declared here has nothing to do with the reboot; that command meets whatever
    // another client works on.
    QTest::newRow("a reboot meets everything") << "reboot" << QList<Touched>{Touched::user("keygen")} << true;
    // The line of a resolution names no partition. As long as none is known, it has to count for
    // each of them, so partition 2 here and partition 3 below are both met.
    QTest::newRow("resolution: every partition's system")
        << "sysmgr -b resolve" << QList<Touched>{Touched::installation(2)} << true;
    QTest::newRow("resolution: the partition") << "sysmgr -b resolve" << QList<Touched>{Touched::partition(3)} << true;
    // The bracketed part is not typed by a window; it is added to the process line once the
    // partition has been learnt from the appliance. With "(/3)" the resolution meets partition 3,
    // and with "(/2)" in the next row it no longer does.
    QTest::newRow("resolution: into the partition, as its file names it")
        << "sysmgr -b resolve (/3)" << QList<Touched>{Touched::partition(3), Touched::installation(3)} << true;
    QTest::newRow("resolution: into another partition")
        << "sysmgr -b resolve (/2)" << QList<Touched>{Touched::partition(3), Touched::installation(3)} << false;
    QTest::newRow("resolution: no backup file") << "sysmgr -b resolve" << QList<Touched>{Touched::backups(3)} << false;
    QTest::newRow("reboot: the restore data's removal") << "rm -rf /data/restore" << QList<Touched>{Touched::appliance()}
                                                        << true;
    // scp -t is the receiving end of a copy, so this line means that a file is being written on
    // the appliance.
    QTest::newRow("reboot: a copy coming in") << "scp -t /data/dist/x.tbz" << QList<Touched>{Touched::appliance()}
                                              << true;
    QTest::newRow("reboot: the mounts' listing") << "mount" << QList<Touched>{Touched::appliance()} << false;
    QTest::newRow("a group change writes the file") << "chgrp wheel /usr/local/velkor/conf/gw.key"
                                                   << QList<Touched>{Touched::file("/usr/local/velkor/conf/gw.key")}
                                                   << true;
    // The key is given as a bare name, which counts from the directory after -g:
    // /usr/local/velkor/ca and ca.key make the declared path.
    QTest::newRow("certificate authority: its key named inside it")
        << "/bin/sh /usr/local/bin/mkcert.sh -g /usr/local/velkor/ca -F ca.crt -K ca.key -r"
        << QList<Touched>{Touched::file("/usr/local/velkor/ca/ca.key")} << true;
    // The same key name in a directory whose name merely begins alike: "ca2" must not pass for
    // "ca".
    QTest::newRow("certificate authority: another directory's key")
        << "mkcert.sh -g /usr/local/velkor/ca2 -F ca.crt -K ca.key"
        << QList<Touched>{Touched::file("/usr/local/velkor/ca/ca.key")} << false;
    // These lines share no path or program with one another, yet each is a change that a reboot
    // would cut off. The line doubles as the end of the row's name, so a failure shows which one
    // it was.
    for (const char *line : {"postqueue -c /usr/local/velkor/etc/postfix.mail1 -i 4B7C81A2F3",
                             "uvo af download ids-agent-rules", "service kavhttpd onetest", "kill 1070"})
        QTest::newRow(qPrintable(QString("reboot: ") + line)) << QString(line) << QList<Touched>{Touched::appliance()} << true;
    QTest::newRow("the rules' download leaves the blocklist")
        << "uvo af download ids-agent-rules" << QList<Touched>{Touched::packetFilter("blocklist")} << false;
}

void TestDoorLooks::processLinesMeetTheirThings()
{
    QFETCH(QString, line);
    QFETCH(QList<Touched>, touched);
    QFETCH(bool, meets);
    // The raw line is first brought to the form that the looks are written for. The same words are
    // then expected back, so they are kept for the comparison below.
    const QString words = LostCommand::processWords(line);
    const QString found = ChangingCommand::runningOn({words}, touched);
    // runningOn returns the line it found, or an empty string when nothing met; emptiness is thus
    // the yes or no that the row's flag is checked against.
    QCOMPARE(!found.isEmpty(), meets);
    if (meets)
        QCOMPARE(found, words);
}

// One thing however its path is spelt; a relative name is taken inside its directory.
void TestDoorLooks::aFileIsItsNormalForm()
{
    // The reference is already in normal form. The five spellings below reach it from a "." step,
    // from doubled and trailing slashes, from a ".." step, and from relative names taken in a
    // directory with and without a slash at its end.
    const Touched key = Touched::file("/usr/local/velkor/conf/gw.key");
    for (const Touched &other :
         {Touched::file("/usr/local/velkor/conf/./gw.key"), Touched::file("/usr/local/velkor//conf/gw.key/"),
          Touched::file("/usr/local/velkor/ca/../conf/gw.key"), Touched::file("gw.key", "/usr/local/velkor/conf"),
          Touched::file("./gw.key", "/usr/local/velkor/conf/")}) {
        // Equal keys are more than meets() asks for, and they matter by themselves: thingsOf
        // compares keys to tell things apart.
        QCOMPARE(other.key, key.key);
        QVERIFY(other.meets(key));
    }
    // The longer name begins with the whole path of the key, so this fails if paths are compared
    // by their beginning.
    QVERIFY(!Touched::file("/usr/local/velkor/conf/gw.key.old").meets(key));
    QCOMPARE(Touched::file("/usr/local/velkor/conf/./gw.key").words, key.words);
}

namespace {

// What a window sends: the command line and what its door was told it works on.
struct Sent
{
    QString command;
    QList<Touched> touched;
    // The builder's name as written in the sources. It is compared with listedBuilders, appears in
    // the failure messages, and lets wrongLooks treat one builder's commands specially.
    QString builder;
    // What the look adds to its line from the appliance: the partition a resolution's file names.
    QString learnt;
};

// True as soon as one thing of a meets one of b; an empty list on either side gives false. The
// question is put in one direction, from a to b, but the tables below run through both orders of a
// pair.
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
    // Set before the system is made, to suit the tag and status columns in the lines below. They
    // stay set when this function returns; windowForms clears them later.
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    auto system = std::make_unique<TIRUVOSystem>(nullptr, nullptr, QString());
    // No appliance is asked: what a finished poll would have left behind is written straight into
    // its task.
    SSHTaskEnBlock *task = system->blockPollTask;
    // Each inner list is one command's output, in the poll's order; an empty one still takes its
    // place, or the outputs after it would be read as those of the wrong command. Later tests
    // depend on the names and numbers here: 1060 and 1061 belong to http and 1070 to smtp, while
    // ftp is configured without a process.
    const QList<QStringList> outputs{{"fw1.velkor.test"},
                                     {"SYSTEM_NAME=fw1"},
                                     {"10 sshd sshd system - base OK", "11 doderoz doderoz system - - OK",
                                      "12 kav kavhttpd system - - OK", "13 ids ips system - - OK",
                                      "14 kern sysctl system - - OK", "15 ids-agent ids-agent system - - OK",
                                      "20 em0 interface networking em0 - OK", "21 rt routing networking - - OK",
                                      "22 pfc pf-control networking - - OK", "50 http http-proxy proxy - web:dmz OK",
                                      "51 smtp smtp-proxy proxy - mail OK", "52 ftp ftp-proxy proxy - - OK"},
                                     {"  1060     1 Ss  0:01.01 http: parent: ready (http-proxy)",
                                      "  1061  1060 S   0:00.01 http: child: ready (http-proxy)",
                                      "  1070     1 Ss  0:01.02 smtp: parent: ready (smtp-proxy)"},
                                     {},
                                     {"Status: Enabled for 0 days 01:02:03           Debug: Urgent"},
                                     {},
                                     {"040201h00"},
                                     {" 1:23PM  up 3 days,  2:01, 1 user, load averages: 0.10, 0.08, 0.05"},
                                     {"2026-12-15T22:00:00"}};
    task->results.clear();
    task->textBuffer.clear();
    // The offsets mark the borders of the outputs in one common buffer: an output starts at its
    // own entry and ends at the next, so there is one entry more than outputs. The first three
    // lists have 1, 1 and 12 lines, which gives 0, 1, 2, 14.
    task->outputOffsets = {0};
    for (const QStringList &lines : outputs) {
        task->textBuffer += lines;
        task->outputOffsets.append(int(task->textBuffer.size()));
        task->results.append(0);
    }
    // Reads the task's buffer, offsets and results, so it has to come after the loop has filled
    // them.
    system->refreshTaskOutputNew({}, 0);
    return system;
}

// Every changing command the component panel builds on the tree: each item's actions, with
// and without the prompt flag, the tag selector's form, the blocklist's typed address.
QList<Sent> panelCommands(TIRUVOSystem *system)
{
    // The panel's buttons by the item's kind.
    auto actionsOf = [](TIRUVOBase *item) {
        // These four exist for every item; the conditions below add to them by type or program.
        // The doderoz item, for example, gets three signal forms and then take and drop, nine
        // actions in all.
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
    // Walks the tree level by level, starting with the system itself. A node that is not a
    // TIRUVOBase is not collected, but its children are still queued, so nothing below it is lost.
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
                    // A null tag stands for no tag. The tag form belongs to the whole system, so
                    // "web" is tried there and skipped for the single items.
                    if (!tag.isNull() && item != system)
                        continue;
                    ControlCommand c = ApplControllerWidget::commandFor(item, action, action, tag, prompt);
                    // Blocklist commands need an address that a user would type. The finished
                    // command replaces the template before formFor reads it, so the form carries
                    // the address.
                    if (c.asksAddress)
                        c.command = ApplControllerWidget::blocklistCommand(action, "192.0.2.7");
                    const ChangeForm form = ApplControllerWidget::formFor(item, c, action, tag);
                    // A form that touches nothing has nothing to compare. A command already seen
                    // is skipped as well, since trying each action with and without the prompt
                    // flag can give the same line twice.
                    if (form.touched.isEmpty() || seen.contains(c.command))
                        continue;
                    seen << c.command;
                    sent << Sent{form.command(), form.touched, "ApplControllerWidget::formFor", {}};
                }
    return sent;
}


// Every changing command the other windows build, through their own builders, on the same
// appliance: the status tables' rows, the synchronisation, the system manager, the upgrade
// run and its post-installation, the resolution, the commit, the lock, uploads, check-ins and
// rights, the bases, the certificates, Generate key, the first connection's clean-up.
QList<Sent> windowForms(TIRUVOSystem *system)
{
    QList<Sent> sent;
    // The name is passed as text beside the call and must be spelt as in the sources, or the
    // checks against listedBuilders would report it.
    auto add = [&](const char *builder, const ChangeForm &form) {
        sent << Sent{form.command(), form.touched, QString::fromLatin1(builder), {}};
    };
    // value() gives a null pointer for an unknown name, so the forms below need a tree in which
    // http and smtp were parsed. everyWindowsCommandMeetsThoseOnItsThings checks that before it
    // comes here.
    TIRUVOApplication *http = system->components.value("http");
    TIRUVOApplication *smtp = system->components.value("smtp");
    // The process list's kills of a parent, a child and all the children, and a session's.
    for (bool nine : {false, true}) {
        add("PSListWidget::killForm", PSListWidget::killForm(system, "http", "1060", QString(), nine));
        add("PSListWidget::killForm", PSListWidget::killForm(system, "http", "1060", "1061", nine));
        // 1062 appears in none of the polled process lines, unlike 1060 and 1061: the process is
        // known through the session and not through the tree.
        add("MonitorListWidget::killForm", MonitorListWidget::killForm(http, "http", "1062", nine));
    }
    add("PSListWidget::killForm", PSListWidget::killForm(system, "http", "1060", "*", false));
    add("PSListWidget::killForm", PSListWidget::killForm(system, "smtp", "1070", QString(), false));
    add("OOBTable::cleanForm", OOBTable::cleanForm(system, "http"));
    add("LSStateWidget::removalForm", LSStateWidget::removalForm(system, "tcp", "10.0.0.1:80", "192.0.2.9:5000"));
    for (const char *verb : {"take", "drop"})
        for (const char *id : {"", "2"})
            add("ClusterStatus::roleForm", ClusterStatus::roleForm(http, verb, id));
    add("LSNatListWidget::rmnatForm", LSNatListWidget::rmnatForm(system, QString()));
    add("LSNatListWidget::rmnatForm", LSNatListWidget::rmnatForm(system, "HTTP"));
    const QString mailX = "4B7C81A2F3";
    const QString mailY = "5D0E93B4A1";
    for (const char *verb : {"delete", "send", "show"})
        add("PostQueueWidget::queueForm", PostQueueWidget::queueForm(smtp, "mail1", verb, {mailX}));
    // Overlaps with the deletion of mailX alone above: two forms that share one message out of two
    // must meet each other.
    add("PostQueueWidget::queueForm", PostQueueWidget::queueForm(smtp, "mail1", "delete", {mailX, mailY}));
    // The synchronisation's actions, and its kill of a component no longer configured.
    add("SynchronizeComponentsDialog::actionForm",
        SynchronizeComponentsDialog::actionForm(QString(), "restart", "ftp",
                                                ApplControllerWidget::componentTouched(system->components.value("ftp")).looks));
    // The number comes from the poll, 1070 for smtp, and the component's looks go in with it, so
    // the form can declare more than the bare process. anUndeclaredWriteFails takes exactly that
    // declaration away.
    add("SynchronizeComponentsDialog::killForm",
        SynchronizeComponentsDialog::killForm(QString(), system->pids.value("smtp"), "smtp",
                                              ApplControllerWidget::componentTouched(smtp).looks));
    // The system manager: a partition's newest backup and an older one, two images.
    const QString image = "040201h00.202612101200.amd64";
    const QString older = "040100h00.202611201015.amd64";
    // Both backups are of partition 2 and differ in the last time stamp alone, so a look that
    // compared just the version and the partition could not tell one file from the other.
    const QString newest = "velkor-040201h00.202612010930.amd64-2-202612191200.tbz";
    const QString old = "velkor-040201h00.202612010930.amd64-2-202612011200.tbz";
    // The newest is the one the running backup holds open.
    const QStringList listed{old};
    // A running backup, once it has announced its file (its window adds that to its door).
    ChangeForm backup = SystemManager::backupForm(2);
    // The form is extended before add() copies it into the record, so that the running backup
    // counts as working on its announced file as well as on its partition.
    backup.touched << Touched::backupFile(SystemManager::backupFilePath(newest));
    add("SystemManager::backupForm", backup);
    for (int partition : {1, 2}) {
        // The backup of partition 2 is already in the list, with its file. A second record of the
        // same command without the file would declare less than the command writes, and the table
        // could report it.
        if (partition != 2)
            add("SystemManager::backupForm", SystemManager::backupForm(partition));
        add("SystemManager::defaultPartitionForm", SystemManager::defaultPartitionForm(partition));
        add("SystemManager::upgradeConfigurationForm", SystemManager::upgradeConfigurationForm(partition));
        add("SystemUpgradeWizard::applyConfigurationForm", SystemUpgradeWizard::applyConfigurationForm(partition));
        add("SystemManager::bootableForm", SystemManager::bootableForm(partition, partition == 1));
    }
    for (const QString &name : {newest, old})
        add("SystemManager::backupRemovalForm",
            SystemManager::backupRemovalForm(name, SystemManager::backupFileTouched(listed, name)));
    add("SystemManager::partlyWrittenRemovalForm", SystemManager::partlyWrittenRemovalForm(newest));
    add("SystemManager::imageRemovalForm", SystemManager::imageRemovalForm("velkor-" + image + ".tbz", image));
    // The kept image is 040201h00 and the one to go 040100h00, the same pair of versions as in the
    // delimg rows of the first test.
    add("SystemManager::olderImagesRemovalForm", SystemManager::olderImagesRemovalForm(image, {older}));
    add("SystemManager::titleForm", SystemManager::titleForm(1, "Velkor 4.2"));
    for (bool changes : {false, true})
        add("SystemManager::rebootChoiceForm", SystemManager::rebootChoiceForm(changes));
    add("SystemManager::rebootForm", SystemManager::rebootForm());
    // The upgrade run.
    add("SystemUpgradeWizard::checkConfigurationForm", SystemUpgradeWizard::checkConfigurationForm());
    add("SystemUpgradeWizard::installForm", SystemUpgradeWizard::installForm(1, image));
    for (bool same : {false, true})
        add("SystemUpgradeWizard::loadForm",
            SystemUpgradeWizard::loadForm(1, newest, same, SystemManager::backupFileTouched(listed, newest)));
    add("SystemUpgradeWizard::restoreDataRemovalForm", SystemUpgradeWizard::restoreDataRemovalForm());
    add("SystemUpgradeWizard::ownBackupRemovalForm", SystemUpgradeWizard::ownBackupRemovalForm("/data/backup/" + newest));
    // The resolution into a named partition and into one not named.
    for (const char *partition : {"/1", ""}) {
        // add() leaves learnt empty, so it is set on the last record right after the call; another
        // add() in between would put it on the wrong one. With "/1" the process line later becomes
        // "sysmgr -b resolve (/1)", and with "" it stays bare and counts for every partition.
        add("SystemResolveConflicts::resolveForm", SystemResolveConflicts::resolveForm(partition));
        sent.last().learnt = partition;
    }
    add("SystemResolveConflicts::mountForm", SystemResolveConflicts::mountForm("/1"));
    // The commit, the lock, the configuration's check-in.
    const QString configuration = "/usr/local/velkor/conf/velkor.cml";
    for (const char *option : {"c", "l", "L"})
        add("CommitProcedure::lockForm", CommitProcedure::lockForm(configuration, option));
    add("CommitProcedure::generateForm", CommitProcedure::generateForm(configuration));
    add("CommitProcedure::applyForm", CommitProcedure::applyForm("fw1"));
    add("CommitProcedure::preCheckForm", CommitProcedure::preCheckForm("/usr/local/velkor/conf/gw.key", true));
    for (const char *option : {"l", "L", "u", "i"})
        add("VelkorLocker::lockForm", VelkorLocker::lockForm(option));
    // The same builder is called with an empty registry and then with the two capabilities set, so
    // the check-in is tried under both conditions. The registry is global, so each form has to be
    // built before the next change to it.
    CapabilityRegistry::clear();
    add("RemoteFilesManager::checkInForm", RemoteFilesManager::checkInForm("/usr/local/velkor/conf/gw.key", "new key"));
    useCapabilities({"CAPA ZEVCI", "CAPA CML_FILE_LOCKS"});
    add("RemoteFilesManager::checkInForm", RemoteFilesManager::checkInForm("/usr/local/velkor/conf/vpn.key", "new key"));
    add("RemoteFilesManager::checkInForm", RemoteFilesManager::checkInForm(configuration, "commit"));
    // Uploads: a shared file, the configuration, a backup and an image, each with its temporary.
    const QString conf = "/usr/local/velkor/conf/";
    // The second member holds what an upload touches beyond its target path: a backup or an image
    // is also known by other things than its file name, while the two plain files need nothing
    // more.
    const struct {
        QString target;
        QList<Touched> also;
    } uploads[] = {
        {"/usr/local/velkor/etc/gw.crt", {}},
        {configuration, {}},
        {"/data/backup/" + newest, SystemManager::uploadTouches(listed, "/data/backup/", newest)},
        {"/data/dist/velkor-" + older + ".tbz", SystemManager::uploadTouches({}, "/data/dist/", "velkor-" + older + ".tbz")},
    };
    QStringList temporaries;
    for (const auto &upload : uploads) {
        // The temporary lies in the target's own directory: /usr/local/velkor/etc/gw.crt gives
        // /usr/local/velkor/etc/.VelkorGUI-upload.5f3a. The directories of the four targets
        // differ, so the four temporaries are different things too.
        const QString temporary = upload.target.section('/', 0, -2) + "/.VelkorGUI-upload.5f3a";
        temporaries << temporary;
        const QString name = upload.target.section('/', -1);
        add("RemoteFilesManager::uploadPreparationForm",
            RemoteFilesManager::uploadPreparationForm(upload.target, name, temporary, 12, upload.also));
        // Gets the same extra things as the preparation, so both steps of one upload declare the
        // same work on the backup or image.
        add("RemoteFilesManager::uploadReplacementForm",
            RemoteFilesManager::uploadReplacementForm(upload.target, name, temporary, "0cc175b9c0f1b6a831c399e269772661",
                                                      upload.also));
    }
    add("RemoteFilesManager::temporaryRemovalForm", RemoteFilesManager::temporaryRemovalForm(temporaries.first()));
    // Takes the third and fourth temporaries, those beside the backup and the image. The one
    // beside the configuration is left out, and the first has its own removal above.
    add("RemoteFilesManager::temporariesRemovalForm", RemoteFilesManager::temporariesRemovalForm(temporaries.mid(2, 2)));
    const FileRights rights("root", "wheel", "600", nullptr);
    add("RemoteFilesManager::rightsForm", RemoteFilesManager::rightsForm(rights.changeCommand(conf + "gw.key"), conf + "gw.key"));
    // Generate key, the certificates, the bases, the first connection's clean-up.
    add("keyGenerationForm", keyGenerationForm("openssl dhparam 1024 -out", conf + "dh1024.pem"));
    add("GCMLGenCertWizard::generationForm",
        GCMLGenCertWizard::generationForm(conf + "vpn.key", conf + "vpn.crt",
                                          {"CZ", ".", "Brno", "Velkor", ".", "vpn.example", "admin@example"}, "365"));
    // Two certificates in one run: the first has a key file of its own, the second an empty key
    // path, so a form with and without a second file to write is covered by one call.
    add("GCMLGenCertsWizard::generationForm",
        GCMLGenCertsWizard::generationForm(true, "/usr/local/velkor/ca", "ca.crt", "ca.key", false,
                                           "/tmp/VelkorGUItmp-passphrase.Ab12", "s3cret", {"-C", "\"CZ\""},
                                           {{conf + "srv.crt", conf + "srv.key", false, {"-N", "\"srv\""}},
                                            {conf + "client.crt", QString(), true, {}}}));
    for (bool redownload : {false, true})
        add("KavBases::basesForm", KavBases::basesForm(QString(), redownload));
    add("RUVOWidget::keygenRemovalForm", RUVOWidget::keygenRemovalForm());
    // The reports' generators.
    add("RUVOWidget::rulesUsageForm", RUVOWidget::rulesUsageForm(7));
    add("StatBrowser::generateTodayForm", StatBrowser::generateTodayForm());
    add("WizardInitFW::keysRemovalForm", WizardInitFW::keysRemovalForm());
    // Keeps the capabilities set for the check-ins from reaching the tests that run later.
    CapabilityRegistry::clear();
    return sent;
}

// The builders the windows build their doors' forms with (a window's form built elsewhere
// would pass unseen): each is called above.
const QStringList listedBuilders{
    "ApplControllerWidget::formFor", "PSListWidget::killForm", "MonitorListWidget::killForm", "OOBTable::cleanForm",
    "LSStateWidget::removalForm", "ClusterStatus::roleForm", "LSNatListWidget::rmnatForm",
    "PostQueueWidget::queueForm", "SynchronizeComponentsDialog::actionForm", "SynchronizeComponentsDialog::killForm",
    "SystemManager::backupForm", "SystemManager::defaultPartitionForm", "SystemManager::upgradeConfigurationForm",
    "SystemManager::bootableForm", "SystemManager::backupRemovalForm", "SystemManager::partlyWrittenRemovalForm",
    "SystemManager::imageRemovalForm", "SystemManager::olderImagesRemovalForm", "SystemManager::titleForm",
    "SystemManager::rebootChoiceForm", "SystemManager::rebootForm", "SystemUpgradeWizard::applyConfigurationForm",
    "SystemUpgradeWizard::checkConfigurationForm", "SystemUpgradeWizard::installForm", "SystemUpgradeWizard::loadForm",
    "SystemUpgradeWizard::restoreDataRemovalForm", "SystemUpgradeWizard::ownBackupRemovalForm",
    "SystemResolveConflicts::resolveForm", "SystemResolveConflicts::mountForm", "CommitProcedure::lockForm",
    "CommitProcedure::generateForm", "CommitProcedure::applyForm", "CommitProcedure::preCheckForm",
    "VelkorLocker::lockForm", "RemoteFilesManager::checkInForm", "RemoteFilesManager::uploadPreparationForm",
    "RemoteFilesManager::uploadReplacementForm", "RemoteFilesManager::temporaryRemovalForm",
    "RemoteFilesManager::temporariesRemovalForm", "RemoteFilesManager::rightsForm", "keyGenerationForm",
    "GCMLGenCertWizard::generationForm", "GCMLGenCertsWizard::generationForm", "KavBases::basesForm",
    "RUVOWidget::keygenRemovalForm", "WizardInitFW::keysRemovalForm", "RUVOWidget::rulesUsageForm",
    "StatBrowser::generateTodayForm"};

} // namespace

// Each look of what a panel command works on meets another client's command exactly where
// the client's own doors say the two work on the same thing: the group, tag, prompt and
// signal forms included, the cluster daemon's beside the master role's.
void TestDoorLooks::everyPanelCommandMeetsThoseOnItsThings()
{
    const std::unique_ptr<TIRUVOSystem> system = polledSystem();
    // If the poll's lines were not parsed, the tree would be empty and the table below would pass
    // without comparing anything. The count of commands after it guards against the same.
    QVERIFY(system->components.contains("ftp") && system->components.contains("doderoz"));
    const QList<Sent> sent = panelCommands(system.get());
    QVERIFY(sent.size() > 40);
    // One sample of each kind of line: a group, a group with the prompt flag, a single component,
    // a tag, the whole system, the master role, the cluster daemon and a signal. Losing a kind
    // would otherwise merely shrink the table.
    for (const char *form : {"uvo restart -a proxy", "uvo restart -y -a proxy", "uvo start ftp", "uvo restart -t web",
                             "uvo restart -y", "uvo cluster take", "uvo restart doderoz", "uvo kill -USR1 http"})
        QVERIFY2(std::any_of(sent.begin(), sent.end(), [&](const Sent &s) { return s.command == form; }), form);
    QStringList wrong;
    // Runs over the full square, so each pair is tried in both orders and each command also beside
    // itself.
    for (const Sent &mine : sent)
        for (const Sent &theirs : sent) {
            // Two independent answers to one question: same comes from what both forms declare,
            // seen from the other command's line alone, which is all that a foreign client leaves
            // to look at. A difference either way is an error: "met" where nothing is shared,
            // "missed" where something is.
            const bool same = meetsAny(mine.touched, theirs.touched);
            const bool seen = !ChangingCommand::runningOn({LostCommand::processWords(theirs.command)}, mine.touched)
                                   .isEmpty();
            if (same != seen)
                wrong << QStringLiteral("%1 beside another client's %2: %3").arg(mine.command, theirs.command,
                                                                               seen ? "met" : "missed");
        }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

namespace {

// The processes of a command as the appliance shows them, with what its look adds from the
// appliance.
QStringList processesOf(const Sent &s)
{
    QStringList lines = processLinesOf(s.command);
    // The pattern is tied to both ends, so the bare resolution line alone gets the addition and
    // other lines of the command stay as they are. With learnt "/1" it becomes "sysmgr -b resolve
    // (/1)", the form tried in the first test's rows.
    if (!s.learnt.isEmpty())
        lines.replaceInStrings(QRegularExpression("^(sysmgr -b resolve)$"), "\\1 (" + s.learnt + ")");
    return lines;
}

// The things of the appliance a command may write: each component of the polled tree as its
// doors see it (its process among its looks), and the other things the builders declare. (A
// command on a group, a tag or all components is one on each of them, which stand here one by
// one.)
QList<Touched> thingsOf(TIRUVOSystem *system, const QList<Sent> &sent)
{
    QList<Touched> things;
    // Things count as equal when both key and looks agree. The same key with other looks is kept
    // as a further entry, because it may find processes that the first does not.
    auto take = [&things](const Touched &thing) {
        if (std::none_of(things.begin(), things.end(),
                         [&](const Touched &t) { return t.key == thing.key && t.looks == thing.looks; }))
            things << thing;
    };
    // Components declared by the builders are passed over here; the loop below takes them from the
    // tree, where their looks include the process.
    for (const Sent &s : sent)
        for (const Touched &thing : s.touched)
            if (!thing.key.startsWith("component:"))
                take(thing);
    for (TIRUVOApplication *component : std::as_const(system->components))
        take(ComponentLooks::component(component));
    return things;
}

// What the table finds wrong: a look that meets another client's command on another thing, or
// misses one on the same thing (every command of every window against every other), and a
// command that writes a thing of the appliance (the thing's looks, as another client's door
// reads them, find one of its processes) which its builder does not declare.
QStringList wrongLooks(const QList<Sent> &sent, const QList<Touched> &things)
{
    QStringList wrong;
    for (const Sent &mine : sent)
        for (const Sent &theirs : sent) {
            // A read through the door (the commit's first check, the anti-virus test) is refused
            // beside a change, but no look need find it.
            if (isKnownRead(theirs.command))
                continue;
            // An upload's preparation writes only its temporary, which names no target: the
            // target's looks find its replacement, not it.
            if (theirs.builder == "RemoteFilesManager::uploadPreparationForm" &&
                !meetsAny(mine.touched, {theirs.touched.value(1)}))
                continue;
            // The first pass compares declarations with looks, as the panel's test does, but on
            // each process line of the other command instead of on the command itself. A known
            // read is skipped only as the other client's command; on this side it stays, since its
            // own looks must still find the changes beside it.
            const bool same = meetsAny(mine.touched, theirs.touched);
            const QString seen = ChangingCommand::runningOn(processesOf(theirs), mine.touched);
            if (same != !seen.isEmpty())
                wrong << QStringLiteral("%1 (%2) beside another client's %3 (%4): %5")
                             .arg(mine.command, mine.builder, theirs.command, theirs.builder,
                                  seen.isEmpty() ? QStringLiteral("missed") : "met in \"" + seen + "\"");
        }
    // The second pass sets each command against the things themselves. What a command declares is
    // skipped, and the looks of the rest are tried on its processes; a hit means that it writes
    // something its builder left out. Other clients would then find the command while its own door
    // did not know of the thing.
    for (const Sent &s : sent) {
        if (isKnownRead(s.command))
            continue;
        const QStringList processes = processesOf(s);
        for (const Touched &thing : things) {
            if (meetsAny(s.touched, {thing}))
                continue;
            const QString writing = ChangingCommand::runningOn(processes, {thing});
            // The message falls back to the key for a thing that has no words of its own.
            if (!writing.isEmpty())
                wrong << QStringLiteral("%1 (%2) writes %3 (in \"%4\"), which it does not declare")
                             .arg(s.command, s.builder, thing.words.isEmpty() ? thing.key : thing.words, writing);
        }
    }
    return wrong;
}

// Every window's commands and the panel's, as the table checks them.
QList<Sent> everyCommand(TIRUVOSystem *system)
{
    return windowForms(system) + panelCommands(system);
}

} // namespace

// Each command of any window: the looks of what it works on meet exactly the commands of
// every window (the panel's among them) that work on a same thing, each process of their
// lines as the appliance shows it, and no other; and what each writes, it declares.
void TestDoorLooks::everyWindowsCommandMeetsThoseOnItsThings()
{
    const std::unique_ptr<TIRUVOSystem> system = polledSystem();
    QVERIFY(system->components.contains("http") && system->components.contains("smtp"));
    // Pins the number that anUndeclaredWriteFails writes out literally.
    QCOMPARE(system->pids.value("smtp"), 1070);
    const QList<Sent> sent = everyCommand(system.get());
    QStringList built;
    for (const Sent &s : sent)
        if (!built.contains(s.builder))
            built << s.builder;
    // Each listed name must have produced a form in this run. everyDoorTakesAListedBuildersForm
    // ties the same list to the sources, so a new builder has to be added to the list and then
    // also be called above.
    for (const QString &builder : listedBuilders)
        QVERIFY2(built.contains(builder), qPrintable(builder));
    const QStringList wrong = wrongLooks(sent, thingsOf(system.get(), sent));
    // Each on a line of its own: the list may be long.
    for (const QString &line : wrong)
        qWarning("%s", qPrintable(line));
    // Gives just the count, since the lines themselves were printed one by one before this check
    // returns.
    QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(wrong.size()) + " looks met or missed another thing"));
}

// The table fails for a builder whose command writes what it does not declare: the
// synchronisation's kill of a component's process, declaring the process alone.
void TestDoorLooks::anUndeclaredWriteFails()
{
    const std::unique_ptr<TIRUVOSystem> system = polledSystem();
    QList<Sent> sent = everyCommand(system.get());
    // Collected before the declaration is altered, so the change cannot influence the things it is
    // measured against.
    const QList<Touched> things = thingsOf(system.get(), sent);
    int mutated = 0;
    for (Sent &s : sent)
        if (s.builder == "SynchronizeComponentsDialog::killForm") {
            // 1070 is the process of smtp in the polled tree. The form now owns up to the process
            // but no longer to the component, although ending that process stops the component.
            s.touched = {Touched::process(QString(), 1070)};
            ++mutated;
        }
    // If the builder were renamed or no longer called, nothing would be altered and the checks
    // below would prove nothing.
    QCOMPARE(mutated, 1);
    const QStringList wrong = wrongLooks(sent, things);
    // The pattern is the wording of the second pass, builder in brackets and then "writes", so it
    // leaves out complaints about pairs. One is expected: the process is declared, and smtp is the
    // one component that process 1070 belongs to.
    QCOMPARE(wrong.filter("(SynchronizeComponentsDialog::killForm) writes").size(), 1);
    QVERIFY2(wrong.filter("kill 1070 (SynchronizeComponentsDialog::killForm) writes the component smtp (in \"kill "
                          "1070\"), which it does not declare").size() == 1,
             qPrintable(wrong.join('\n')));
    // Another client's kill beside the component's restart, and the other way round.
    QVERIFY(!wrong.filter(QRegularExpression("^uvo restart smtp .* beside another client's kill 1070 .*: met")).isEmpty());
}

// Every door in the windows is given a form (the constructor of four or five arguments), and
// every function that returns one is a builder the table above calls.
void TestDoorLooks::everyDoorTakesAListedBuildersForm()
{
    const QString root = QStringLiteral(VELKOR_SOURCE_DIR) + "/gui";
    // Finds both ways of making a door, with new and as a named variable, and ends at the opening
    // parenthesis so that counting the arguments can start right behind it.
    static const QRegularExpression construction(
        "(new ChangingCommand\\s*\\(|ChangingCommand\\s+[a-zA-Z_][a-zA-Z0-9_]*\\s*\\()");
    // The second group holds the function's name, with its class if one is written. The pattern is
    // anchored at the start of a line, so a ChangeForm that is a parameter inside a line is not
    // taken for a builder.
    static const QRegularExpression builder(
        "^\\s*(static\\s+)?ChangeForm\\s+((?:[A-Za-z_][A-Za-z0-9_]*::)?[A-Za-z_][A-Za-z0-9_]*)\\s*\\(", QRegularExpression::MultilineOption);
    static const QRegularExpression madeInline("ChangeForm\\s*[({]");
    QStringList wrong;
    QStringList found;
    int doors = 0;
    QDirIterator files(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // These files define the door and the form themselves, so their own constructors would
        // match the patterns.
        if (path.endsWith("/transport/changingcommand.cpp") || path.endsWith("/transport/changingcommand.h") ||
            path.endsWith("/transport/changeform.h"))
            continue;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The last three characters of root are "gui", so the path is cut to start there:
        // /src/gui/admin/a.cpp with root /src/gui is cut at 5 and gives gui/admin/a.cpp.
        const QString where = path.mid(root.size() - 3);
        for (auto m = construction.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            // The arguments up to the closing parenthesis, counted at the top level.
            int depth = 1;
            // Counts just the commas that separate the door's own arguments. In "(a, f(b, c), {d,
            // e}, g)" the commas inside f() and the braces lie at depth 2 and are ignored; three
            // remain, which means four arguments.
            int commas = 0;
            qsizetype at = match.capturedEnd();
            // Ends when the closing parenthesis brings the depth to 0, or at the end of the text
            // if it never comes.
            for (; at < text.size() && depth > 0; ++at) {
                const QChar c = text.at(at);
                if (c == '(' || c == '{' || c == '[')
                    ++depth;
                else if (c == ')' || c == '}' || c == ']')
                    --depth;
                else if (c == ',' && depth == 1)
                    ++commas;
            }
            ++doors;
            // Three or four commas are the four or five arguments of a constructor that takes a
            // form; another count means that a door was made some other way.
            if (commas < 3 || commas > 4)
                wrong << where + ": a door not given a form: " + text.mid(match.capturedStart(), 80).simplified();
        }
        for (auto m = builder.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(2);
            // In a .cpp file a name without a class is a free function such as keyGenerationForm
            // and is kept. In a header it may be a member whose class is not on the line, so it
            // becomes empty and is dropped.
            const QString qualified = name.contains("::") ? name
                                      : where.endsWith(".h") ? QString() : name;
            if (!qualified.isEmpty() && !found.contains(qualified))
                found << qualified;
        }
        if (madeInline.match(text).hasMatch())
            wrong << where + ": a form made outside a builder";
    }
    // A header declares its class's builders unqualified: they are found by their definitions.
    for (const QString &name : std::as_const(found))
        if (!listedBuilders.contains(name))
            wrong << "a builder the table does not call: " + name;
    // The opposite direction: a name left in the list after its function was removed or renamed is
    // reported as well.
    for (const QString &name : listedBuilders)
        if (!found.contains(name))
            wrong << "a listed builder not in the windows: " + name;
    // Makes sure that the pattern still finds doors; without matches the argument check would pass
    // unnoticed.
    QVERIFY(doors > 20);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

// No command a window builds reads an appliance file but through the bounded read: the
// doors' forms, the polls, and every page of every kind of item (with every capability that
// adds pages); what the windows make at run time meets the same check in the transport.
void TestDoorLooks::noWindowReadsAFilePlainly()
{
    const std::unique_ptr<TIRUVOSystem> system = polledSystem();
    QStringList wrong;
    // With read set, a command must also be a known read, which holds for polls and pages. The
    // windows' forms change the appliance and could not meet that, so for them just the plain
    // reading of files is ruled out.
    const auto check = [&wrong](const QString &where, const QString &command, bool read) {
        if (readsFilePlainly(command) || (read && !isKnownRead(command)))
            wrong << where + ": " + command;
    };
    for (const Sent &s : windowForms(system.get()) + panelCommands(system.get()))
        check(s.builder, s.command, false);
    for (const QString &command : system->blockPollTask->commands)
        check("the system's poll", command, true);
    {
        TIRUVORoot root(nullptr, nullptr);
        const auto *poll = qobject_cast<SSHTaskCommand *>(root.pollTask.data());
        // The cast gives null if the poll is not an SSHTaskCommand, and the loop below would then
        // follow a null pointer.
        QVERIFY(poll);
        for (const QString &command : poll->commands)
            check("the cluster's poll", command, true);
    }
    // Has to come after windowForms, which clears the registry, and before the pages are built,
    // because the capabilities decide which pages there are.
    useCapabilities({"CAPA GREP_STATS", "CAPA MONITOR_HOSTMON", "CAPA MONITOR_DODEROZ", "CAPA MONITOR_DIRLST",
                     "CAPA HAS_OOBCTL", "CAPA SHOWAPP_COLUMN TAGS"});
    QList<DetailPage> pages = interfacePages("em0") + packetFilterPages("pfc") + routingPages() + sysctlPages() +
                              idsPages();
    for (TIRUVOApplication *item : std::as_const(system->components)) {
        pages += applicationPages(item->name, item->program, item->type);
        pages += proxyPages(item->name, item->program);
    }
    // None of these programs is in the polled tree, so their pages are asked for by name.
    for (const char *program : {"openvpn", "postfix", "atrmon", "dhcpd", "bird", "ntpd"})
        pages += applicationPages(program, program, "system");
    // Guards against page functions that return little or nothing, which would leave the loop
    // below without work.
    QVERIFY(pages.size() > 60);
    // Pages of these three kinds have their command checked; the others are passed over.
    for (const DetailPage &page : std::as_const(pages))
        if (page.kind == DetailPage::PeriodicTable || page.kind == DetailPage::LiveTable ||
            page.kind == DetailPage::Command)
            check("the page " + page.label, page.command, true);
    // Cleared ahead of the last check, which returns from the test at once when it fails.
    CapabilityRegistry::clear();
    for (const QString &line : std::as_const(wrong))
        qWarning("%s", qPrintable(line));
    QVERIFY2(wrong.isEmpty(), "a window reads a file past the bounded read (see above)");
}

// The class is declared in this source file, so moc's output has to be included below for its
// slots to be found.
QTEST_MAIN(TestDoorLooks)
#include "test_doorlooks.moc"
