// What the panes, the creation dialog and the item menu let through is a configuration
// that loads again: names the reader reads as words, comment lines it reads as one,
// text the 8-bit files can hold, nothing behind a loop's control variable.
#include "tests/kit/appliance_bytes.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/cmltree/varpanes.h"
#include "gui/editor/createcmlnodedialog.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "runtime/qt/codec.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

using pane_fixture::fixture;
using pane_fixture::gw;
using pane_fixture::itemOf;
using pane_fixture::select;
using pane_fixture::son;

// A field counts as refused when its palette's Base colour is exactly this yellow.
bool refusedLook(QWidget *field)
{
    return field->palette().color(QPalette::Base) == QColor(255, 228, 35);
}

// Looks at the direct sons only, in their order. A null parent gives null, so a failed lookup can
// be passed in and shows up at the caller's check.
cml_node *firstOf(cml_node *parent, unsigned type)
{
    for (cml_node *n = parent ? parent->son : nullptr; n; n = n->next)
        if (n->type == type)
            return n;
    return nullptr;
}

// Makes the node's item current and waits for its pane.
template <class Pane>
Pane *paneOf(OpenedEditor &e, cml_node *node)
{
    return pane_fixture::openItem<Pane>(e, itemOf(node));
}

// A name of that length the name syntax takes.
QByteArray nameOfLength(int length)
{
    // An "n" followed by length - 1 times "x": 63 gives "n" and 62 "x". The length must be at
    // least 1.
    return "n" + QByteArray(length - 1, 'x');
}

// Pasted over the whole field, as a user pastes a name.
void pasteInto(QLineEdit *field, const QString &text)
{
    // Goes through the system clipboard and replaces what it held. Unlike setText(), paste()
    // counts as a user's edit, so the checks bound to textEdited run too.
    QGuiApplication::clipboard()->setText(text);
    field->setFocus();
    field->selectAll();
    field->paste();
}

// The renaming field of a pane, and the node it renames.
struct Renaming
{
    // Both stay null until found; the test checks them before use.
    QLineEdit *field = nullptr;
    cml_node *node = nullptr;
};

// Turns the pane's name from the data row into a node of the fixture and the field that renames
// it. The panes keep that field in different places, hence a branch for each. If the pane does not
// open, the field stays null.
Renaming renamingIn(OpenedEditor &e, const QString &pane)
{
    Renaming r;
    if (pane == "section") {
        r.node = son(gw(), cml_sect, "lan");
        if (auto *p = paneOf<SectionDetail>(e, r.node))
            r.field = p->findChild<SectionNameEditor *>();
    } else if (pane == "data variable") {
        r.node = son(llcfg.root(), cml_vari, "dw");
        if (auto *p = paneOf<DataVarDetail>(e, r.node))
            r.field = p->nameEdit;
    } else if (pane == "loop variable") {
        r.node = firstOf(gw(), cml_fors);
        // The pane's one field that stops at 64 characters; the list's take more.
        if (auto *p = paneOf<ForDetail>(e, r.node))
            for (QLineEdit *field : p->findChildren<QLineEdit *>())
                if (field->maxLength() == 64)
                    r.field = field;
    } else {
        // The parameter rows of the section-variable and switch panes.
        cml_node *owner = pane == "section variable" ? son(gw(), cml_vars, "pair") : firstOf(gw(), cml_swis);
        // The first parameter of the owner is renamed. A name the branches above do not know ends
        // here too and is treated as a switch parameter.
        r.node = firstOf(owner, cml_vari);
        // The casts give the two pane types the common type the conditional expression needs.
        QWidget *p = pane == "section variable" ? static_cast<QWidget *>(paneOf<SectVarDefDetail>(e, owner))
                                                : static_cast<QWidget *>(paneOf<SwitchDetail>(e, owner));
        // Each parameter has its own row, so the right one is found by its node and not by its
        // position.
        if (p)
            for (DataVarDetail *row : p->findChildren<DataVarDetail *>())
                if (row->paneNode() == r.node)
                    r.field = row->nameEdit;
    }
    return r;
}

// The printed configuration loads again in the library; what it printed holds the name.
bool loadsWith(const QString &file, const QByteArray &name)
{
    // Loading replaces the configuration held by llcfg, so the tests call this only after the
    // block with their editor has closed. A result other than 0 means that the file was not read.
    if (llcfg.load(QFile::encodeName(file).constData()) != 0)
        return false;
    // A second file name keeps the file under test as it was saved.
    const QString again = file + QStringLiteral(".again");
    return pane_fixture::savedText(again).contains(name);
}

}  // namespace

class TestReadBack : public QObject
{
    Q_OBJECT

private slots:
    void panesRefuseNamesTheReaderRefuses_data();
    void panesRefuseNamesTheReaderRefuses();
    void creationDialogRefusesNamesTheReaderRefuses_data();
    void creationDialogRefusesNamesTheReaderRefuses();
    void commentPaneRefusesLinesTheReaderRefuses_data();
    void commentPaneRefusesLinesTheReaderRefuses();
    void nothingIsOfferedBehindTheLoopVariable();
};

// Five panes with four lengths make twenty rows, named like "section 63". 63 is the longest name
// taken and 64 the first refused; 65 and 80 are longer than the fields hold.
void TestReadBack::panesRefuseNamesTheReaderRefuses_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<int>("length");
    for (const char *pane : {"section", "data variable", "section variable", "loop variable", "switch parameter"})
        for (int length : {63, 64, 65, 80})
            QTest::addRow("%s %d", pane, length) << QString(pane) << length;
}

// Pastes a name into a pane's renaming field and checks field, node and printed file together. The
// inner block ends the editor before the saved file is loaded again.
void TestReadBack::panesRefuseNamesTheReaderRefuses()
{
    QFETCH(QString, pane);
    QFETCH(int, length);
    const QByteArray name = nameOfLength(length);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.cml"));
    {
        OpenedEditor e(fixture("readback.cml"));
        QVERIFY(e.opened);
        Renaming r = renamingIn(e, pane);
        QVERIFY(r.node);
        QVERIFY(r.field);
        const QByteArray before(r.node->string);
        // The whole print serves as the reference: a refused name must not change a byte of it.
        const QByteArray printed = pane_fixture::savedText(saved);
        pasteInto(r.field, QString::fromLatin1(name));
        if (length == 63) {
            QVERIFY(!refusedLook(r.field));
            QCOMPARE(QByteArray(r.node->string), name);
            QVERIFY(pane_fixture::savedText(saved).contains(name));
        } else {
            // The field stops at 64 characters, and those are refused too.
            QVERIFY(refusedLook(r.field));
            // For 65 and 80 the field holds the first 64 characters. These must not be written
            // either, or the user would get a shortened name without being told.
            QCOMPARE(QByteArray(r.node->string), before);
            QCOMPARE(pane_fixture::savedText(saved), printed);
        }
    }
    // Only now is the editor gone; the file was last saved with the new name in it.
    if (length == 63)
        QVERIFY(loadsWith(saved, name));
}

void TestReadBack::creationDialogRefusesNamesTheReaderRefuses_data()
{
    QTest::addColumn<int>("length");
    for (int length : {63, 64, 65, 80})
        QTest::addRow("%d", length) << length;
}

// Tests the two guards one after the other: the dialog, which disables OK, and the tree editor
// behind it, which must refuse the same names when it is called directly.
void TestReadBack::creationDialogRefusesNamesTheReaderRefuses()
{
    QFETCH(int, length);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.cml"));
    {
        const QByteArray name = nameOfLength(length);
        OpenedEditor e(fixture("readback.cml"));
        QVERIFY(e.opened);
        const QByteArray printed = pane_fixture::savedText(saved);
        // The dialog is never run, only its fields are used, so no button has to be pressed to get
        // past it.
        CreateCmlNodeDialog dialog(CreateCmlNodeDialog::ItemOrSection, gw());
        QLineEdit *type = dialog.typeEditorWidget()->lineEditWidget();
        type->clear();
        QTest::keyClicks(type, QStringLiteral("interface"));
        // A record must have been chosen for the type first; otherwise OK could be disabled for a
        // reason other than the name.
        QVERIFY(dialog.chosenRecord);
        pasteInto(dialog.nameEdit, QString::fromLatin1(name));
        QCOMPARE(dialog.okButton->isEnabled(), length == 63);
        QCOMPARE(refusedLook(dialog.nameEdit), length != 63);
        // What OK would have made of it, asked without the question.
        TIGCMLCfg *gwItem = itemOf(gw());
        select(e, {gwItem});
        // The name goes in at its full length here. No field cuts it at 64, so 65 and 80
        // characters really reach the check.
        TIGCMLCfg *added = TreeEditor::instance().addNode(gwItem, CreateCmlNodeDialog::ItemOrSection, 2,
                                                          QStringLiteral("interface"), QString::fromLatin1(name));
        if (length == 63) {
            QVERIFY(added);
            QVERIFY(son(gw(), cml_sect, name.constData()));
            QVERIFY(pane_fixture::savedText(saved).contains("interface " + name));
        } else {
            QVERIFY(!added);
            QCOMPARE(pane_fixture::savedText(saved), printed);
            // last() must not be called on an empty list, so this comes first.
            QVERIFY(!e.boxes.texts.isEmpty());
            QVERIFY2(e.boxes.texts.last().contains("CMLT-302-E"), qPrintable(e.boxes.texts.last()));
        }
    }
    if (length == 63)
        QVERIFY(loadsWith(saved, "interface " + nameOfLength(length)));
}

void TestReadBack::commentPaneRefusesLinesTheReaderRefuses_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("taken");
    // The pane shows a line without its "#"; the engine keeps it as "# " and the text.
    QTest::newRow("4,099 with the marker") << QString(" ") + QString(4097, 'c') << true;
    // Counted with the "#": one blank and 4,098 letters make 4,099 characters, the marker makes
    // 4,100. The row above is one shorter and is the longest line taken.
    QTest::newRow("4,100 with the marker") << QString(" ") + QString(4098, 'c') << false;
    // No blank in front here, so the refusal does not depend on how the line begins.
    QTest::newRow("5,000") << QString(5000, 'c') << false;
    QTest::newRow("Latin-2 letters") << QString::fromUtf8(" žluťoučký kůň") << true;
    QTest::newRow("outside Latin-2") << QString::fromUtf8(" 中") << false;
}

// A comment line can fail by its length or by its characters. Both must leave node and file alone,
// and the pane must recover once the text can be written.
void TestReadBack::commentPaneRefusesLinesTheReaderRefuses()
{
    QFETCH(QString, line);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.cml"));
    // The expected node text for the rows that are taken: the pane's line begins with a blank, so
    // "#" in front gives the "# " form.
    const QByteArray stored = "#" + applianceBytes(line);
    {
        OpenedEditor e(fixture("readback.cml"));
        QVERIFY(e.opened);
        cml_node *comment = firstOf(llcfg.root(), cml_comm);
        QVERIFY(comment);
        auto *pane = paneOf<CommentDetail>(e, comment);
        QVERIFY(pane);
        const QByteArray printed = pane_fixture::savedText(saved);
        pane->commentEdit->setPlainText(line);
        if (taken) {
            // The pane writes after a delay, so both outcomes are polled for.
            QTRY_COMPARE_WITH_TIMEOUT(QByteArray(comment->string), stored, patience);
            QVERIFY(!refusedLook(pane->commentEdit));
            QVERIFY(pane_fixture::savedText(saved).contains(stored));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(refusedLook(pane->commentEdit), patience);
            // The fixture's own line, still in place: a refused text is not written in part.
            QCOMPARE(QByteArray(comment->string), QByteArray("# note"));
            QCOMPARE(pane_fixture::savedText(saved), printed);
            // Taking the text back to one the file can hold writes it.
            pane->commentEdit->setPlainText(QStringLiteral(" mended"));
            QTRY_COMPARE_WITH_TIMEOUT(QByteArray(comment->string), QByteArray("# mended"), patience);
            QVERIFY(!refusedLook(pane->commentEdit));
        }
    }
    if (taken)
        QVERIFY(loadsWith(saved, stored));
}

// The loop's control variable is an item in the tree, but the text has no room between it and the
// list. Adding behind it must be refused, while adding into the loop has to land in the body.
void TestReadBack::nothingIsOfferedBehindTheLoopVariable()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.cml"));
    {
        OpenedEditor e(fixture("readback.cml"));
        QVERIFY(e.opened);
        cml_node *loop = firstOf(gw(), cml_fors);
        TIGCMLCfg *loopItem = itemOf(loop);
        TIGCMLCfg *control = itemOf(loop->son);
        QVERIFY(loopItem);
        QVERIFY(control);
        QCOMPARE(control->data(0, Qt::DisplayRole).toString(), QString("param i;"));
        const QByteArray printed = pane_fixture::savedText(saved);
        select(e, {control});
        // One bit for the kind of node is joined with one for the place. With 4 the new node would
        // stand next to the selected one.
        for (int kind : {16, 32, 64, 128, 256, 512, 1024, 2048}) {
            QCOMPARE(control->isActionEnabled(kind | 4), 0);
            // Called although the action is disabled, as the refusal must not rest on the menu
            // alone.
            control->performAction(kind | 4);
            QCOMPARE(e.boxes.texts.last(), QString("Cannot add node next to the selected node."));
        }
        QCOMPARE(pane_fixture::savedText(saved), printed);
        // Into the loop, its body still takes them, behind the list.
        select(e, {loopItem});
        for (int kind : {16, 32, 64, 128, 256, 1024, 2048})
            QCOMPARE(loopItem->isActionEnabled(kind | 1), 1);
        loopItem->performAction(1024 | 1);
        // body_head() gives the place of the first body node, past the control variable and the
        // list. The 1024 action with place 1 must have put its comment there.
        cml_node *first = *body_head(loop);
        QVERIFY(first && first->type == cml_comm);
        // The list still follows "in" directly, so the comment did not slip between the loop's
        // head parts. This also saves the file that is loaded below.
        QVERIFY(pane_fixture::savedText(saved).contains("for i in {"));
    }
    QVERIFY(loadsWith(saved, "for i in { 1, 2 } {"));
}

QTEST_MAIN(TestReadBack)
#include "test_readback.moc"
