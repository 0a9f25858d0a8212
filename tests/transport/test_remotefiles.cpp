// Remote files, their rights, the files manager with its pscp transfers, the transfer
// progress dialog and "file" addresses, through the fake plink and pscp on the
// simulated appliance.
#include "tests/kit/appliance_bytes.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/networkaccessmanager.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sizeprogressdialog.h"
#include "tests/transport/session.h"

#include <QNetworkReply>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives the remote file classes against a simulated appliance and judges them by what is left on
// both sides. Tests that need a connection open their own Session, so none depends on files
// another one wrote. They plant files directly in the simulator, act through the manager, a
// RemoteFile or the network access manager, then read back the simulator's files, its recorded
// pscp starts and the local copies. A slot ending in _data fills the table that the slot of the
// same name runs through row by row. User settings and the document bound outlive a Session, so
// the tests that depend on them set them first.
class TestRemoteFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rightsForms_data();
    void rightsForms();
    void changeCommand_data();
    void changeCommand();
    void optionLikeNames();
    void progressValues_data();
    void progressValues();
    void lastDir_data();
    void lastDir();
    void localCopies();
    void textFetch();
    void oddNameRoundTrip();
    void readRights_data();
    void readRights();
    void rightsCommitted();
    void cacheAndPaths();
    void absentAndNewFiles();
    void failedFetchCachesNothing();
    void hostileFilesAreRefusedAtOnce_data();
    void hostileFilesAreRefusedAtOnce();
    void slowUploadReachesFull();
    void cancelledUploadRemovesTarget();
    void failingAndCancelledDownload();
    void quotedNameKeptInSaveDialog();
    void suffixAddedBeforeTheQuestion();
    void fileAddresses();
};

// Gives the permission bits of a local path, or -1 when stat fails, a value no masked mode can
// equal. A comparison with 0600 therefore also proves that the file exists.
static int modeOf(const QString &path)
{
    struct stat st {};
    // The mask 0777 drops the file type and the setuid, setgid and sticky bits, so a plain file
    // with rw------- gives exactly 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Holds a space, both kinds of quote and a dollar sign, each of which a shell would act on if the
// path reached it unquoted. A test that finds its file under this name has thereby checked the
// quoting too.
static const QString odd = QStringLiteral("/usr/local/velkor/conf/a b'c\"d$e");

// The temporaries an upload left in an appliance folder.
static QStringList uploadLeftovers(const ApplianceSimulator &sim, const QString &folder)
{
    // The temporaries begin with a dot, so QDir::Hidden is needed. Without it the list would be
    // empty even when a temporary was left, and the checks built on it would pass for nothing.
    return QDir(sim.hostPath(folder)).entryList({".VelkorGUI-upload.*"}, QDir::Files | QDir::Hidden);
}

// pscp wrote a temporary in the target's folder, not the target itself.
static void verifyCopyBeside(const QStringList &arguments, const QStringList &head, const QString &folder)
{
    // The start of the argument list must match head exactly: options first, then the local file
    // as one argument, spaces included. A failed check here leaves just this helper; the test is
    // marked as failed but its caller runs on.
    QCOMPARE(arguments.mid(0, head.size()), head);
    // The argument after head is the remote target. The folder has to end in "/", since the
    // temporary's name is joined straight to it. value() gives an empty string when pscp got too
    // few arguments, which fails the check instead of reading past the list.
    QVERIFY2(arguments.value(head.size()).startsWith("root@fw1:" + folder + ".VelkorGUI-upload."),
             qPrintable(arguments.join(' ')));
}

void TestRemoteFiles::initTestCase()
{
    // Qt Test runs this slot before the others, and a skip here skips the whole class, including
    // the tests that need no appliance.
    SKIP_WITHOUT_APPLIANCE();
}

void TestRemoteFiles::rightsForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("back");
    QTest::newRow("644") << "rw-r--r--" << "644" << "rw-r--r--";
    QTest::newRow("640") << "rw-r-----" << "640" << "rw-r-----";
    QTest::newRow("755") << "rwxr-xr-x" << "755" << "rwxr-xr-x";
    // Each group of three letters is read on its own: rws has r and w but no plain x, so 4+2 = 6;
    // r-x is 5; r-t is 4. The way back from 654 therefore gives rw-r-xr-- and the special bits are
    // lost.
    QTest::newRow("setuid and sticky give no x") << "rwsr-xr-t" << "654" << "rw-r-xr--";
    // Text without all nine letters is not read in part: the result is 644, not the 7 that "rwx"
    // alone would suggest.
    QTest::newRow("too short") << "rwx" << "644" << "rw-r--r--";
}

void TestRemoteFiles::rightsForms()
{
    QFETCH(QString, text);
    QFETCH(QString, mode);
    QFETCH(QString, back);
    // The rights start with an empty mode, so the 644 of the short row can come from nowhere but
    // setModeFromText.
    FileRights rights(QString(), QString(), QString(), nullptr);
    rights.setModeFromText(text);
    QCOMPARE(rights.mode, mode);
    QCOMPARE(rights.modeText(), back);
    // A group needs its three letters: "rw" gives 0, not 6. In the other direction 5 is 4+1, so
    // r-x.
    QCOMPARE(FileRights::permissionDigit("rw"), QStringLiteral("0"));
    QCOMPARE(FileRights::permissionText(5), QStringLiteral("r-x"));
}

void TestRemoteFiles::changeCommand_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("command");
    // Owner and group together take one chown with "owner:group"; chgrp is used when there is a
    // group alone. An empty field adds no command, and the parts are joined with ";".
    QTest::newRow("all") << "root" << "wheel" << "600" << "chown 'root:wheel' '/a b'; chmod '600' '/a b'";
    QTest::newRow("owner only") << "root" << "" << "" << "chown 'root' '/a b'";
    QTest::newRow("group only") << "" << "wheel" << "" << "chgrp 'wheel' '/a b'";
    // A single quote inside a quoted word is written as '\'' : close the quote, add an escaped
    // quote, open it again. The ";" in the mode stays inside quotes and so does not end the
    // command.
    QTest::newRow("quotes") << "x'y" << "" << "6;0" << "chown 'x'\\''y' '/a b'; chmod '6;0' '/a b'";
    QTest::newRow("nothing") << "" << "" << "" << "";
    // An owner that begins with "-" would be read by chown as an option, so "--" goes before it.
    // The ordinary rows show that it is added just where it is needed.
    QTest::newRow("owner like an option") << "-R" << "" << "" << "chown -- '-R' '/a b'";
    QTest::newRow("group like an option") << "" << "-f" << "" << "chgrp -- '-f' '/a b'";
}

// A relative name that begins with "-" reaches no tool as an option.
void TestRemoteFiles::optionLikeNames()
{
    // Here the path is the risk, not the owner: "./" in front makes "-rf" a plain path while
    // naming the same file.
    QCOMPARE(FileRights("root", "", "644", nullptr).changeCommand("-rf"), QString("chown 'root' './-rf'; chmod '644' './-rf'"));
    // In the long listing of ls the size is the fifth field, so read puts the first four into a to
    // d, the fifth into size and the remainder, with date and name, into rest.
    QCOMPARE(remoteSizeCommand("-l"), QString("ls -l './-l' | { read a b c d size rest; echo $size; }"));
    // An absolute path starts with "/" and cannot be taken for an option, so it is quoted without
    // the "./".
    QCOMPARE(shellQuotePath("/-x"), QString("'/-x'"));
}

void TestRemoteFiles::changeCommand()
{
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(QString, mode);
    QFETCH(QString, command);
    QCOMPARE(FileRights(owner, group, mode, nullptr).changeCommand("/a b"), command);
}

void TestRemoteFiles::progressValues_data()
{
    QTest::addColumn<QStringList>("answer");
    // A value of -1 means that the row hands the dialog the answer of a size query; zero or more
    // means that the row sets the size as a number.
    QTest::addColumn<qint64>("setTotal");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("measured");
    QTest::addColumn<int>("value");
    QTest::newRow("query 50") << QStringList{"50"} << qint64(-1) << qint64(100) << qint64(30) << 30;
    // Totals under 100 count as 100, and so does an answer that is no number. This avoids a
    // division by zero: with a total of 0 raised to 100, 7 measured bytes show as 7.
    QTest::newRow("query 0") << QStringList{"0"} << qint64(-1) << qint64(100) << qint64(7) << 7;
    QTest::newRow("no number") << QStringList{"ls: no such file"} << qint64(-1) << qint64(100) << qint64(1) << 1;
    QTest::newRow("1000, half") << QStringList{"1000"} << qint64(-1) << qint64(1000) << qint64(500) << 50;
    QTest::newRow("12345, all") << QStringList{"12345"} << qint64(-1) << qint64(12345) << qint64(12345) << 100;
    QTest::newRow("set 99") << QStringList{} << qint64(99) << qint64(100) << qint64(0) << 0;
    QTest::newRow("set 100") << QStringList{} << qint64(100) << qint64(100) << qint64(100) << 100;
    // Both sizes exceed 32 bits, so the share has to be worked out in 64 bits: 6000000000 of
    // 8000000000 is 75 percent.
    QTest::newRow("beyond 32 bits") << QStringList{"8000000000"} << qint64(-1) << qint64(8000000000)
                                    << qint64(6000000000) << 75;
}

void TestRemoteFiles::progressValues()
{
    QFETCH(QStringList, answer);
    QFETCH(qint64, setTotal);
    QFETCH(qint64, total);
    QFETCH(qint64, measured);
    QFETCH(int, value);
    // With no connection and a path that does not exist, the dialog has nothing to measure by
    // itself; the values come from the calls below.
    SizeProgressDialog dialog("label", "&Abort", "/nonexistent", 0, nullptr, nullptr);
    if (setTotal >= 0)
        dialog.setSize(setTotal);
    else
        dialog.setSize(answer);
    QCOMPARE(dialog.totalSize(), total);
    dialog.sizeChanged(measured);
    QCOMPARE(dialog.value(), value);
}

void TestRemoteFiles::lastDir_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::newRow("nothing stored") << "" << "backup.tgz" << "backup.tgz";
    QTest::newRow("name") << "/data/x" << "backup.tgz" << "/data/backup.tgz";
    // An empty name asks for the directory alone. The last part of "/data/x" is dropped and the
    // slash kept, so a name can be added to the result directly.
    QTest::newRow("empty: the directory, ending in /") << "/data/x" << "" << "/data/";
    QTest::newRow("root") << "/x" << "b" << "/b";
}

void TestRemoteFiles::lastDir()
{
    QFETCH(QString, stored);
    QFETCH(QString, path);
    QFETCH(QString, result);
    // The setting survives from one row to the next and from earlier runs, so it is removed first.
    // Otherwise "nothing stored" would find the directory of another row.
    QSettings("zev", "gui").remove("DirsFiles/SaveDir");
    if (!stored.isEmpty())
        RemoteFilesManager::setLastDir(stored, "SaveDir");
    // The path is changed in place: "backup.tgz" goes in and, with "/data/x" stored,
    // "/data/backup.tgz" comes out.
    RemoteFilesManager::lastDir(path, "SaveDir");
    QCOMPARE(path, result);
}

void TestRemoteFiles::localCopies()
{
    const QString dir = privateCopyDir();
    // The folder is open to its owner alone, and the copies in it are 0600, because they hold the
    // contents of appliance files on the user's machine.
    QCOMPARE(modeOf(dir), 0700);
    QString working, original;
    {
        Session s;
        QVERIFY(s.open());
        // Made on the heap so that it can be deleted while the session is still open; the checks
        // after the delete show that the manager's end removes both copies of its file from disk.
        auto *manager = new RemoteFilesManager(&s.connection);
        RemoteFile *hosts = manager->file("/etc/hosts");
        QVERIFY(hosts);
        working = hosts->fileName();
        original = hosts->originalFileName();
        QVERIFY(working.startsWith(dir + "/hosts.VelkorGUI"));
        QVERIFY(original.startsWith(dir + "/hosts.orig.VelkorGUI"));
        QCOMPARE(modeOf(working), 0600);
        QCOMPARE(modeOf(original), 0600);
        QVERIFY(!hosts->contentsChanged());

        // Built without the manager and from a command's output instead of a path. There is no
        // remote name to borrow, so the local names come from the given "VelkorGUItmp".
        RemoteFile editor("co -q -p /etc/hosts", &s.connection, QString(), nullptr, "VelkorGUItmp", 2, 0, false, false);
        QVERIFY(editor.fileName().startsWith(dir + "/VelkorGUItmp"));
        QVERIFY(QFileInfo(editor.originalFileName()).fileName().startsWith("VelkorGUItmp.orig"));
        delete manager;
        QVERIFY(!QFile::exists(working));
        QVERIFY(!QFile::exists(original));
    }
}

void TestRemoteFiles::textFetch()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile("/usr/local/velkor/conf/t.txt", "p\xf8\xedli\xb9\n\nend\n");
    RemoteFile text("/usr/local/velkor/conf/t.txt", &s.connection, QString(), nullptr, "t.txt", 1, 0, false, true);
    QVERIFY(!text.fetchFailed());
    // A fetch as text drops the newline that ends the file but keeps the empty line inside it. The
    // original copy is cut in the same way, otherwise the file would count as changed straight
    // after the fetch.
    QCOMPARE(text.data(), QByteArray("p\xf8\xedli\xb9\n\nend"));
    QFile original(text.originalFileName());
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), text.data());
    QVERIFY(!text.contentsChanged());
    // The three accented letters must come out as one byte each, f8, ed and b9, as in ISO 8859-2.
    // In UTF-8 they would take two bytes each and damage the file on the appliance.
    text.setText(applianceText(QString::fromUtf8("p\u0159\u00edli\u0161")));
    QCOMPARE(text.data(), QByteArray("p\xf8\xedli\xb9"));
}

void TestRemoteFiles::oddNameRoundTrip()
{
    Session s;
    QVERIFY(s.open());
    // The length is given because the data holds a zero byte, at which a plain string constructor
    // would stop: 7 letters, the zero, ff, a newline, "~0" and a newline make 13.
    const QByteArray bytes("bin~ary\0\xff\n~0\n", 13);
    s.sim.writeFile(odd, bytes);
    RemoteFilesManager manager(&s.connection);
    RemoteFile *remote = manager.file(odd);
    QVERIFY(remote);
    QCOMPARE(remote->data(), bytes);
    QVERIFY(!remote->contentsChanged());
    QVERIFY(manager.modifiedFiles().isEmpty());

    // Nothing changed: nothing is copied.
    QVERIFY(manager.commitFile(odd));
    QVERIFY(s.sim.pscpStarts().isEmpty());

    remote->setData(bytes + "more");
    QVERIFY(remote->contentsChanged());
    QCOMPARE(manager.modifiedFiles(), QStringList{odd});
    // The commit must send the working copy to a temporary beside the target and then put it in
    // place, leaving no temporary. The odd name thus never appears in pscp's own arguments.
    QVERIFY(manager.commitFile(odd));
    QCOMPARE(s.sim.readFile(odd), bytes + "more");
    verifyCopyBeside(s.sim.pscpStarts().value(0), {"-sftp", "-P", "22", remote->fileName()},
                     "/usr/local/velkor/conf/");
    QVERIFY(uploadLeftovers(s.sim, "/usr/local/velkor/conf").isEmpty());
    QVERIFY(QFileInfo(remote->fileName()).isAbsolute());

    // Fetched again and put back as it was: byte for byte.
    QVERIFY(manager.refreshFile(odd));
    QVERIFY(!remote->contentsChanged());
    QCOMPARE(remote->data(), bytes + "more");
    remote->setData(bytes);
    QVERIFY(manager.commitFile(odd));
    QCOMPARE(s.sim.readFile(odd), bytes);

    // pscp fails before the target is touched, so the appliance keeps the bytes of the last good
    // commit and the commit reports false.
    s.sim.setPscpMode("fail");
    remote->setData("x");
    QVERIFY(!manager.commitFile(odd));
    QCOMPARE(s.sim.readFile(odd), bytes);
    QVERIFY(uploadLeftovers(s.sim, "/usr/local/velkor/conf").isEmpty());
}

void TestRemoteFiles::readRights_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("mode");
    // The answer has three lines: owner, group and the mode as ls writes it. The first letter of
    // the mode is the file type and is skipped, leaving rw-r-----, or 640.
    QTest::newRow("root wheel 640") << "root\nwheel\n-rw-r-----\n" << true << "root" << "wheel" << "640";
    QTest::newRow("directory") << "root\nwheel\ndrwxr-xr-x\n" << true << "root" << "wheel" << "755";
    // Nine letters without the type in front are refused. Reading them would shift each group by
    // one place and give wrong rights.
    QTest::newRow("third line too short") << "root\nwheel\nrw-r-----\n" << false << "" << "" << "";
    QTest::newRow("two lines") << "root\nwheel\n" << false << "" << "" << "";
    QTest::newRow("real stat") << "" << true << "root" << "root" << "604";
}

void TestRemoteFiles::readRights()
{
    QFETCH(QString, answer);
    QFETCH(bool, found);
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(QString, mode);
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(odd, "x");
    // Read and write for the owner and read for others is 604, an unusual mode that a built-in
    // default would hardly match. It is what the "real stat" row expects when no prepared answer
    // is written.
    QFile::setPermissions(s.sim.hostPath(odd), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther);
    if (!answer.isEmpty())
        s.sim.writeFile("/.sim/stat.answer", answer.toUtf8());
    RemoteFilesManager manager(&s.connection);
    FileRights *rights = manager.fileRights(odd, true);
    QCOMPARE(rights != nullptr, found);
    // Rights that could not be read give a null pointer, which must be checked before use. The
    // failure must not mark the file as modified, or a later commit would have something to send.
    if (!found) {
        QVERIFY(!manager.file(odd)->isModified());
        return;
    }
    QCOMPARE(rights->owner, owner);
    QCOMPARE(rights->group, group);
    QCOMPARE(rights->mode, mode);
    QVERIFY(!rights->changed);
    // The second request gives the same object, so the change flag set on it below is seen by the
    // manager's file as well.
    QCOMPARE(manager.fileRights(odd, false), rights);
    QVERIFY(!manager.file(odd)->isModified());
    rights->changed = true;
    QVERIFY(manager.file(odd)->isModified());
}

void TestRemoteFiles::rightsCommitted()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(odd, "x");
    RemoteFilesManager manager(&s.connection);
    FileRights rights("root", "root", "600", nullptr);
    // Rights alone make a file modified, though its contents are untouched; the commit then has
    // just the rights to apply.
    QVERIFY(manager.setFileRights(odd, &rights));
    QCOMPARE(manager.modifiedFiles(), QStringList{odd});
    QVERIFY(manager.commitFile(odd));
    QCOMPARE(modeOf(s.sim.hostPath(odd)), 0600);
    // A rights command that fails makes the commit fail.
    FileRights bad("no-such-user", "", "", nullptr);
    QVERIFY(manager.setFileRights(odd, &bad));
    QVERIFY(!manager.commitFile(odd));
    // Null takes back the pending rights. The contents never changed, so nothing is left to
    // commit.
    QVERIFY(manager.setFileRights(odd, nullptr));
    QVERIFY(manager.modifiedFiles().isEmpty());
}

void TestRemoteFiles::cacheAndPaths()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile("/usr/local/velkor/conf/velkor.cml", "cml");
    RemoteFilesManager manager(&s.connection);
    RemoteFile *a = manager.file("/usr/local//velkor/conf/velkor.cml");
    QVERIFY(a);
    // file() cleans the path before it looks in the cache, so the double slash leads to the same
    // object. contains() compares the path as given, so callers have to pass it a clean one.
    QCOMPARE(manager.file("/usr/local/velkor/conf/velkor.cml"), a);
    QVERIFY(!manager.contains("/usr/local//velkor/conf/velkor.cml"));
    QVERIFY(manager.contains("/usr/local/velkor/conf/velkor.cml"));
    QCOMPARE(manager.readText("/usr/local/velkor/conf/velkor.cml", false).value_or("(not read)"), QString("cml"));

    // The last argument decides what the new contents mean: false makes them the reference, so the
    // file stays unmodified; true makes them an edit that waits for a commit.
    QVERIFY(manager.setFileText("/usr/local/velkor/conf/velkor.cml", applianceText("new"), false));
    QVERIFY(manager.modifiedFiles().isEmpty());
    QVERIFY(manager.setFileData("/usr/local/velkor/conf/velkor.cml", "newer", true));
    QCOMPARE(manager.modifiedFiles(), QStringList{"/usr/local/velkor/conf/velkor.cml"});

    // New files are kept by key, not by path, and pendingFiles() lists them sorted by path
    // together with the modified files. The paths are given out of order, /b before /a, to show
    // the sorting.
    manager.setNewFile("wiz_1f_2a", "/b");
    manager.setNewFile("wiz_1f_3b", "/a");
    manager.setNewFile("wiz_20_2a", "/c");
    QCOMPARE(manager.pendingFiles(), (QStringList{"/a", "/b", "/c", "/usr/local/velkor/conf/velkor.cml"}));
    // The argument is a prefix of the keys: "wiz_1f_" takes away /b and /a, while "wiz_20_2a"
    // keeps /c. An empty prefix, as used below, fits every key and clears them all.
    manager.removeNewFiles("wiz_1f_");
    QCOMPARE(manager.pendingFiles(), (QStringList{"/c", "/usr/local/velkor/conf/velkor.cml"}));
    manager.setNewFile("wiz_20_2a", QString());
    manager.setNewFile("x", "/x");
    manager.removeNewFiles(QString());
    QCOMPARE(manager.pendingFiles(), QStringList{"/usr/local/velkor/conf/velkor.cml"});

    // The name is taken before clear(), which removes the working copy from disk and forgets the
    // file.
    const QString copy = a->fileName();
    manager.clear();
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!manager.contains("/usr/local/velkor/conf/velkor.cml"));
}

void TestRemoteFiles::absentAndNewFiles()
{
    Session s;
    QVERIFY(s.open());
    RemoteFilesManager manager(&s.connection);
    const QString path = "/usr/local/velkor/conf/new file";
    // Without permission to create, a file the appliance does not have gives null. With true it
    // gives an object marked as absent, which counts as modified because there is something to
    // create.
    QVERIFY(!manager.file(path, false));
    QVERIFY(!manager.refreshFile(path));
    RemoteFile *fresh = manager.file(path, true);
    QVERIFY(fresh && fresh->remoteAbsent());
    QVERIFY(fresh->isModified());
    // Not to be uploaded while its contents are the reference.
    QVERIFY(manager.setFileData(path, "made here", false));
    QVERIFY(manager.commitFile(path));
    QVERIFY(!QFile::exists(s.sim.hostPath(path)));
    const QString other = "/usr/local/velkor/conf/other new";
    QVERIFY(manager.setFileData(other, "made here", true));
    QCOMPARE(manager.modifiedFiles(), QStringList{other});
    QVERIFY(manager.commitFile(other));
    QCOMPARE(s.sim.readFile(other), QByteArray("made here"));
}

void TestRemoteFiles::failedFetchCachesNothing()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile("/usr/local/velkor/conf/real", "real contents");
    RemoteFilesManager manager(&s.connection);
    RemoteFile *real = manager.file("/usr/local/velkor/conf/real");
    QVERIFY(real);

    // A file the appliance holds while it is read; the connection dies meanwhile.
    const QString stuck = "/usr/local/velkor/conf/stuck";
    s.sim.writeFile(stuck, "held contents");
    s.sim.writeFile("/.sim/log-reads", "");
    // Holding the read keeps the fetch open long enough for the connection to be killed in the
    // middle of it, so the test does not depend on timing.
    s.sim.holdAnswer(ApplianceSimulator::readStep(stuck), true);
    const pid_t pid = pid_t(s.connection.processId());
    // The timer can fire because file() runs an event loop while it waits. It looks every 20 ms
    // whether the read has begun, and stops itself before the kill so that the process is
    // signalled once.
    QTimer cut;
    QObject::connect(&cut, &QTimer::timeout, [&] {
        if (!s.sim.steps(QRegularExpression("^" + QRegularExpression::escape(ApplianceSimulator::readStep(stuck)))).isEmpty()) {
            cut.stop();
            ::kill(pid, SIGKILL);
        }
    });
    cut.start(20);
    // Creating is allowed here, yet the answer must be null: a lost connection does not show that
    // the file is absent. Taking it for a new file could later overwrite the real one with empty
    // contents.
    QVERIFY(!manager.file(stuck, true));
    s.sim.holdAnswer(ApplianceSimulator::readStep(stuck), false);
    QVERIFY(!manager.contains("/usr/local/velkor/conf/stuck"));
    QVERIFY(manager.modifiedFiles().isEmpty());
    // And the cached file's refresh on the dead connection fails without marking it.
    QVERIFY(!manager.refreshFile("/usr/local/velkor/conf/real"));
    QVERIFY(manager.modifiedFiles().isEmpty());
    QCOMPARE(real->data(), QByteArray("real contents"));
}

// Records the largest value shown by a progress dialog; presses Abort when told.
struct ProgressWatch : QObject
{
    // A negative number means watch without aborting. The object must exist before the transfer is
    // started, as the call blocks until the transfer ends and the timer works inside its event
    // loop.
    explicit ProgressWatch(int abortWhen) : abortAt(abortWhen)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<SizeProgressDialog *>(w); d && d->isVisible()) {
                    // The dialog is gone when the transfer returns, so its value, title and widths
                    // are noted while it is visible. If none was ever seen, best stays at -1.
                    best = qMax(best, d->value());
                    title = d->windowTitle();
                    width = d->width();
                    titleWidth = d->fontMetrics().horizontalAdvance(title);
                    // The value is compared with "at least", since it can jump past abortAt
                    // between two looks 50 ms apart. wasCanceled() keeps a later look from
                    // pressing the button again.
                    if (abortAt >= 0 && d->value() >= abortAt && !d->wasCanceled())
                        d->findChild<QPushButton *>()->click();
                }
            }
        });
        timer.start(50);
    }
    int abortAt;
    int best = -1;
    QString title;
    int width = 0;
    int titleWidth = 0;
    QTimer timer;
};

void TestRemoteFiles::hostileFilesAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("a link to a device") << "device" << "is no regular file";
    QTest::newRow("a FIFO") << "fifo" << "is no regular file";
    QTest::newRow("larger than the bound") << "large" << "is larger than 4 KiB";
}

// A file the client would copy (a configuration file, the conflict list) that is a link to a
// device, a FIFO nobody writes or larger than its bound: no copy, the refusal says why at
// once, nothing of its read runs on, and the next file comes.
void TestRemoteFiles::hostileFilesAreRefusedAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    Session s;
    QVERIFY(s.open());
    // Lowers the bound to 4 KiB so that a file of 8192 bytes is already too large. The bound is
    // static, and the guard puts it back even when a failed check leaves the test early.
    BoundedRead::setDocumentBound(4096);
    const auto restore = qScopeGuard([] { BoundedRead::setDocumentBound(0); });
    const QString path = "/data/restore/resolve";
    const QString host = s.sim.hostPath(path);
    QVERIFY(QDir().mkpath(QFileInfo(host).path()));
    // /dev/zero never ends and a FIFO without a writer never answers, so a read that simply opened
    // them would not come back. The checks of the reason and of the running commands would then
    // not be reached.
    if (kind == "device")
        QVERIFY(QFile::link("/dev/zero", host));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(host).constData(), 0600), 0);
    else
        s.sim.writeFile(path, QByteArray(8192, 'x'));
    RemoteFilesManager manager(&s.connection);
    QString why;
    QVERIFY(!manager.readText(path, false, &why));
    QCOMPARE(why, "Not fetched: " + path + " " + said + ".");
    QVERIFY(!manager.contains(path));
    QVERIFY2(s.sim.runningCommands().filter(path).isEmpty(), qPrintable(s.sim.runningCommands().join('\n')));
    s.sim.writeFile("/usr/local/velkor/conf/next", "next contents");
    // A second read over the same connection shows that the refusal left no stray output behind to
    // be mixed into the next answer.
    QCOMPARE(manager.readText("/usr/local/velkor/conf/next", false), std::optional<QString>("next contents"));
}

void TestRemoteFiles::slowUploadReachesFull()
{
    Session s;
    QVERIFY(s.open());
    s.sim.setPscpMode("slow");
    QTemporaryDir local;
    const QString source = local.path() + "/up load";
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(40000, 'u'));
    // Closed before the upload so that all 40000 bytes have left Qt's buffer and pscp reads the
    // whole file.
    f.close();
    ProgressWatch watch(-1);
    // The target is a folder ending in "/", so the upload adds the name of the source and the file
    // arrives as "up load".
    QVERIFY(RemoteFilesManager::upload(&s.connection, source, "/usr/local/velkor/conf/", nullptr));
    QCOMPARE(watch.best, 100);
    QCOMPARE(watch.title, QStringLiteral("Velkor GUI - upload file"));
    // The title fits beside the frame's buttons.
    QVERIFY2(watch.width >= watch.titleWidth + 100, qPrintable(QString("%1 %2").arg(watch.width).arg(watch.titleWidth)));
    QCOMPARE(s.sim.readFile("/usr/local/velkor/conf/up load"), QByteArray(40000, 'u'));
    verifyCopyBeside(s.sim.pscpStarts().value(0), {"-sftp", "-P", "22", source}, "/usr/local/velkor/conf/");
    QVERIFY(uploadLeftovers(s.sim, "/usr/local/velkor/conf").isEmpty());
}

void TestRemoteFiles::cancelledUploadRemovesTarget()
{
    Session s;
    QVERIFY(s.open());
    s.sim.setPscpMode("slow");
    QTemporaryDir local;
    const QString source = local.path() + "/it's $here";
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(40000, 'c'));
    f.close();
    {
        // Abort is pressed once the dialog shows 1 percent or more, that is after some 400 of the
        // 40000 bytes, so the copy is really under way. The block ends the watch; otherwise it
        // would abort the last upload too.
        ProgressWatch watch(1);
        QVERIFY(!RemoteFilesManager::upload(&s.connection, source, "/usr/local/velkor/conf/", nullptr));
    }
    QVERIFY(!QFile::exists(s.sim.hostPath("/usr/local/velkor/conf/it's $here")));
    QVERIFY(uploadLeftovers(s.sim, "/usr/local/velkor/conf").isEmpty());
    // A file that was there stays as it was, with its mode.
    s.sim.writeFile("/usr/local/velkor/conf/it's $here", "old");
    QFile::setPermissions(s.sim.hostPath("/usr/local/velkor/conf/it's $here"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // The same abort with a file already there: the partial copy was in a temporary, so the
        // old contents are still whole.
        ProgressWatch watch(1);
        QVERIFY(!RemoteFilesManager::upload(&s.connection, source, "/usr/local/velkor/conf/", nullptr));
    }
    QCOMPARE(s.sim.readFile("/usr/local/velkor/conf/it's $here"), QByteArray("old"));
    QVERIFY(uploadLeftovers(s.sim, "/usr/local/velkor/conf").isEmpty());
    // A whole copy replaces it and keeps its mode.
    QVERIFY(RemoteFilesManager::upload(&s.connection, source, "/usr/local/velkor/conf/", nullptr));
    QCOMPARE(s.sim.readFile("/usr/local/velkor/conf/it's $here"), QByteArray(40000, 'c'));
    // The new bytes arrive in a temporary, so the 0600 set on the old file shows that its mode was
    // carried over to the new contents.
    QCOMPARE(modeOf(s.sim.hostPath("/usr/local/velkor/conf/it's $here")), 0600);
}

void TestRemoteFiles::failingAndCancelledDownload()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(odd, "downloaded");
    QTemporaryDir local;
    QString target = local.path() + "/got";
    // With false no dialog is shown and the target is used as given.
    QVERIFY(RemoteFilesManager::download(&s.connection, odd, target, QString(), QString(), false, nullptr));
    QFile got(target);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), QByteArray("downloaded"));

    s.sim.setPscpMode("fail");
    QVERIFY(!RemoteFilesManager::download(&s.connection, odd, target, QString(), QString(), false, nullptr));

    // The user gives up choosing where: nothing starts.
    ModalAnswerer answerer;
    // Counted rather than expected to be zero, since the downloads above have already started
    // pscp.
    const int copies = int(s.sim.pscpStarts().size());
    QString asked = "x.tgz";
    QVERIFY(!RemoteFilesManager::download(&s.connection, odd, asked, QString(), ".tgz", true, nullptr));
    // Giving up sets the target to a null string, so a caller cannot go on with the name it had
    // proposed.
    QVERIFY(asked.isNull());
    QCOMPARE(s.sim.pscpStarts().size(), copies);
}

// Qt's save dialog reads text in double quotes as a list of names; the name the user sees
// in it is the one saved.
void TestRemoteFiles::quotedNameKeptInSaveDialog()
{
    Session s;
    QVERIFY(s.open());
    const QString name = "say \"hi\" now";
    s.sim.writeFile("/usr/local/velkor/conf/" + name, "quoted");
    QTemporaryDir local;
    RemoteFilesManager::setLastDir(local.path() + "/x", "SaveDir");
    QString seen;
    ShownDialogs save([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                      [&seen](QWidget *w) {
                          // The text is read before Save is pressed, so the test covers both what
                          // the user sees and what is written. The line edit is found by the
                          // object name that Qt's own dialog gives it; a native dialog has no such
                          // widget.
                          seen = w->findChild<QLineEdit *>("fileNameEdit")->text();
                          w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
                      });
    QString target = name;
    QVERIFY(RemoteFilesManager::download(&s.connection, "/usr/local/velkor/conf/" + name, target, QString(),
                                         QString(), true, nullptr));
    QCOMPARE(seen, name);
    QCOMPARE(target, local.path() + "/" + name);
    QFile got(target);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), QByteArray("quoted"));
    // The folder must hold this one file: no file named after the quoted part alone and no
    // leftover of the transfer.
    QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// A download whose name ends with its suffix (a backup's ".tgz"), typed without it where a
// file of that name is there: the dialog asks about that file, and writes it.
void TestRemoteFiles::suffixAddedBeforeTheQuestion()
{
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(odd, "downloaded");
    QTemporaryDir local;
    QFile old(local.path() + "/backup.tgz");
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    RemoteFilesManager::setLastDir(local.path() + "/x", "SaveDir");
    // Answers the question about replacing with Yes and records its text. Exactly one question is
    // expected, naming backup.tgz; one asked about "backup" would find no such file and overwrite
    // the archive without a word.
    ModalAnswerer boxes(QMessageBox::Yes);
    ShownDialogs save([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                      [](QWidget *w) {
                          w->findChild<QLineEdit *>("fileNameEdit")->setText("backup");
                          w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
                      });
    QString target = "proposed.tgz";
    QVERIFY(RemoteFilesManager::download(&s.connection, odd, target, "Backup files (*.tgz)", ".tgz", true, nullptr));
    QCOMPARE(boxes.texts, QStringList{"backup.tgz already exists.\nDo you want to replace it?"});
    QCOMPARE(target, local.path() + "/backup.tgz");
    // The same QFile is opened again by name, so it shows the new contents in place of the three
    // bytes written at the start.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("downloaded"));
    QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.tgz"});
}

void TestRemoteFiles::fileAddresses()
{
    Session s;
    QVERIFY(s.open());
    // Nine bytes with a zero among them: the 6 of the tag, the zero, fe and "~". Length and
    // contents both fail if the page is handled as text anywhere on its way.
    const QByteArray page("<html>\0\xfe~", 9);
    s.sim.writeFile("/usr/local/velkor/doc stats/index.html", page);
    NetworkAccessManager manager(&s.connection, nullptr);
    QStringList status;
    connect(&manager, &NetworkAccessManager::statusMessage, [&status](const QString &m) { status << m; });
    auto get = [&](const QString &path, QNetworkAccessManager::Operation op = QNetworkAccessManager::GetOperation) {
        QNetworkRequest request(QUrl::fromLocalFile(path));
        QNetworkReply *reply = op == QNetworkAccessManager::HeadOperation ? manager.head(request) : manager.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply answered from the cache may be finished before the spy is attached, and waiting
        // for a signal already sent would cost the full 20 seconds.
        if (!reply->isFinished())
            finished.wait(20000);
        return reply;
    };
    QNetworkReply *first = get("/usr/local/velkor/doc stats/index.html");
    QCOMPARE(first->error(), QNetworkReply::NoError);
    QCOMPARE(first->readAll(), page);
    QCOMPARE(first->header(QNetworkRequest::ContentLengthHeader).toInt(), 9);
    QCOMPARE(status, (QStringList{"Downloading /usr/local/velkor/doc stats/index.html", "Processing /usr/local/velkor/doc stats/index.html"}));

    // Answered from the cache: a change on the appliance is not seen; HEAD gives the body.
    s.sim.writeFile("/usr/local/velkor/doc stats/index.html", "changed");
    // The cached page is given although the appliance's file has changed by now, and it is given
    // for HEAD as well, where HTTP would send no body.
    QNetworkReply *again = get("/usr/local/velkor/doc stats/index.html", QNetworkAccessManager::HeadOperation);
    QCOMPARE(again->readAll(), page);

    QNetworkReply *missing = get("/usr/local/velkor/doc stats/none.html");
    QCOMPARE(missing->error(), QNetworkReply::ContentNotFoundError);
    QCOMPARE(missing->errorString(), QStringLiteral("Invalid file: /usr/local/velkor/doc stats/none.html"));
    QCOMPARE(status.last(), QStringLiteral("Failed to download /usr/local/velkor/doc stats/none.html"));
    s.sim.writeFile("/usr/local/velkor/doc stats/none.html", "now there");
    // Failures are cached as well: the file exists by now, but the same manager still answers that
    // it was not found.
    QCOMPARE(get("/usr/local/velkor/doc stats/none.html")->error(), QNetworkReply::ContentNotFoundError);
}

// With QtWidgets in the build this makes a QApplication, which the dialogs need. The .moc include
// after it is required because a class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestRemoteFiles)
#include "test_remotefiles.moc"
