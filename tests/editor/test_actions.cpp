// The editor's verification in the background, its message list, its actions, menus and
// toolbar, and what the tree items answer to the tree actions.
#include "cml/lexer.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/relevantsdockwidget.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/bookmarksdockwidget.h"
#include "gui/editor/editoractions.h"
#include "gui/editor/messagelist.h"
#include "gui/editor/verifier.h"
#include "tests/editor/editor_fixture.h"

#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {


// Gives back the full path whether or not the file could be opened. The name is used by callers at
// once: the QFile closes, and so writes out its buffer, as the function returns. Folders in `name`
// are not created here, so they must exist already.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return file.fileName();
}

// An unset or unreadable VELKOR_SAMPLE gives an empty array and no failure here; the tests that
// edit the text notice it when they look for their anchor line.
QByteArray sample()
{
    QFile file(qEnvironmentVariable("VELKOR_SAMPLE"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Flattens a menu or toolbar to strings that can be compared in one go: "|" stands for a
// separator, and an action whose own text is empty but which opens a submenu is named by that
// submenu's title.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out << (a->isSeparator() ? QString("|") : a->menu() && a->text().isEmpty() ? a->menu()->title() : a->text());
    return out;
}

// Records what the items ask of the tree editing.
struct RecordingEditing : TreeEditing
{
    // One entry for each call, in call order, with the numbers passed: addNode with type 0 and
    // place 1 is recorded as "addNode 0 1". The item itself is not recorded.
    QStringList calls;
    void addNode(TIGCMLCfg *, int type, int place) override { calls << QString("addNode %1 %2").arg(type).arg(place); }
    void addDataVar(TIGCMLCfg *, int place) override { calls << QString("addDataVar %1").arg(place); }
    void addFor(TIGCMLCfg *, int place) override { calls << QString("addFor %1").arg(place); }
    void addInclude(TIGCMLCfg *, int place) override { calls << QString("addInclude %1").arg(place); }
    void addComment(TIGCMLCfg *, int place) override { calls << QString("addComment %1").arg(place); }
    void addSwitchCase(TIGCMLCfg *, int place) override { calls << QString("addSwitchCase %1").arg(place); }
    void remove(TIGCMLCfg *) override { calls << "remove"; }
    void setHide(TIGCMLCfg *, bool) override { calls << "setHide"; }
};

// Makes `item` the one the tree actions work on and gives the tree the keyboard focus. Actions are
// enabled or disabled some time after this returns, so callers wait for the state they need
// instead of reading it at once.
TIGCMLCfg *makeCurrent(GCMLWidget *window, TIGCMLCfg *item)
{
    // Selected as well: an index that is already current is not selected again by setCurrentIndex.
    window->treeView()->selectionModel()->setCurrentIndex(window->model()->indexForItem(item, 0),
                                                          QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows);
    // Activation comes before setFocus, since a widget has the keyboard focus only while its
    // window is active. The wait's result is dropped on purpose: a caller that depends on the
    // focus checks it itself.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    window->treeView()->setFocus();
    return item;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data first, to fill the rows its
// namesake fetches. Each test that opens an editor declares its temporary directory before it, so
// the window is closed while its files still exist.
class TestActions : public QObject
{
    Q_OBJECT

private slots:
    void verifyRefusesASharedFileOutsideTheDirectory_data();
    void verifyRefusesASharedFileOutsideTheDirectory();
    void parentPathWalk_data();
    void parentPathWalk();
    void linePaths_data();
    void linePaths();
    void errorMapMarksTheNodeAndItsAncestors();
    void refusedValueIsListedAndFixingClearsIt();
    void verificationIsCutIntoBoundedTurns();
    void messageListRowsAndNextMessage();
    void movedDefinitionBehindItsUseFailsVerificationAsTheSave_data();
    void movedDefinitionBehindItsUseFailsVerificationAsTheSave();
    void menusAndToolbarHoldTheirEntries();
    void docksAreReachedFromTheActions();
    void actionIdsFollowTheItem_data();
    void actionIdsFollowTheItem();
    void iconsOpen();
    void certificateWizardNeedsTheAppliance();
};

// Each row is one step of the walk from a node up to the top. Repeated, the rows chain: "a.b/c"
// gives "a.b/", that gives "a.b", then "a", then the empty path, which stays empty and so ends the
// walk. An index goes together with the name it belongs to.
void TestActions::parentPathWalk_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::newRow("slash in last component") << "a.b/c" << "a.b/";
    QTest::newRow("trailing slash") << "a.b/" << "a.b";
    QTest::newRow("dotted") << "a.b" << "a";
    QTest::newRow("single") << "a" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("index") << "s.a.b[2]" << "s.a";
}

void TestActions::parentPathWalk()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QCOMPARE(verifierlines::parentPath(path), parent);
}

// The path is the prefix followed by what stands between the message code and the colon, without
// blanks around it or dots at its end: "s." and "CFGR-500-E   a:  bad" give "s.a". A line that
// names no node gives an empty path.
void TestActions::linePaths_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");
    QTest::newRow("in a system") << "s." << "CFGR-500-E a.b[2]: bad" << "s.a.b[2]";
    QTest::newRow("trailing dots") << "s." << "CFGR-500-E a.b..: bad" << "s.a.b";
    QTest::newRow("before systems") << "^" << "CFGR-500-E x: bad" << "^x";
    QTest::newRow("no colon") << "s." << "CFGR-500-E a.b bad" << QString();
    // The comma is not among the characters a path may hold, so the whole line is given up rather
    // than cut at the comma.
    QTest::newRow("outside the set") << "s." << "CFGR-500-E a,b: bad" << QString();
    QTest::newRow("blanks between words") << "s." << "CFGR-500-E   a:  bad" << "s.a";
    QTest::newRow("one word") << "s." << "CFGR-500-E" << QString();
}

void TestActions::linePaths()
{
    QFETCH(QString, prefix);
    QFETCH(QString, line);
    QFETCH(QString, path);
    QCOMPARE(verifierlines::linePath(prefix, line), path);
}

// Feeds the builder by hand, without a verification run, so that the expected map depends on these
// five lines alone. The three servers share a name, so the index in the path has to pick the right
// one.
void TestActions::errorMapMarksTheNodeAndItsAncestors()
{
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", "version \"VELKOR-3_12_2-H3\";\nsystem s {\n  ntp { server [10.0.0.1]; server [10.0.0.2]; server [10.0.0.3]; }\n}\n"),
                   {"OK", "OK"});
    QVERIFY(e.opened);
    TIGCMLCfg *b2 = e.window->itemForPath("s.ntp.server[2]", false, true);
    QVERIFY(b2);
    TIGCMLCfg *a = e.window->itemForPath("s.ntp", false, true);
    TIGCMLCfg *s = e.window->itemForPath("s", false, true);
    QVERIFY(a);
    QVERIFY(s);
    // Were the indexed path resolved to the enclosing section, the checks of the ancestors further
    // down would hold without proving anything.
    QVERIFY(a != b2);
    // The verifier's lines as the library prints them, given to the builder line by line.
    ErrorMapBuilder builder(e.window);
    QSignalSpy rebuilt(e.window.data(), &GCMLWidget::errorListRefreshed);
    const QString line = "CFGR-500-E ntp.server[2]: value refused";
    builder.begin();
    // The first line opens system s, so that the following "ntp.server[2]" is looked up as
    // "s.ntp.server[2]". The error is given twice on purpose: the map has to hold it once. The
    // last line comes after the system's closing line and names a node this configuration does not
    // have.
    for (const QString &l : {QString("CZMR-711-N ---- Trying verification of system 's'..."), line, line,
                             QString("CZMR-718-E ---- System 's' verification failed"),
                             QString("CFGR-500-E q.r: after the system")})
        builder.addLine(l);
    builder.publish();
    // The test has not gone back to the event loop since the spy was made, so the signal comes
    // from publish() itself, before it returns.
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(e.window->nodeErrors(b2), QStringList{line});
    QVERIFY(e.window->errorMarkedItems.contains(b2));
    QVERIFY(e.window->errorMarkedItems.contains(a));
    QVERIFY(e.window->errorMarkedItems.contains(s));
    // An ancestor is only marked; the text of the message stays with the node it names.
    QVERIFY(e.window->nodeErrors(a).isEmpty());
}

// Follows one error through both places that show it, the error map behind the tree and the
// message list: neither has it at first, both get it with the bad value, and both lose it once the
// value is put back.
void TestActions::refusedValueIsListedAndFixingClearsIt()
{
    QTemporaryDir dir;
    // The configuration's shared-file names this file by a relative path, so it is written beside
    // a.cml before the editor opens that.
    write(dir, "services", "smtp 25/tcp\n");
    OpenedEditor e(write(dir, "a.cml", "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n  domain example.org;\n"
                                       "  shared-file services { path \"services\"; }\n"
                                       "  interface lan { dev em0; ipv4 [192.0.2.1/24]; }\n  use-services services;\n"
                                       "  use-resolver r1;\n  resolver r1 { server ns [192.0.2.53]; }\n  crontab { }\n}\n"),
                   {"OK", "OK"});
    QVERIFY(e.opened);
    QSignalSpy rebuilt(e.window.data(), &GCMLWidget::errorListRefreshed);
    // The rebuild started by the opening has to end first; a map not yet filled would pass the
    // check for no errors below without meaning anything.
    QVERIFY(rebuilt.wait(patience));
    TIGCMLCfg *system = e.window->itemForPath("gw", false, true);
    QVERIFY(system);
    // Collects the lines of every node, keeping those whose letter after the second dash is X, A,
    // C or E. "CFGR-500-E ..." is kept, while a notice such as "CZMR-711-N ..." is dropped. It
    // reads the map anew at each call, so it can be polled.
    auto errorLines = [&] {
        QStringList out;
        for (const QStringList &lines : std::as_const(e.window->nodeErrorMap))
            out += lines.filter(QRegularExpression("^....-...-[XACE]"));
        return out;
    };
    QVERIFY2(errorLines().isEmpty(), qPrintable(errorLines().join("\n")));
    cml_node *hostname = llcfg.findPathFrom(e.window->rootItem()->node, "gw.hostname", 5);
    QVERIFY(hostname && hostname->son);
    // Kept so that the repair below restores the kind of the value along with its text; "gw"
    // stored under the number's kind would not be the original value.
    const int content = hostname->son->content;
    // A number where the host name's string belongs: the reader refuses it.
    QVERIFY(llcfg.setValue(hostname->son, ATOM_INT, "12", 0, 0, nullptr, 0, true) >= 0);
    // The value was changed in the library's node and not through the editor, so the test asks for
    // both updates itself: this one for the error map, verify() for the message list. Both finish
    // later, hence the separate waits.
    e.window->refreshErrorList();
    e.window->verify();
    QVERIFY(QTest::qWaitFor([&] { return !errorLines().isEmpty(); }, patience));
    // The error belongs to the host name inside the system, and the mark has to climb to the
    // system's own item.
    QVERIFY(e.window->errorMarkedItems.contains(system));
    QVERIFY(QTest::qWaitFor([&] { return e.window->messageList->count() > 0; }, patience));
    // Narrower than errorLines: only CFGR errors count, so a verdict on the whole system, such as
    // CZMR-718-E, cannot take the first place, where the line about the host name is expected.
    const QStringList errors = e.window->messageList->messages.filter(QRegularExpression("^CFGR-...-E"));
    QVERIFY2(!errors.isEmpty(), qPrintable(e.window->messageList->messages.join('\n')));
    QVERIFY(errors.first().contains("hostname"));

    // Same node, old kind and old text: whatever error remains after this would be a stale entry,
    // since the configuration is again the one that passed at the start.
    QVERIFY(llcfg.setValue(hostname->son, content, "gw", 0, 0, nullptr, 0, true) >= 0);
    e.window->refreshErrorList();
    e.window->verify();
    QVERIFY(QTest::qWaitFor([&] { return errorLines().isEmpty(); }, patience));
    QVERIFY(QTest::qWaitFor(
        [&] { return e.window->messageList->messages.filter(QRegularExpression("^CFGR-...-E")).isEmpty(); }, patience));
    // Both setValue calls changed the configuration; the mark is cleared before the window is
    // closed at the end of the scope.
    llcfg.setModified(false);
}

// However quick the machine, a turn verifies a bounded number of systems and records a
// bounded number of lines, and the event loop runs between turns.
void TestActions::verificationIsCutIntoBoundedTurns()
{
    QTemporaryDir dir;
    QByteArray text = "version \"VELKOR-3_12_2-H3\";\n";
    const int systems = 40;
    // Small systems s0 to s39, each with a host name and an interface of its own, so that the work
    // is many short steps rather than one long one.
    for (int i = 0; i < systems; ++i)
        text += QStringLiteral("system s%1 {\n  hostname h%1;\n  interface lan { dev em0; ipv4 [192.0.2.1/24]; }\n}\n")
                    .arg(i)
                    .toLatin1();
    OpenedEditor e(write(dir, "many.cml", text), {"OK", "OK"});
    QVERIFY(e.opened);
    QSignalSpy rebuilt(e.window.data(), &GCMLWidget::errorListRefreshed);
    // The opening's rebuild runs with the normal limits; if it were still going when the counters
    // are reset, its turns would be counted with the measured ones.
    QVERIFY(rebuilt.wait(patience));
    // The limits are static, shared by every window and test in this process, so the old values
    // are kept to be put back.
    const int steps = Verifier::stepsPerTurn;
    const int lines = ErrorMapBuilder::linesPerTurn;
    Verifier::stepsPerTurn = 4;
    ErrorMapBuilder::linesPerTurn = 8;
    // mostSteps and mostLines hold the largest turn seen so far and turns their number. Without
    // the reset they would still show the opening's larger turns.
    Verifier::mostSteps = 0;
    Verifier::turns = 0;
    ErrorMapBuilder::mostLines = 0;
    // A timer of interval 0 fires whenever the event loop comes round with nothing else pending,
    // so the count tells how often the loop got control while the rebuild was going on.
    int served = 0;
    QTimer other;
    other.setInterval(0);
    connect(&other, &QTimer::timeout, [&] { ++served; });
    other.start();
    rebuilt.clear();
    e.window->doRefreshErrorListNow();
    QVERIFY(rebuilt.wait(patience));
    other.stop();
    // Put back ahead of the checks, because a failing QVERIFY2 returns from the test at once and
    // the later tests would run with the small limits.
    Verifier::stepsPerTurn = steps;
    ErrorMapBuilder::linesPerTurn = lines;
    QVERIFY2(Verifier::mostSteps >= 1 && Verifier::mostSteps <= 4, qPrintable(QString::number(Verifier::mostSteps)));
    // At most 4 steps a turn for 40 systems makes at least 40 / 4 = 10 turns. The lower bounds of
    // 1 on the two maxima show that the counters were really in use.
    QVERIFY2(Verifier::turns >= systems / 4, qPrintable(QString::number(Verifier::turns)));
    QVERIFY2(ErrorMapBuilder::mostLines >= 1 && ErrorMapBuilder::mostLines <= 8,
             qPrintable(QString::number(ErrorMapBuilder::mostLines)));
    // Other work ran between the turns: at least once per system group.
    QVERIFY2(served >= systems / 4, qPrintable(QString::number(served)));
    // The last system is in the tree, so the bounds were measured on the whole configuration and
    // not on a part of it.
    QVERIFY(e.window->itemForPath("s39", false, true));
}

void TestActions::verifyRefusesASharedFileOutsideTheDirectory_data()
{
    QTest::addColumn<QString>("path");  // OUTSIDE: the file outside the configuration's directory
    QTest::addColumn<bool>("refused");
    QTest::newRow("absolute name outside") << "OUTSIDE" << true;
    // The name itself lies inside the directory; only following the link shows that the file does
    // not.
    QTest::newRow("link inside leading out") << "link.pem" << true;
    QTest::newRow("link inside leading out, in a folder") << "certs/../link.pem" << true;
    // The counterpart to the refusals: without an accepted row, a check that refused every shared
    // file would pass.
    QTest::newRow("plain file inside") << "inside.pem" << false;
    // Where the appliance keeps its configuration, which is not here: its own file.
    QTest::newRow("the appliance's configuration root")
        << "/usr/local/velkor/conf/samples/shared/openvpn-dh.pem" << false;
}

// F9 judges a shared file as the library does reading the same file: a name outside the
// file's directory, given as such or through a link in it, fails its system, named.
void TestActions::verifyRefusesASharedFileOutsideTheDirectory()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    // conf is the configuration's directory and its parent the outside. The folder certs stays
    // empty, but it has to exist for "certs/../link.pem" to lead anywhere.
    QVERIFY(QDir(dir.path()).mkpath("conf/certs"));
    const QString outside = write(dir, "outside.pem", "secret\n");
    write(dir, "conf/inside.pem", "public\n");
    QVERIFY(QFile::link(outside, dir.filePath("conf/link.pem")));
    // The temporary directory's name is known only at run time, so the row holds a placeholder for
    // it.
    const QString named = path == "OUTSIDE" ? outside : path;
    QByteArray text = sample();
    const QByteArray anchor = "  shared-file services { path \"services\"; }\n";
    // QByteArray::replace does nothing when the anchor is missing, and the test would then verify
    // a sample without the extra shared file.
    QVERIFY(text.contains(anchor));
    text.replace(anchor, anchor + "  shared-file far { path \"" + QFile::encodeName(named) + "\"; }\n");
    OpenedEditor e(write(dir, "conf/a.cml", text));
    QVERIFY(e.opened);
    QAction *verify = nullptr;
    // Found by its key rather than by calling verify(), so that the test goes the way the user
    // does, from the shortcut's action on.
    for (QAction *a : e.window->findChildren<QAction *>())
        if (a->shortcut() == QKeySequence("F9"))
            verify = a;
    QVERIFY(verify);
    // Connected before the trigger, so that the signal cannot be missed however soon it comes.
    QSignalSpy verified(e.window.data(), &GCMLWidget::verified);
    verify->trigger();
    QVERIFY(verified.wait(patience));
    QStringList rows;
    // Read only now because the list does not exist before the first verification. Its top rows
    // hold the verdicts on the systems, the child rows the messages, and the text searched below
    // needs both.
    QTreeWidget *tree = e.window->messageList->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        rows << tree->topLevelItem(i)->text(0);
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            rows << tree->topLevelItem(i)->child(j)->text(0);
    }
    const QString said = rows.join('\n');
    // One comparison serves both kinds of row: the message must be there for a refused name and
    // absent for an accepted one. The name is quoted as the configuration writes it, so
    // "certs/../link.pem" is expected unresolved.
    QCOMPARE(said.contains("CMLS-512-E Shared file '" + named + "' outside the configuration directory"), refused);
    if (refused) {
        QCOMPARE(verified.first().first().toInt(), -1);
        QVERIFY2(!said.contains("successfully verified"), qPrintable(said));
    } else {
        // Accepted means only not refused for its place; other messages about the sample do not
        // fail the row.
        QVERIFY2(!said.contains("CMLS-512-E"), qPrintable(said));
    }
}

// The two places are reported differently: a finding inside a system is a child row of that
// system's verdict, one beside the systems a top row of its own.
void TestActions::movedDefinitionBehindItsUseFailsVerificationAsTheSave_data()
{
    QTest::addColumn<bool>("top");
    QTest::newRow("in a system") << false;
    QTest::newRow("at the top level") << true;
}

// A data variable moved below the variable whose value uses it: F9 names the use, and the
// save refuses the text as F9 does.
void TestActions::movedDefinitionBehindItsUseFailsVerificationAsTheSave()
{
    QFETCH(bool, top);
    QTemporaryDir dir;
    QByteArray text = sample();
    const QByteArray anchor = "  shared-file services { path \"services\"; }\n";
    QVERIFY(text.contains(anchor));
    if (top)
        text.insert(text.indexOf("\nsystem gw") + 1, "set loc = \"a\";\nset datavar_0 = $loc;\n");
    else
        text.replace(anchor, anchor + "  set loc = \"a\";\n  set datavar_0 = $loc;\n");
    // Opened in the valid order, loc before its use. The wrong order is made by the editor's own
    // action, since the point is what an edit leaves behind.
    OpenedEditor e(write(dir, "a.cml", text));
    QVERIFY(e.opened);
    QAction *moveDown = nullptr;
    for (QAction *a : e.window->editMenuActions)
        if (a->text() == "Move &Down")
            moveDown = a;
    QVERIFY(moveDown);
    // The tree is walked by hand: `son` is the first child and `next` the following sibling. First
    // the section gw among the top nodes, then the variable loc among the sons of the root or of
    // gw, as the row asks.
    cml_node *gw = llcfg.root()->son;
    while (gw && !(gw->type == cml_sect && qstrcmp(gw->string, "gw") == 0))
        gw = gw->next;
    QVERIFY(gw);
    cml_node *loc = top ? llcfg.root()->son.get() : gw->son.get();
    while (loc && !(loc->type == cml_vari && qstrcmp(loc->string, "loc") == 0))
        loc = loc->next;
    QVERIFY(loc && TIGCMLCfg::itemOf(loc));
    makeCurrent(e.window, TIGCMLCfg::itemOf(loc));
    // The action follows the current item with a delay, and trigger() on a disabled action does
    // nothing, so the move would be skipped without a word.
    QTRY_VERIFY_WITH_TIMEOUT(moveDown->isEnabled(), patience);
    // Taken before the move, when datavar_0 is still right behind loc. Afterwards the order has to
    // be datavar_0, loc, so the same pointer then has loc as its next node.
    cml_node *use = loc->next;
    QVERIFY(use && qstrcmp(use->string, "datavar_0") == 0);
    moveDown->trigger();
    QCOMPARE(use->next, loc);

    QSignalSpy verified(e.window.data(), &GCMLWidget::verified);
    QAction *verify = nullptr;
    for (QAction *a : e.window->findChildren<QAction *>())
        if (a->shortcut() == QKeySequence("F9"))
            verify = a;
    QVERIFY(verify);
    verify->trigger();
    QVERIFY(verified.wait(patience));
    QCOMPARE(verified.first().first().toInt(), -1);
    // Kept apart, because the level at which the finding appears is part of what is checked.
    QStringList heads, rows;
    QTreeWidget *tree = e.window->messageList->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        heads << tree->topLevelItem(i)->text(0);
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            rows << tree->topLevelItem(i)->child(j)->text(0);
    }
    // What stands beside the systems is said ahead of them, and every system fails with it.
    QVERIFY2(heads.contains("CZMR-718-E ---- System 'gw' verification failed"), qPrintable(heads.join('\n')));
    // Inside a system nothing is to be said ahead of the verdict, so it has to be the very first
    // row.
    if (!top)
        QCOMPARE(heads.first(), QString("CZMR-718-E ---- System 'gw' verification failed"));
    QVERIFY2((top ? heads : rows).join('\n').contains("datavar_0: Variable/path '$loc' dereferencing failed"),
             qPrintable((heads + rows).join('\n')));
    // Neither level may claim success: a verdict of failure next to a message of success would be
    // a contradiction.
    QVERIFY2(!(heads + rows).join('\n').contains("successfully verified"), qPrintable((heads + rows).join('\n')));

    // Drops the box from the opening, so that the text looked for below can only come from the
    // save.
    e.boxes.texts.clear();
    const QString saved = dir.filePath("saved.cml");
    // A refusal has three sides, all checked: the call says no, no file is left under the new
    // name, and the box names the variable that could not be resolved.
    QVERIFY(!e.window->saveAs(saved));
    QVERIFY(!QFile::exists(saved));
    QVERIFY2(e.boxes.texts.join('\n').contains("$loc"), qPrintable(e.boxes.texts.join('\n')));
}

void TestActions::messageListRowsAndNextMessage()
{
    QTemporaryDir dir;
    // Too little for a valid system, on purpose: the verification has to fail to give the list a
    // verdict with messages under it.
    OpenedEditor e(write(dir, "a.cml", "version \"VELKOR-3_12_2-H3\";\nsystem bare {\n  hostname gw;\n}\n"));
    QVERIFY(e.opened);
    // F8 before the first F9 does nothing.
    e.window->nextMessageAction->trigger();
    // The list is built by the first verification, so until then the pointer is null and F8 has
    // nothing to step through.
    QVERIFY(!e.window->messageList);
    QSignalSpy verified(e.window.data(), &GCMLWidget::verified);
    e.window->verify();
    QVERIFY(verified.wait(patience));
    CmlErrWidget *list = e.window->messageList;
    QCOMPARE(list->treeWidget->topLevelItemCount(), 1);
    QTreeWidgetItem *system = list->treeWidget->topLevelItem(0);
    QCOMPARE(system->text(0), QString("CZMR-718-E ---- System 'bare' verification failed"));
    QVERIFY(system->childCount() > 0);
    QVERIFY(system->isExpanded());
    // A fresh list has no current row, which is why the first F8 lands on the top row and not on
    // the one after it.
    QVERIFY(!list->treeWidget->currentItem());
    e.window->nextMessageAction->trigger();
    QCOMPARE(list->treeWidget->currentItem(), system);
    QTreeWidgetItem *last = system->child(system->childCount() - 1);
    // Jumps to the end of the list; from there F8 stays where it is and does not start again at
    // the top.
    list->treeWidget->setCurrentItem(last);
    e.window->nextMessageAction->trigger();
    QCOMPARE(list->treeWidget->currentItem(), last);

    // Baseline mode: nothing new counts nothing; the old rows are greyed.
    CmlErrWidget baseline(nullptr, e.window, true);
    // The verdict and the count are separate things here: the system still fails, hence -1,
    // although none of its messages is new, hence a count of 0.
    QCOMPARE(baseline.refresh(), -1);
    QCOMPARE(baseline.count(), 0);
    QVERIFY(baseline.treeWidget->topLevelItem(0)->child(0)->isDisabled());
}

// Whole lists are compared, separators included, so an entry added, dropped or moved anywhere has
// to be entered here too.
void TestActions::menusAndToolbarHoldTheirEntries()
{
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", sample()));
    QVERIFY(e.opened);
    GCMLWidget *w = e.window;
    QStringList bar;
    for (QObject *o : w->toolBarItems)
        bar << (qobject_cast<QAction *>(o)->isSeparator() ? QString("|") : qobject_cast<QAction *>(o)->text());
    // A local window: no commit button. The add action shows the item's title once it has a target.
    QCOMPARE(bar, (QStringList{"Save the configuration as a local file", "Show differences", "|", "Toggle range",
                               "Exclude selected element from the set (Ctrl+N)", "|", "Toggle combobox/explicit value",
                               "|", "Move &Down", "Move &Up", "&Remove", "&Hide/Unhide", "|",
                               bar.at(13), "|", "Cut configuration item/section",
                               "Copy configuration item/section", "Paste configuration item/section", "|",
                               "Find in configuration tree", "|", "Verify the configuration", "Next &Message", "|",
                               "Show/Hide Bookmarks Window", "Show/Hide Relevants Window"}));
    // The comparison above sets position 13 against itself, because its text depends on whether
    // the add action has a target; this line holds it to the two texts possible.
    QVERIFY(bar.at(13) == "Add new node" || bar.at(13) == "Add new node...");
    QStringList menus;
    for (QAction *m : w->menuBar()->actions())
        menus << m->text();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Insert", "&Verify", "&Settings", "&Help"}));
    // Takes the menus by position, which is sound because their order was compared just before: 0
    // is File, 6 is Help.
    auto menu = [w](int i) { return texts(w->menuBar()->actions().at(i)->menu()->actions()); };
    QCOMPARE(menu(0), (QStringList{"Commit the configuration to Velkor", "Save the configuration as a local file",
                                   "Show differences", "|", "&Exit"}));
    // Move Up stands before Move Down here and in the context menu; the toolbar has them the other
    // way round.
    QCOMPARE(menu(1), (QStringList{"Toggle range", "Exclude selected element from the set (Ctrl+N)", "|",
                                   "Toggle combobox/explicit value", "|", "Move &Up", "Move &Down", "|", "&Remove",
                                   "Undo Removal", "&Hide/Unhide", "|", "Cut configuration item/section",
                                   "Copy configuration item/section", "Paste configuration item/section", "|",
                                   "Find in configuration tree", "|", "Expand current tree node recursively",
                                   "Collapse current tree node recursively"}));
    QCOMPARE(menu(2), (QStringList{"Configuration Toolbar", "|", "View expanded configuration", "|", "Preferences", "|",
                                   "Show/Hide Bookmarks Window", "Show/Hide Relevants Window"}));
    QCOMPARE(menu(3), (QStringList{"Insert new node as &first child", "Insert new node as &last child",
                                   "Add node &next to this node", "Configuration wizard"}));
    QCOMPARE(menu(4), (QStringList{"Verify the configuration", "Next &Message"}));
    QCOMPARE(menu(5), QStringList{"Preferences"});
    QCOMPARE(menu(6), (QStringList{"Velkor Help", "|", "About Qt", "About Velkor GUI"}));
    QCOMPARE(texts(w->insertMenuActions.at(1)->menu()->actions()).size(), 8);
    // Each number is a bit for the kind of node plus the place, here 2 for last child: 16 + 2 =
    // 18, 32 + 2 = 34, up to 2048 + 2 = 2050. The eight numbers match the eight entries counted
    // above, and performAction takes the same ids.
    QCOMPARE(EditorActions::insertionNumbers(2), (QList<int>{18, 34, 66, 130, 258, 2050, 514, 1026}));
    QStringList popup;
    for (QObject *o : w->contextMenuItems)
        popup << (qobject_cast<QAction *>(o)->isSeparator() ? QString("|") : qobject_cast<QAction *>(o)->text());
    QCOMPARE(popup, (QStringList{"Move &Up", "Move &Down", "|", "&Remove", "&Hide/Unhide", "|",
                                 "Insert new node as &first child", "Insert new node as &last child",
                                 "Add node &next to this node", "Configuration wizard", "|",
                                 "Cut configuration item/section", "Copy configuration item/section",
                                 "Paste configuration item/section", "|", "Find in configuration tree", "|",
                                 "Expand current tree node recursively", "Collapse current tree node recursively",
                                 "|", "View expanded configuration: Current subtree", "|", "&Bookmark this node",
                                 "Highlight relevant nodes"}));
    // Keys: Ctrl+S commits; the relevants window has a key of its own beside the range toggle.
    QCOMPARE(w->commitAction->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(w->nextMessageAction->shortcut(), QKeySequence("F8"));
    // The window has its commit, so the action serves it.
    QVERIFY(w->commitAction->isEnabled());
}

// The bookmark and relevants actions serve the window: the toggles with or without a current
// item, the bookmark with one, the highlight only on a proxy.
void TestActions::docksAreReachedFromTheActions()
{
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", sample()));
    QVERIFY(e.opened);
    GCMLWidget *w = e.window;
    // Looks an action up by its exact text, the & of the mnemonic included. The null pointer is
    // cast because both returns of a lambda must have the same type for it to be deduced.
    auto action = [w](const QString &text) {
        for (QAction *a : w->findChildren<QAction *>())
            if (a->text() == text)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    QAction *relevants = action("Show/Hide Relevants Window");
    QAction *bookmarks = action("Show/Hide Bookmarks Window");
    QAction *bookmark = action("&Bookmark this node");
    QAction *highlight = action("Highlight relevant nodes");
    QVERIFY(relevants && bookmarks && bookmark && highlight);
    // One dock of each, whoever builds them.
    QCOMPARE(w->findChildren<RelevantsDockWidget *>().size(), 1);
    QCOMPARE(w->findChildren<BookmarksDockWidget *>().size(), 1);
    QDockWidget *relevantsDock = w->relevantsDock;
    QDockWidget *bookmarksDock = w->bookmarksDock;

    // Shortcuts reach a window only while it is active, so the simulated keys below depend on this
    // wait and on the focus set after it.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->treeView()->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return relevants->isEnabled() && bookmarks->isEnabled(); }, patience));
    QVERIFY(!relevantsDock->isVisible());
    QVERIFY(!relevants->isChecked());
    // The key of the relevants window, then the toolbar's toggle closes it again.
    QTest::keyClick(w->treeView(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QTest::qWaitFor([&] { return relevantsDock->isVisible(); }, patience));
    // The check mark has to follow the dock however it was opened; here the key opened it, not the
    // toggle.
    QVERIFY(QTest::qWaitFor([&] { return relevants->isChecked(); }, patience));
    relevants->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !relevantsDock->isVisible(); }, patience));
    QTest::keyClick(w->treeView(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return bookmarksDock->isVisible(); }, patience));
    QVERIFY(QTest::qWaitFor([&] { return bookmarks->isChecked(); }, patience));

    // A system is no proxy: it can be bookmarked but not highlighted for.
    TIGCMLCfg *system = makeCurrent(w, w->itemForPath("gw", false, true));
    QVERIFY(system);
    // Waiting for the bookmark action first shows that the actions have caught up with the new
    // current item; only then does the highlight being disabled say something about this item.
    QVERIFY(QTest::qWaitFor([&] { return bookmark->isEnabled(); }, patience));
    QVERIFY(!highlight->isEnabled());
    // The current item does not take the window's toggles from it.
    QVERIFY(relevants->isEnabled() && bookmarks->isEnabled() && bookmarks->isChecked());
    // Stands in for the question to the user and accepts the suggested description, so no dialog
    // waits for an answer.
    BookmarksDockWidget::askDescription = [](QWidget *, const QString &, const QString &text) { return text; };
    bookmark->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->bookmarksDock->list()->topLevelItemCount(), 1, patience);
    const QString entry = w->bookmarksDock->list()->topLevelItem(0)->text(0);
    QCOMPARE(entry, QString("system gw (root.gw)"));

    // The proxy is taken from the dock's own list, where each row keeps its tree item as a QObject
    // pointer in the user role; the cast gives null if the row holds something else.
    QTreeWidget *proxies = w->relevantsWidget->tvProxies;
    TIGCMLCfg *proxy = nullptr;
    for (int row = 0; row < proxies->topLevelItemCount(); ++row)
        if (proxies->topLevelItem(row)->text(0) == "imap")
            proxy = qobject_cast<TIGCMLCfg *>(proxies->topLevelItem(row)->data(0, Qt::UserRole).value<QObject *>());
    QVERIFY(proxy && proxy->isProxy());
    makeCurrent(w, proxy);
    QVERIFY(QTest::qWaitFor([&] { return highlight->isEnabled(); }, patience));
    highlight->trigger();
    // The dock was closed again further up, so its being visible now is the work of the highlight
    // action.
    QVERIFY(QTest::qWaitFor([&] { return relevantsDock->isVisible(); }, patience));
    // All rows are gathered, not just the one expected, so that a second checked proxy would fail
    // the test too.
    QList<QTreeWidgetItem *> checked;
    for (int row = 0; row < proxies->topLevelItemCount(); ++row)
        if (proxies->topLevelItem(row)->checkState(0) == Qt::Checked)
            checked << proxies->topLevelItem(row);
    QCOMPARE(checked.size(), 1);
    QCOMPARE(checked.first()->text(0), QString("imap"));
}

// An id is a kind bit plus a place bit: 1 first child, 2 last child, 4 next to the item. So 514 =
// 512 + 2 is an include as last child and 516 = 512 + 4 one behind the item. In `enabled`, 1 is
// allowed, 0 a valid id refused for this item, and -1 no insertion id at all.
void TestActions::actionIdsFollowTheItem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<QString>("call");
    QTest::newRow("include last son of the root") << "" << 514 << 1 << "addInclude 2";
    QTest::newRow("include in a system") << "gw" << 514 << 0 << "";
    QTest::newRow("include behind a system") << "gw" << 516 << 1 << "addInclude 4";
    QTest::newRow("loop into the root") << "" << 258 << 0 << "";
    QTest::newRow("loop into a system") << "gw" << 258 << 1 << "addFor 2";
    // 17 = 16 + 1, and the call carries type 0 and place 1. Kind 128 reaches the same addNode with
    // type 1, as the row for 130 shows.
    QTest::newRow("section first son") << "gw" << 17 << 1 << "addNode 0 1";
    QTest::newRow("data variable") << "gw" << 34 << 1 << "addDataVar 2";
    QTest::newRow("section variable application") << "gw" << 130 << 1 << "addNode 1 2";
    // Two place bits and no kind: nothing to insert. The next two rows miss the place, and have a
    // kind bit above the known ones.
    QTest::newRow("id 3") << "gw" << 3 << -1 << "";
    QTest::newRow("kind without place") << "gw" << 16 << -1 << "";
    QTest::newRow("unknown kind") << "gw" << 4096 + 2 << -1 << "";
}

void TestActions::actionIdsFollowTheItem()
{
    QFETCH(QString, path);
    QFETCH(int, id);
    QFETCH(int, enabled);
    QFETCH(QString, call);
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", sample()), {"OK", "OK"});
    QVERIFY(e.opened);
    TIGCMLCfg *item = path.isEmpty() ? e.window->rootItem() : e.window->itemForPath(path, false, true);
    QVERIFY(item);
    makeCurrent(e.window, item);
    // The item's answers are read only once the tree has the focus, which comes some time after
    // makeCurrent has asked for it.
    QVERIFY(QTest::qWaitFor([&] { return item->treeHasFocus(); }, patience));
    // Without the tree editing every add action is refused.
    TreeEditing::install(nullptr);
    // Only the rows that are allowed later can show the difference: the same id gives 0 now and 1
    // once the recorder is installed.
    if (enabled == 1)
        QCOMPARE(item->isActionEnabled(id), 0);
    RecordingEditing editing;
    TreeEditing::install(&editing);
    QCOMPARE(item->isActionEnabled(id), enabled);
    if (enabled == 1) {
        item->performAction(id);
        QCOMPARE(editing.calls, QStringList{call});
    } else if (enabled == -1) {
        // An id that is no insertion is passed over; the recorder has to stay empty.
        item->performAction(id);
        QVERIFY(editing.calls.isEmpty());
    } else {
        // A refused insertion may still be performed: it ends in a box instead of a call. The
        // box's text follows the place bit: 258 has no 4 in it, so it speaks of adding "to" the
        // node and not "next to" it.
        item->performAction(id);
        QVERIFY(editing.calls.isEmpty());
        QCOMPARE(e.boxes.texts.last(), (id & 4) ? QString("Cannot add node next to the selected node.")
                                                : QString("Cannot add node to the selected node."));
    }
    // The recorder is a local of this test, and the editing is reached through a plain pointer to
    // it, so it is taken out before the scope ends.
    TreeEditing::install(nullptr);
}

void TestActions::iconsOpen()
{
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", sample()));
    QVERIFY(e.opened);
    QList<QAction *> all = e.window->findChildren<QAction *>();
    int checked = 0;
    for (QAction *a : all) {
        if (a->isSeparator() || a->icon().isNull())
            continue;
        // An icon is not null as soon as it has a file name, even if that file cannot be read;
        // asking for a pixmap is what really loads it.
        QVERIFY2(!a->icon().pixmap(16, 16).isNull(), qPrintable(a->text()));
        ++checked;
    }
    // Guards the loop itself: with no icons found it would have checked nothing and passed.
    QVERIFY(checked > 25);
    // These pictures are looked up by name in the resources, whether or not an action carries
    // them.
    for (const char *name : {"i", "green", "error", "warning", "goto", "lights"})
        QVERIFY2(QFile::exists(QString(":/res/%1.svg").arg(name)), name);
}

// From the menu of a window on a local file: refused.
void TestActions::certificateWizardNeedsTheAppliance()
{
    QTemporaryDir dir;
    OpenedEditor e(write(dir, "a.cml", sample()));
    QVERIFY(e.opened);
    QAction *entry = nullptr;
    for (QAction *a : e.window->findChildren<QAction *>())
        if (a->text() == "Generate CA and server certificates")
            entry = a;
    // The entry stays enabled on a local file; the refusal comes as a box when it is chosen, not
    // as a greyed entry.
    QVERIFY(entry && entry->isEnabled());
    e.boxes.texts.clear();
    entry->trigger();
    // Compared as a whole list, so exactly one box may appear. No wait is needed: the box has been
    // shown and answered by the time trigger() returns.
    QCOMPARE(e.boxes.texts, QStringList{"The Certificate Authority and server certificates generation wizard can only "
                                      "be used while connected to remote Velkor machine."});
}

// Supplies main() with an application object for the windows. The moc file is included below
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestActions)
#include "test_actions.moc"
