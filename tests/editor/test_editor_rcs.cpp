// The RCS revision list, the history window's comparisons through real RCS on the
// simulated appliance, and the blame window's rows, find and copy.
#include "gui/editor/blamewindow.h"
#include "gui/editor/rcshistory.h"
#include "gui/editor/rcsrevisions.h"
#include "gui/kit/findbox.h"
#include "gui/transport/sshtask.h"
#include "tests/editor/editor_fixture.h"
#include "tests/transport/session.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
// rlog puts a line of 28 dashes before each revision block and a line of 77 equals signs after the
// last one. The listings built by hand below use both, so fill() meets the same block borders as
// in real output.
const QString sep(28, '-');
const QString term(77, '=');

// Flattens each row, top to bottom, into "revision|date|author|lines|log" with the log lines
// joined by "/". A field that the listing lacked stays visible as an empty place between two bars,
// as in "1.1|2024-01-04 09:00:00|adm||first".
QStringList revisionTexts(RCS1File &file)
{
    QStringList out;
    for (int i = 0; i < file.versionList->topLevelItemCount(); ++i) {
        Rev *r = file.revisionAt(i);
        out << QStringList{r->revision, r->date, r->author, r->lines, r->logLines.join("/")}.join("|");
    }
    return out;
}

// An RCS file whose revision 1.N holds "revision N\n", checked in with the host's RCS.
QByteArray rcsFile(int revisions, const QString &message = QStringLiteral("change %1"))
{
    QTemporaryDir dir;
    const QString work = dir.filePath("velkor.cml");
    // The first check-in creates 1.1 and each later one raises the last number, so ten rounds end
    // at 1.10 and not at 2.0. The text differs in every round, which gives ci a change to record.
    for (int n = 1; n <= revisions; ++n) {
        QFile f(work);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(QByteArray("revision ") + QByteArray::number(n) + "\n");
        // Closed before ci starts, because the bytes may still sit in the QFile buffer until then.
        f.close();
        QProcess ci;
        // -l keeps the working file and its lock after the check-in; without the lock the next
        // round would be refused under strict locking. -t- and -m supply the description and the
        // log message, so ci has nothing to ask for.
        ci.start("ci", {"-q", "-l", "-t-history", "-m" + message.arg(n), work});
        // A missing ci, a timeout and a failed check-in all end in an empty array, which stands
        // for failure since a real history has bytes.
        if (!ci.waitForFinished(10000) || ci.exitCode() != 0)
            return {};
    }
    QFile v(work + ",v");
    return v.open(QIODevice::ReadOnly) ? v.readAll() : QByteArray();
}

// Installs a comparison program that writes both files, parted by "---", into a log beside itself,
// and returns the program's path. The log is written under another name and then renamed, so once
// "<program>.log" exists it is complete. The settings outlive this function and have to be cleared
// by the test.
QString fakeDiff(const QTemporaryDir &dir)
{
    const QString program = dir.filePath("fake-diff");
    QFile f(program);
    if (f.open(QIODevice::WriteOnly))
        f.write("#!/bin/sh\n{ cat \"$1\"; echo ---; cat \"$2\"; } > \"$0.log.tmp\"\nmv \"$0.log.tmp\" \"$0.log\"\n");
    // The script has to be closed before it is run: its text must be on disk, and Linux refuses to
    // execute a file that is still open for writing.
    f.close();
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings settings("zev", "gui");
    settings.setValue("diff/customDiff", 1);
    settings.setValue("diff/programName", program);
    settings.setValue("diff/programArgs", "%1 %2");
    return program;
}

} // namespace

// Tests the revision list at two levels. Some tests hand listing lines straight to fill() on
// widgets that have no connection, so they need neither RCS nor the appliance. The others open a
// Session, place a history on the simulated appliance and let the window fetch it; these skip
// themselves where the appliance cannot run.
class TestEditorRcs : public QObject
{
    Q_OBJECT

private slots:
    void revisionOrder();
    void rlogParser_data();
    void rlogParser();
    void lockHolder_data();
    void lockHolder();
    void historyComparesThroughRealRcs_data();
    void historyComparesThroughRealRcs();
    void blameRowsFindAndCopy();
    void historyWithoutConnectionSaysSo();
    void listingAndBlameRunRaw();
    void unknownRevisionCannotBeLoaded();
};

void TestEditorRcs::revisionOrder()
{
    QVERIFY(compareRcsRevisions("1.9", "1.10") < 0);
    QVERIFY(compareRcsRevisions("1.10", "1.9") > 0);
    QVERIFY(compareRcsRevisions("1.2", "1.2.1.1") < 0);
    QCOMPARE(compareRcsRevisions("2.1", "2.1"), 0);
}

void TestEditorRcs::rlogParser_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    const QStringList head{"RCS file: /x,v", "head: 1.2", "locks: strict", "total revisions: 2", sep};
    // The expected rows show what parsing drops and keeps: the zone "+01" is cut from the date, a
    // block without "lines:" gives an empty field, and a log of two lines stays two entries.
    QTest::newRow("two blocks, the terminator")
        << head + QStringList{"revision 1.2", "date: 2024-01-05 10:00:00+01; author: root;  state: Exp;  lines: +2 -1",
                              "second", "two lines", sep, "revision 1.1",
                              "date: 2024-01-04 09:00:00+01; author: adm; state: Exp;", "first", term}
        << QStringList{"1.2|2024-01-05 10:00:00|root|+2 -1|second/two lines", "1.1|2024-01-04 09:00:00|adm||first"};
    // The second block is followed by neither a separator nor the terminator, so it counts as
    // incomplete and yields no row, while the finished block before it is kept.
    QTest::newRow("a block cut off by the end")
        << head + QStringList{"revision 1.2", "date: 2024-01-05 10:00:00; author: root; state: Exp; lines: +1 -0",
                              "kept", sep, "revision 1.1", "date: 2024-01-04 09:00:00; author: root;", "lost"}
        << QStringList{"1.2|2024-01-05 10:00:00|root|+1 -0|kept"};
    // Both blocks become "unknown": the first has no revision line, the second has text after the
    // number. Their date lines do not have the expected form either, so date, author and lines
    // stay empty, yet the log of the first block survives.
    QTest::newRow("no revision line, a revision of another form")
        << head + QStringList{"something", "date: x", "log", sep, "revision 1.2;rm", "date: y", term}
        << QStringList{"unknown||||log", "unknown||||"};
    QTest::newRow("header only") << QStringList{"RCS file: /x,v", "locks: strict"} << QStringList{};
}

void TestEditorRcs::rlogParser()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QWidget parent;
    RCS1File file(&parent, QString(), "fw1", nullptr, "/x");
    file.fill(lines, 0, {});
    QCOMPARE(revisionTexts(file), expected);
    // The header-only case has no rows, so there is no first or last entry to look at.
    if (!expected.isEmpty()) {
        QCOMPARE(file.revisionAt(0)->data(0, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // A later block with the same text takes the entry.
        Rev *last = file.revisionAt(int(expected.size()) - 1);
        QCOMPARE(file.revisions.value(last->revision), last);
    }
}

void TestEditorRcs::lockHolder_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<int>("lsResult");
    QTest::addColumn<QString>("shown");
    // The holder stands on an indented line below "locks:", and the time comes from the file
    // listing handed to fill() as its third argument.
    QTest::newRow("held, with the time")
        << QStringList{"locks: strict", "\troot: 1.7"} << 0 << "root (2024-02-03 04:05:06)";
    QTest::newRow("held, listing failed") << QStringList{"locks: strict", "\troot: 1.7"} << 1
                                          << "root";
    // The line after "locks:" is not indented, so it starts the next header field and names no
    // holder.
    QTest::newRow("not held") << QStringList{"locks: strict", "access list:"} << 0 << "(not locked)";
}

void TestEditorRcs::lockHolder()
{
    QFETCH(QStringList, header);
    QFETCH(int, lsResult);
    QFETCH(QString, shown);
    QWidget parent;
    RCS1File file(&parent, QString(), "fw1", nullptr, "/x");
    // The listing line is passed even when lsResult is 1. The "listing failed" row therefore shows
    // that the result code decides whether the time is used, not the presence of a line.
    file.fill(header + QStringList{sep, "revision 1.7", "date: 2024-01-05 10:00:00;", term}, lsResult,
              {"-r--r--r--  1 root  wheel  10 2024-02-03 04:05:06 /x,v"});
    QCOMPARE(file.lblLockState->text(), shown);
    QCOMPARE(file.locked, shown != "(not locked)");
}

void TestEditorRcs::historyComparesThroughRealRcs_data()
{
    QTest::addColumn<int>("revisions");
    QTest::newRow("1.2 and 1.3") << 3;
    // Ten revisions make the step from 1.9 to 1.10, where an ordering by text would pick the wrong
    // neighbour.
    QTest::newRow("1.9 and 1.10") << 10;
}

void TestEditorRcs::historyComparesThroughRealRcs()
{
    QFETCH(int, revisions);
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
    QTemporaryDir dir;
    const QString program = fakeDiff(dir);
    const QByteArray history = rcsFile(revisions);
    QVERIFY(!history.isEmpty());
    Session s;
    QVERIFY(s.open());
    // The history has to be in place before the window is created, because the window asks for the
    // listing on its own.
    s.sim.writeFile(conf + ",v", history);
    // The single answer goes to the box that names the two revisions, whose text is checked
    // further down.
    ScriptedAnswers boxes({"Yes"});
    QPointer<RCSCMLWidget> window = new RCSCMLWidget(nullptr, &s.connection, conf, false);
    window->show();
    const QString head = "fw1 (1." + QString::number(revisions) + ")";
    // The listing arrives asynchronously, and the head revision in the tab's title tells that it
    // has been parsed. Rows may be read only after this.
    QTRY_COMPARE_WITH_TIMEOUT(window->tabWidget->tabText(0), head, patience);
    auto *tab = qobject_cast<RCS1File *>(window->tabWidget->widget(0));
    QCOMPARE(tab->versionList->topLevelItemCount(), revisions);
    // Row 0 is the newest revision, so it has a predecessor to compare with but is itself the
    // latest.
    tab->versionList->setCurrentItem(tab->revisionAt(0));
    QVERIFY(window->actDiffToPrevious->isEnabled());
    QVERIFY(!window->actDiffToLatest->isEnabled());
    window->actDiffToPrevious->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program + ".log"), patience);
    QFile log(program + ".log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The older revision is passed first: with three revisions the log reads "revision 2", "---",
    // "revision 3".
    QCOMPARE(QString::fromUtf8(log.readAll()), QString("revision %1\n---\nrevision %2\n").arg(revisions - 1).arg(revisions));
    QVERIFY2(boxes.texts.value(0).contains(QString("<b>1.%1 @ fw1</b> and <b>1.%2 @ fw1</b>").arg(revisions - 1).arg(revisions)),
             qPrintable(boxes.texts.join('|')));
    // QPointer does not own the window, so it is deleted by hand, while the session it was given
    // still exists.
    delete window.data();
    // Drops the fake comparison program from the settings, since its folder disappears with this
    // test.
    QSettings("zev", "gui").clear();
}

void TestEditorRcs::blameRowsFindAndCopy()
{
    QWidget parent;
    RCS1File file(&parent, QString(), "fw1", nullptr, "/x");
    // The blame rows take their commit details from this list, so it must hold the revisions named
    // in the blame lines: 1.2 in row 0 and 1.1 in row 1.
    file.fill({sep, "revision 1.2", "date: 2024-01-05 10:00:00; author: ann; state: Exp; lines: +1 -0", "b", sep,
               "revision 1.1", "date: 2024-01-04 10:00:00; author: bob; state: Exp; lines: +1 -0", "a", term},
              0, {});
    Blame blame(nullptr, nullptr, file.revisionAt(0));
    // Each line has the form "revision (author date): text". The third one does not match, but it
    // still gets a row with empty text, so the line numbers after it stay right.
    blame.fill({"1.1          (bob      04-Jan-24): alpha", "1.2          (ann      05-Jan-24): beta",
                "not a blame line", "1.1          (bob      04-Jan-24): alpha again"});
    QCOMPARE(blame.rows->topLevelItemCount(), 4);
    auto row = [&](int i) { return static_cast<BlameRow *>(blame.rows->topLevelItem(i)); };
    QCOMPARE(QStringList({row(1)->revision, row(1)->author, row(1)->text}), QStringList({"1.2", "ann", "beta"}));
    QCOMPARE(row(2)->text, QString());
    // Column 2 holds the line number counted from 1, so row 2 shows 3.
    QCOMPARE(row(2)->data(2, Qt::DisplayRole).toInt(), 3);

    // Forward from the last row wraps to row 0, backward from row 0 to the last row.
    blame.findBox->lineEdit->setText("alpha");
    blame.rows->setCurrentItem(row(3));
    blame.find(true, false);
    QCOMPARE(blame.rows->currentItem(), row(0));
    blame.find(true, true);
    QCOMPARE(blame.rows->currentItem(), row(3));

    // Selecting a line of the blamed revision leaves "Diff to blamed revision" off.
    blame.rows->clearSelection();
    row(1)->setSelected(true);
    // The revision text "1.2" of the row is resolved to the same Rev object that the list holds,
    // not to a copy.
    QCOMPARE(blame.selectedRev, file.revisionAt(0));
    QVERIFY(!blame.actDiffBlamed->isEnabled());
    QVERIFY(blame.actBlamePrevious->isEnabled());
    QCOMPARE(blame.actBlamePrevious->text(), QString("Blame previous revision (1.1)"));
    // The tooltip's date, with its time of day, comes from the revision list; the blame line
    // itself has just "04-Jan-24".
    QCOMPARE(row(0)->data(1, Qt::ToolTipRole).toString(), QString("Rev: 1.1\nAuthor: bob\nDate: 2024-01-04 10:00:00\nCommit log: a"));

    for (int i : {0, 1, 3})
        row(i)->setSelected(true);
    blame.actCopy->trigger();
    // The copy holds the texts of the selected rows in row order, without revision or author, and
    // leaves out the unselected row 2.
    QCOMPARE(QApplication::clipboard()->text(), QString("alpha\nbeta\nalpha again"));
}

void TestEditorRcs::historyWithoutConnectionSaysSo()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
    Session s;
    QVERIFY(s.open());
    // Set after the session is open, so that just the window's own connection attempt is refused.
    // The mode is put back right after the constructor, which has made its attempt by then.
    s.sim.setPlinkMode("denied");
    ScriptedAnswers boxes;
    QPointer<RCSCMLWidget> window = new RCSCMLWidget(nullptr, &s.connection, conf, false);
    s.sim.setPlinkMode("");
    QVERIFY(!window->isConnected());
    QVERIFY2(boxes.texts.contains("Failed to connect to Velkor."), qPrintable(boxes.texts.join('|')));
    QCOMPARE(window->tabWidget->count(), 0);
    // The window removes itself through the event loop, so the checks above can still use it and
    // nothing is deleted here.
    QTRY_VERIFY(window.isNull());
}

void TestEditorRcs::listingAndBlameRunRaw()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
    Session s;
    QVERIFY(s.open());
    // Single and doubled tildes have to come back unchanged in the log lines, which holds when the
    // listing's output is taken raw.
    const QByteArray history = rcsFile(2, QStringLiteral("step %1 ~ and ~~ kept"));
    QVERIFY(!history.isEmpty());
    s.sim.writeFile(conf + ",v", history);
    ScriptedAnswers boxes;
    QPointer<RCSCMLWidget> window = new RCSCMLWidget(nullptr, &s.connection, conf, false);
    QVERIFY(window->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(window->tabWidget->tabText(0), QString("fw1 (1.2)"), patience);
    auto *tab = qobject_cast<RCS1File *>(window->tabWidget->widget(0));
    QVERIFY(tab->rlogTask && tab->rlogTask->binary);
    QCOMPARE(revisionTexts(*tab).size(), 2);
    QCOMPARE(tab->revisionAt(0)->logLines, QStringList{"step 2 ~ and ~~ kept"});
    QCOMPARE(tab->revisionAt(1)->logLines, QStringList{"step 1 ~ and ~~ kept"});
    QVERIFY(tab->revisionAt(0)->author.size() > 0);
    // The head's digest comes whole, without the line break that ends the raw output.
    QCOMPARE(window->headHashes.value(QString()),
             QString(QCryptographicHash::hash("revision 2\n", QCryptographicHash::Md5).toHex()));
    tab->versionList->setCurrentItem(tab->revisionAt(0));
    auto *blame = new Blame(window, window->connection, tab->revisionAt(0));
    // The task exists and carries its flag as soon as the constructor returns, so the test does
    // not wait for the blame output.
    QVERIFY(blame->blameTask && blame->blameTask->binary);
    delete blame;
    delete window.data();
}

void TestEditorRcs::unknownRevisionCannotBeLoaded()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    initialiseEditorLibrary();
    Session s;
    QVERIFY(s.open());
    s.sim.writeFile(conf + ",v", rcsFile(2));
    ScriptedAnswers boxes;
    QObject owner;
    QPointer<RCSCMLWidget> window = new RCSCMLWidget(&owner, &s.connection, conf, true);
    QTRY_COMPARE_WITH_TIMEOUT(window->tabWidget->tabText(0), QString("fw1 (1.2)"), patience);
    auto *tab = qobject_cast<RCS1File *>(window->tabWidget->widget(0));
    tab->versionList->setCurrentItem(tab->revisionAt(0));
    QVERIFY(window->btnLoadToCml->isEnabled());
    // A listing whose first block has no revision line shows the row as "unknown".
    auto *odd = new RCS1File(window, QString(), "fw1", nullptr, conf);
    // One listing gives both kinds of row: row 0 is "unknown" and row 1 is a regular 1.1.
    odd->fill({"RCS file: x,v", sep, "no revision here", "date: 2024-01-05 10:00:00;", "log", sep, "revision 1.1",
               "date: 2024-01-04 10:00:00;", "first", term},
              0, {});
    window->tabWidget->addTab(odd, "odd");
    // This tab was not made by the window, so its selection signal is connected here; otherwise
    // the buttons would not follow it.
    connect(odd->versionList, &QTreeWidget::itemSelectionChanged, window, &RCSCMLWidget::itemSelectionChanged);
    QCOMPARE(odd->revisionAt(0)->revision, QString("unknown"));
    odd->versionList->setCurrentItem(odd->revisionAt(0));
    QVERIFY(!window->btnLoadToCml->isEnabled());
    QVERIFY(window->btnBlame->isEnabled());
    QSignalSpy loads(window, &RCSCMLWidget::openRecentCfgPressed);
    const int asked = int(boxes.texts.size());
    // Called directly, past the disabled button: the slot itself has to turn the request down,
    // with no new box and no signal.
    window->editPressed();
    QCOMPARE(boxes.texts.size(), asked);
    QCOMPARE(loads.size(), 0);
    // The regular row in the same tab enables loading again, so it is the revision that counts and
    // not the tab.
    odd->versionList->setCurrentItem(odd->revisionAt(1));
    QVERIFY(window->btnLoadToCml->isEnabled());
    delete window.data();
}

QTEST_MAIN(TestEditorRcs)
#include "test_editor_rcs.moc"
