// What the user reads of image identifiers and backup names, the two guards of the backup's
// command and announced file, and which listed backups fstat shows held open for writing.
#include "gui/sysmgmt/systemmanager.h"

#include <QtTest>

// Checks SystemManager's static text and parsing functions by plain calls, with no window or
// connection. QtTest pairs slots by name: a slot ending in _data fills a table, and the slot
// without that suffix then runs once per row, fetching the columns by their names. The text
// functions share one table whose first column selects the function to call. Null results and the
// fstat listing have slots of their own, because a table comparison of strings cannot tell null
// from empty.
class TestVersionTexts : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void nullAndEmpty();
    void backupGuards_data();
    void backupGuards();
    void backupsHeldForWriting();
};

void TestVersionTexts::texts_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");

    // The tag is built from the call itself, so a failing row is reported as, say,
    // releaseType(030102h03). QtTest turns the streamed C strings into QString, which the column
    // types require.
    const auto row = [](const char *function, const char *argument, const char *expected) {
        QTest::addRow("%s(%s)", function, argument) << function << argument << expected;
    };
    // Each pair of digits loses its leading zero: 03, 01, 02 become 3.1.2. The h00 suffix adds
    // nothing, while b02 in the next row adds .b2.
    row("formatVersion", "030102h00.201503041530.amd64", "3.1.2");
    row("formatVersion", "030100b02.201501010000.amd64", "3.1.0.b2");
    row("formatVersion", "030501h03.201506301200.i386", "3.5.1.h3");
    row("formatVersion", "040000c01.201601010000.amd64", "4.0.0.c1");
    row("formatVersion", "030102h00", "3.1.2");
    // Only a lower-case h00 is dropped; the capital H stays, with 00 shortened to 0.
    row("formatVersion", "030102H00x", "3.1.2.H0");
    // A pair that is no number reads as 0 and does not make the whole identifier fail.
    row("formatVersion", "xx0102h00", "0.1.2");

    row("releaseType", "030102h00", "release");
    row("releaseType", "030102h03", "hotfix 03");
    row("releaseType", "030102b01", "beta 01");
    row("releaseType", "030102c02", "RC 02");
    // An unknown letter, or a suffix one digit short as in the next row, yields empty text.
    row("releaseType", "030102x02", "");
    row("releaseType", "030102h0", "");

    row("imageInfo", "030102h03.201503041530.amd64",
        "Velkor version: <em>3.1.2 hotfix 03</em><br>Build date: <em>2015/03/04 15:30</em><br>Architecture: <em>amd64</em>");
    row("imageInfo", "030100h00.201501020304.i386",
        "Velkor version: <em>3.1 release</em><br>Build date: <em>2015/01/02 03:04</em><br>Architecture: <em>i386</em>");
    // The blank after 3.1 remains when the release type is empty.
    row("imageInfo", "030100x00.201501020304.i386",
        "Velkor version: <em>3.1 </em><br>Build date: <em>2015/01/02 03:04</em><br>Architecture: <em>i386</em>");
    // The build date is one digit short of the twelve needed, so the identifier comes back
    // unchanged.
    row("imageInfo", "030100h00.20150102030", "030100h00.20150102030");
    // The character before the date need not be a dot, and a missing architecture leaves its field
    // empty.
    row("imageInfo", "030100h00x201501020304",
        "Velkor version: <em>3.1 release</em><br>Build date: <em>2015/01/02 03:04</em><br>Architecture: <em></em>");

    row("backupInfo", "velkor-030102h03.201503041530.amd64-2-201512011200.tbz",
        "Partition: <em>2</em><br>Date: <em>2015/12/01 12:00</em><br>Backup for system:<div style='margin: 10px; "
        "padding: 10px;'>Velkor version: <em>3.1.2 hotfix 03</em><br>Build date: <em>2015/03/04 15:30</em><br>"
        "Architecture: <em>amd64</em></div>");
    // Missing fields stay empty, but the date's own slashes, blank and colon are still written.
    row("backupInfo", "nodashesatall.tbz",
        "Partition: <em></em><br>Date: <em>// :</em><br>Backup for system:<div style='margin: 10px; padding: "
        "10px;'></div>");
    // This name has as many dash-separated parts as the next one, yet it comes back unchanged.
    row("backupInfo", "a-b-c-d.tbz", "a-b-c-d.tbz");
    // A date of only 2015 fills just the year. The system part has no build date, so it is shown
    // raw, as imageInfo does with short input.
    row("backupInfo", "velkor-030102h03-1-2015.tbz",
        "Partition: <em>1</em><br>Date: <em>2015// :</em><br>Backup for system:<div style='margin: 10px; padding: "
        "10px;'>030102h03</div>");

    // The Version columns leave a zero patch out, where formatVersion keeps it.
    row("shortVersion", "030100h00.201501020304.i386", "3.1 release");
    row("shortVersion", "030102h01.201501020304.i386", "3.1.2 hotfix 01");
    // Too short an identifier gives empty text, not the input.
    row("shortVersion", "030", "");
}

void TestVersionTexts::texts()
{
    QFETCH(QString, function);
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QString actual;
    // The last branch takes every other name, so a new function needs its own branch or its rows
    // would test shortVersion.
    if (function == "formatVersion")
        actual = SystemManager::formatVersion(argument);
    else if (function == "releaseType")
        actual = SystemManager::releaseType(argument);
    else if (function == "imageInfo")
        actual = SystemManager::imageInfo(argument);
    else if (function == "backupInfo")
        actual = SystemManager::backupInfo(argument);
    else
        actual = SystemManager::shortVersion(argument);
    QCOMPARE(actual, expected);
}

void TestVersionTexts::nullAndEmpty()
{
    // QCOMPARE holds a null and an empty QString equal, hence the explicit checks: formatVersion
    // answers short input with null, releaseType with empty but non-null text.
    QVERIFY(SystemManager::formatVersion(QStringLiteral("030102h0")).isNull());
    QVERIFY(SystemManager::formatVersion(QString()).isNull());
    QVERIFY(!SystemManager::releaseType(QStringLiteral("0301")).isNull());
    QVERIFY(SystemManager::releaseType(QStringLiteral("0301")).isEmpty());
}

void TestVersionTexts::backupGuards_data()
{
    QTest::addColumn<int>("partition");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("file");

    // Each row joins two independent checks: the partition decides the command, the announced line
    // decides the file.
    QTest::newRow("first") << 1 << "sysmgr -b backup 1" << "Creating backup file /data/backup/v-x-1-2015.tbz"
                           << "v-x-1-2015.tbz";
    // The name must end in .tbz, so a .part file is refused.
    QTest::newRow("unknown partition") << 0 << QString() << "Creating backup file /data/backup/a.tbz.part" << QString();
    QTest::newRow("fourth") << 4 << QString() << "Creating backup file /data/backup/../../etc/passwd.tbz" << QString();
    // The name is returned verbatim, quote, blank and dollar sign included; whoever puts it into a
    // shell command must quote it.
    QTest::newRow("third") << 3 << "sysmgr -b backup 3" << "Creating backup file /data/backup/it's $(x).tbz"
                           << "it's $(x).tbz";
    QTest::newRow("another directory") << 2 << "sysmgr -b backup 2" << "Creating backup file /data/dist/a.tbz"
                                       << QString();
}

void TestVersionTexts::backupGuards()
{
    QFETCH(int, partition);
    QFETCH(QString, command);
    QFETCH(QString, line);
    QFETCH(QString, file);
    QCOMPARE(SystemManager::backupCommand(partition), command);
    // Tells a refused partition's null command from an empty one, which the comparison above would
    // let pass.
    QCOMPARE(SystemManager::backupCommand(partition).isNull(), command.isNull());
    QCOMPARE(SystemManager::announcedBackupFile(line), file);
}

// FreeBSD's fstat on the backup directory and its files: a writer's file is held ("w", "rw"),
// a reader's ("r") and an unopened one are not, whatever their names' minutes; an answer
// without the header fstat always prints is none.
void TestVersionTexts::backupsHeldForWriting()
{
    const QString written = "velkor-040201h00.202612101200.amd64-2-202612251808.tbz";
    const QString later = "velkor-040201h00.202612101200.amd64-2-209912312359.tbz";
    const QString both = "velkor-040100h00.202611201015.amd64-1-202612010930.tbz";
    const QString unopened = "velkor-040100h00.202611201015.amd64-3-202612010930.tbz";
    // Covers one file per case, plus the directory itself held as a working directory, which is no
    // backup.
    const QStringList lines{
        "USER     CMD          PID   FD MOUNT      INUM MODE         SZ|DV R/W NAME",
        "root     tar        12345    3 /data      1234 -rw-r--r--  1048576  w  /data/backup/" + written,
        "root     tail       12346    3 /data      1235 -rw-r--r--       19  r  /data/backup/" + later,
        "root     sh         12347   wd /data         2 drwxr-xr-x      512  r  /data/backup",
        "root     dd         12348    4 /data      1236 -rw-r--r--       19 rw  /data/backup/" + both,
        // Another directory's file of the same name is not the backup's.
        "root     tar        12349    5 /var       1237 -rw-r--r--       19  w  /var/tmp/backup/" + unopened,
    };
    // The fallback "none" keeps a missing answer from passing as an empty list. The extra
    // parentheses around the expected list keep its comma from splitting the macro's arguments.
    QCOMPARE(SystemManager::backupsHeldForWriting(lines, {written, later, both, unopened}).value_or(QStringList{"none"}),
             (QStringList{written, both}));
    // The header alone is a valid answer: nothing is held, so the list is present but empty.
    QCOMPARE(SystemManager::backupsHeldForWriting({lines.first()}, {written, later}).value_or(QStringList{"none"}),
             QStringList());
    QVERIFY(!SystemManager::backupsHeldForWriting({}, {written, later}));
    // Without its header the listing counts as no answer, even though its first line shows a
    // writer.
    QVERIFY(!SystemManager::backupsHeldForWriting(lines.mid(1), {written, later}));
}

QTEST_MAIN(TestVersionTexts)
#include "test_versiontexts.moc"
