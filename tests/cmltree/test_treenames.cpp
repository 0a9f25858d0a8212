// Renaming sections, comment lines kept by key, case branches added from the switch
// pane, and removals undone after another configuration was opened.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"

#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using pane_fixture::fixture;
using pane_fixture::gw;
using pane_fixture::itemOf;
using pane_fixture::open;
using pane_fixture::select;
using pane_fixture::son;

// Each call writes to the same out.cml in the given directory, so two states are compared through
// the returned bytes, as the undo test does with first and whole.
QByteArray printed(const QTemporaryDir &dir)
{
    return pane_fixture::savedText(dir.filePath(QStringLiteral("out.cml")));
}

// Reads the engine's own list, following next from the first son, so it shows what the nodes hold
// whatever the tree displays. A null parent gives an empty list.
QStringList sonTexts(cml_node *parent)
{
    QStringList texts;
    // A node with a non-empty string is listed by it, such as "lan" or "# one"; the others fall
    // back to their keyword, which is how "hostname" gets into the expected lists.
    for (cml_node *n = parent ? parent->son : nullptr; n; n = n->next)
        texts << QString::fromLatin1(n->string && n->string[0] ? n->string.get() : cml_node_keyword(n));
    return texts;
}

// The counterpart of sonTexts on the tree side: it takes the displayed text of the direct
// children, so a tree left stale after an engine change shows up as a difference. The item must
// not be null.
QStringList childTexts(TIGCMLCfg *item)
{
    QStringList texts;
    for (int row = 0; row < item->childCount(); ++row)
        texts << item->child(row)->data(0, Qt::DisplayRole).toString();
    return texts;
}

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Every test opens its own editor, but llcfg and TreeEditor::instance() are reached
// globally, so state left there can carry over; tests reset or check it before relying on it.
class TestTreeNames : public QObject
{
    Q_OBJECT

private slots:
    void renameAsksUntilTheEngineTakesTheName_data();
    void renameAsksUntilTheEngineTakesTheName();
    void commentLineIsReplacedByItsKey_data();
    void commentLineIsReplacedByItsKey();
    void switchPaneAddsACaseBranch();
    void undoRemovalAfterAnotherFileKeepsToTheNewTree();
    void stringWithBracesIsAValidValue_data();
    void stringWithBracesIsAValidValue();
};

// A question with no answer left counts as cancelled. So "two words" alone leads to two questions,
// the refused name and then the cancel, and an empty list still leads to one.
void TestTreeNames::renameAsksUntilTheEngineTakesTheName_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("questions");
    QTest::newRow("a free name") << QStringList{"lan2"} << true << "lan2" << 1;
    QTest::newRow("a taken name, then a free one") << QStringList{"wan", "lan2"} << true << "lan2" << 2;
    QTest::newRow("an invalid name, then cancel") << QStringList{"two words"} << false << "lan" << 2;
    QTest::newRow("cancelled") << QStringList{} << false << "lan" << 1;
}

void TestTreeNames::renameAsksUntilTheEngineTakesTheName()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, renamed);
    QFETCH(QString, name);
    QFETCH(int, questions);
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    cml_node *lan = son(gw(), cml_sect, "lan");
    TIGCMLCfg *item = itemOf(lan);
    QVERIFY(item);
    // Set once the file is open, so the answers go to the questions rename() asks.
    e.boxes.answers = answers;
    // The recorded box texts pile up, so the count taken here separates those of rename() from
    // earlier ones.
    const int before = int(e.boxes.texts.size());
    QCOMPARE(item->rename(QStringLiteral("interface")), renamed);
    // Read through the node pointer taken before the rename: the same node carries the new name,
    // or still "lan" after a cancel.
    QCOMPARE(QString::fromLatin1(lan->string.get()), name);
    const QStringList asked = e.boxes.texts.mid(before);
    QCOMPARE(asked.size(), questions);
    // The first question has its own wording, and only the repeats mention an invalid name. With
    // the answers "wan" and "lan2" the loop below checks exactly one repeat.
    QCOMPARE(asked.first(), QString("Enter new name for the interface section:"));
    for (const QString &again : asked.mid(1))
        QCOMPARE(again, QString("You entered invalid section name!\nEnter unique name for the interface section:"));
}

// The key is "Stamp," with its comma, which is why "# Stampede" does not match and stays. A
// matching line keeps its place, as after hostname in the second row, while a new one goes to the
// front.
void TestTreeNames::commentLineIsReplacedByItsKey_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("sons");
    QTest::newRow("none yet: the line comes first")
        << "system gw { hostname gw; }" << QStringList{"# Stamp, now", "hostname"};
    QTest::newRow("written by hand with a blank")
        << "system gw {\n  hostname gw;\n  # Stamp, then\n}" << QStringList{"hostname", "# Stamp, now"};
    // The blank after the sign is not needed for a match, but the replaced line is written with
    // one.
    QTest::newRow("written without a blank")
        << "system gw {\n  #Stamp, then\n  hostname gw;\n}" << QStringList{"# Stamp, now", "hostname"};
    QTest::newRow("another key stays") << "system gw {\n  # Stampede\n  hostname gw;\n}"
                                       << QStringList{"# Stamp, now", "# Stampede", "hostname"};
}

void TestTreeNames::commentLineIsReplacedByItsKey()
{
    QFETCH(QString, section);
    QFETCH(QStringList, sons);
    QTemporaryDir dir;
    const QString file = dir.filePath("stamp.cml");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("version \"VELKOR-3_12_2-H3\";\n" + section.toLatin1() + "\n");
    // Closing flushes the buffered text, so the editor loads the complete file.
    f.close();
    OpenedEditor e(file);
    QVERIFY(e.opened);
    TIGCMLCfg *system = itemOf(gw());
    // Two calls with one key: the second has to find the line the first one left. If it added
    // another instead, the son list would hold both "# Stamp, first" and "# Stamp, now".
    system->setCommentLine(QStringLiteral("Stamp,"), QStringLiteral("Stamp, first"));
    system->setCommentLine(QStringLiteral("Stamp,"), QStringLiteral("Stamp, now"));
    QCOMPARE(sonTexts(gw()), sons);
    QVERIFY(llcfg.isModified());
    // The tree shows what the nodes hold.
    QVERIFY(childTexts(system).join('|').contains("Stamp, now"));
    // Guards against an item that still displays the text of the first call.
    QVERIFY(!childTexts(system).join('|').contains("first"));
    QVERIFY(printed(dir).contains("# Stamp, now"));
}

void TestTreeNames::switchPaneAddsACaseBranch()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    auto *pane = open<SwitchDetail>(e, "switch $dv");
    QVERIFY(pane);
    TIGCMLCfg *item = pane->getTIGCMLCfg();
    auto *button = pane->findChild<QPushButton *>("addCaseBranch");
    QVERIFY(button);
    QCOMPARE(button->text(), QString("Add case branch"));
    QVERIFY(!button->icon().isNull());
    // Clears the flag, so that the check after the click can only be met by the click itself.
    llcfg.setModified(0);
    button->click();
    // The branch is the switch's last son, in the engine and in the tree, and current.
    QCOMPARE(sonTexts(item->node), (QStringList{"param_0", "param_1", "a", "val_0"}));
    auto *branch = qobject_cast<TIGCMLCfg *>(item->child(item->childCount() - 1));
    QVERIFY(branch);
    // Three steps from the first son, param_0, lead over param_1 and a to val_0, so the last tree
    // child and the last engine son are the same branch.
    QCOMPARE(branch->node, item->node->son->next->next->next);
    QCOMPARE(e.window->treeView()->currentIndex(), e.window->model()->indexForItem(branch, 0));
    QVERIFY(llcfg.isModified());

    // A hidden switch offers neither button.
    select(e, {item});
    item->setHide(true);
    QVERIFY(item->isHidden());
    // Moves to another entry first, so that the switch is opened anew after it was hidden.
    QVERIFY(open<DetailParent>(e, "hostname", true));
    // The text is asked from the item instead of repeating "switch $dv", so the search does not
    // depend on how a hidden item is displayed.
    auto *hidden = open<SwitchDetail>(e, item->data(0, Qt::DisplayRole).toString());
    QVERIFY(hidden);
    QVERIFY(!hidden->findChild<QPushButton *>("addCaseBranch"));
}

void TestTreeNames::undoRemovalAfterAnotherFileKeepsToTheNewTree()
{
    QTemporaryDir dir;
    // Declared outside the block because it has to outlive the first editor, which is destroyed at
    // the closing brace.
    QByteArray first;
    {
        // Three sections removed at once: one undo would bring back all three.
        OpenedEditor e(fixture("edit.cml"), {"OK", "Yes"});
        QVERIFY(e.opened);
        select(e, {itemOf(son(gw(), cml_sect, "lan")), itemOf(son(gw(), cml_sect, "wan")),
                   itemOf(son(gw(), cml_sect, "dmz"))});
        // Called on one item but applied to the whole selection: lan, wan and dmz are all gone
        // afterwards.
        itemOf(son(gw(), cml_sect, "lan"))->removeThisNodeAction();
        QCOMPARE(sonTexts(gw()), (QStringList{"hostname", "# one", "# two", "# three", "ext"}));
        first = printed(dir);
        QVERIFY(TreeEditor::instance().hasUndeleteGroups());
    }
    // The same file again.
    OpenedEditor e(fixture("edit.cml"), {"OK", "Yes", "Yes"});
    QVERIFY(e.opened);
    const QByteArray whole = printed(dir);
    // The reloaded configuration has its three sections again, so nothing of the first editor's
    // removals is left in it.
    QVERIFY(whole != first);
    // The groups of the first tree's removals went with it: the engine's stack did too,
    // and a node of the new tree may take the memory of one of them.
    QVERIFY(!TreeEditor::instance().hasUndeleteGroups());
    // One removal, then a cut: undo brings back the cut alone.
    select(e, {itemOf(son(gw(), cml_sect, "ext"))});
    itemOf(son(gw(), cml_sect, "ext"))->removeThisNodeAction();
    // Each section is selected and cut by itself, which makes three separate undo steps on top of
    // the removal of ext. They come back in reverse: dmz, wan, lan, then ext.
    for (const char *name : {"lan", "wan", "dmz"}) {
        select(e, {itemOf(son(gw(), cml_sect, name))});
        itemOf(son(gw(), cml_sect, name))->cut();
    }
    QCOMPARE(sonTexts(gw()), (QStringList{"hostname", "# one", "# two", "# three"}));
    TIGCMLCfg *system = itemOf(gw());
    QVERIFY(system->undeleteIsEnabled());
    system->undelete();
    QCOMPARE(sonTexts(gw()), (QStringList{"hostname", "# one", "# two", "# three", "dmz"}));
    system->undelete();
    // wan returns in front of dmz although it was restored later: undo puts a section back at its
    // old place, not at the end.
    QCOMPARE(sonTexts(gw()), (QStringList{"hostname", "# one", "# two", "# three", "wan", "dmz"}));
    // The two steps still open are lan and then ext.
    system->undelete();
    system->undelete();
    // Comparing the saved bytes covers the order and content of everything, not just the names.
    QCOMPARE(printed(dir), whole);
    // The tree does not have one child per son here: the engine holds eight, namely the five left
    // after the first removal plus lan, wan and dmz.
    QCOMPARE(childTexts(system).size(), 6);
}

// Quotes given with the value are kept and not doubled. Text with braces gets quotes when it has
// none, so a{} is printed as "a{}", while a plain word stays bare.
void TestTreeNames::stringWithBracesIsAValidValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("printed");
    QTest::newRow("quoted, braces inside") << "\"a{}b\"" << "\"a{}b\"";
    QTest::newRow("quoted, braces alone") << "\"{}\"" << "\"{}\"";
    QTest::newRow("quoted, a list") << "\"{ a, b }\"" << "\"{ a, b }\"";
    QTest::newRow("text with braces") << "a{}" << "\"a{}\"";
    QTest::newRow("braces alone") << "{}" << "\"{}\"";
    QTest::newRow("a word") << "plain" << "plain";
}

void TestTreeNames::stringWithBracesIsAValidValue()
{
    QFETCH(QString, value);
    QFETCH(QString, printed);
    QTemporaryDir dir;
    const QString file = dir.filePath("braces.cml");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n  shared-file a { path \"x\"; }\n}\n");
    f.close();
    OpenedEditor e(file);
    QVERIFY(e.opened);
    TIGCMLCfg *item = pane_fixture::find(e.window->rootItem(), "path", true);
    QVERIFY(item);
    QVERIFY(item->setElementValue("name", value));
    const QByteArray text = pane_fixture::savedText(dir.filePath("out.cml"));
    // Matching from the keyword to the semicolon pins the whole value, so extra quotes or a
    // cut-off text would fail.
    QVERIFY2(text.contains("path " + printed.toLatin1() + ";"), text.constData());
    // The pane's line editor takes the value it shows.
    auto *pane = open<ItemDetail>(e, "path", true);
    QVERIFY(pane);
    auto *line = pane->findChild<C3HEditor *>();
    QVERIFY(line);
    // The line shows the printed form, not the text that was entered: for a{} it holds the quotes
    // too.
    QCOMPARE(line->text(), printed);
    // The check is run explicitly, so the result read next belongs to the text now in the line.
    line->checkValidity();
    QVERIFY2(line->isValid(), qPrintable(line->errors().join('|')));
    // isVisibleTo asks whether the button would show if the pane did, so a pane that is not on
    // screen cannot make this pass by accident.
    QVERIFY(!line->validityToolButton()->isVisibleTo(pane));
}

QTEST_MAIN(TestTreeNames)
#include "test_treenames.moc"
