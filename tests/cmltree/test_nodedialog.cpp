// The node creation dialog over the real engine and schema, the expanded view and the
// schema browser.
#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/cdfbrowser.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/editor/createcmlnodedialog.h"
#include "gui/editor/editoractions.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/transport/remotefile.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTextBrowser>
#include <QtTest>

#include <functional>
#include <sys/stat.h>
#include "tests/kit/patience.h"

namespace {

using pane_fixture::gw;
using pane_fixture::itemOf;
using pane_fixture::select;
using pane_fixture::son;

using pane_fixture::fixture;

// Matches on the schema record's keyword, for nodes such as items that have no name for son() to
// look up. A null parent gives null, nodes without a schema record are passed over, and the first
// match in sibling order wins.
cml_node *sonOfRecord(cml_node *parent, unsigned type, const char *keyword)
{
    for (cml_node *n = parent ? parent->son : nullptr; n; n = n->next)
        if (n->type == type && n->cdf && qstrcmp(n->cdf->keyword, keyword) == 0)
            return n;
    return nullptr;
}

// Answers the next node creation dialog that opens: typing into it as a user does, then
// pressing OK (or Cancel when OK stays disabled).
struct DialogAnswer
{
    // Create the answer before the call that opens the dialog. That call returns only once the
    // dialog is closed, so the timer has to be running already and polls from inside the dialog's
    // own event loop. The lambda holds this, and the timer it is connected to is a member, so the
    // connection ends with the object.
    explicit DialogAnswer(std::function<void(CreateCmlNodeDialog *)> fill) : fill(std::move(fill))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start(20);
    }
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<CreateCmlNodeDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // One object answers one dialog. Stopping before fill keeps a tick during the
            // simulated typing from entering poll again, and keeps an answer still in scope from
            // taking a dialog meant for a later one.
            timer.stop();
            shown = true;
            fill(dialog);
            // The state is read after the typing and before the click, because it decides which
            // button is pressed and the click closes the dialog.
            okEnabled = dialog->okButton->isEnabled();
            label = dialog->nameLabel->text();
            (okEnabled ? dialog->okButton : dialog->cancelButton)->click();
            // The widget list is a snapshot taken before the click, so the loop must not go on
            // through it once a dialog has closed.
            return;
        }
    }
    std::function<void(CreateCmlNodeDialog *)> fill;
    QTimer timer;
    bool shown = false;
    bool okEnabled = false;
    QString label;
};

// Sends real key events instead of calling setText, so that the edit's validator judges each
// character and the dialog reacts to each change. The clear comes first, so a second call replaces
// the text instead of adding to it.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Reads the entries in row order, hidden rows included, so a test that expects a short list is
// checking what the list holds and not just what it shows.
QStringList listed(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The modes of the expansion files present in the private directory, seen while the
// engine writes one: the printer's first trace line comes with the file open.
QList<unsigned> modesSeen;
// An engine message callback is a plain function without user data, so the result goes into the
// global modesSeen, which a test has to clear first. The text is taken by its length and not
// assumed to end in a null.
void watchExpansionFiles(const char *text, unsigned length)
{
    if (!QByteArray(text, int(length)).contains("CMLS-916-T"))
        return;
    for (const QFileInfo &info : QDir(privateCopyDir()).entryInfoList({"VelkorGUItmp*"}, QDir::Files)) {
        struct stat st;
        // A file that is gone again by now is skipped. The mask drops the file type bits, so a
        // regular file with st_mode 0100600 is recorded as 0600.
        if (stat(QFile::encodeName(info.filePath()).constData(), &st) == 0)
            modesSeen << (st.st_mode & 07777);
    }
}

}  // namespace

// Some tests build the dialog directly and read its widgets without running it. Others go through
// the tree item's or the window's action, with a DialogAnswer to fill in the dialog that opens.
// Except for describeRecordMarksOnlyRepeatable, each test opens its own editor on a fixture, and
// the nodes are then found from gw(), the system node of the loaded configuration.
class TestNodeDialog : public QObject
{
    Q_OBJECT

private slots:
    void duplicateNameInOtherCaseDisablesOk();
    void sectionAndItemThroughTheDialogLandInTheTree();
    void presetTypeAndNameSkipTheQuestion();
    void variableApplicationOffersTheDefinitions();
    void laterDefinitionIsNotAppliedSilently();
    void sessionAclNamesComeFromTheEngine();
    void describeRecordMarksOnlyRepeatable();
    void expandedViewUsesAPrivateFileAndRemovesIt();
    void expandedViewOfSelection();
    void schemaBrowserShowsTheRecordTree();
};

// The dialog is never executed here: typing into its edits updates the record, the name page and
// the OK button synchronously, so each check can follow its input at once.
void TestNodeDialog::duplicateNameInOtherCaseDisablesOk()
{
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    CreateCmlNodeDialog dialog(CreateCmlNodeDialog::ItemOrSection, gw());
    QCOMPARE(dialog.windowTitle(), QString("Create Item/Section"));
    QLineEdit *type = dialog.typeEditorWidget()->lineEditWidget();
    typeInto(type, "interface");
    QVERIFY(dialog.chosenRecord);
    QVERIFY(dialog.descriptionBrowser->toPlainText().startsWith("Repeatable Section \"interface\""));
    // A named section: no OK until a name is typed.
    QVERIFY(dialog.editorStackedWidget->isEnabled());
    QCOMPARE(dialog.editorStackedWidget->currentWidget(), dialog.lineEditorPage);
    QVERIFY(!dialog.okButton->isEnabled());
    // The fixture already has an interface "lan", so "LAN" counts as taken although the case
    // differs. The label turns into the warning, and the next valid name has to turn it back.
    typeInto(dialog.nameEdit, "LAN");
    QCOMPARE(dialog.nameLabel->text(), QString("Duplicit name!"));
    QVERIFY(!dialog.okButton->isEnabled());
    typeInto(dialog.nameEdit, "lan2");
    QCOMPARE(dialog.nameLabel->text(), QString("Section Name:"));
    QVERIFY(dialog.okButton->isEnabled());
    QCOMPARE(dialog.name(), QString("lan2"));
    // Outside the name syntax nothing is taken.
    typeInto(dialog.nameEdit, "9x y");
    // Keys are judged one at a time, so a refused one is lost alone: 9 may not start a name, x is
    // taken, the blank is refused and y follows, which leaves "xy". A digit further on is fine, as
    // "lan2" showed.
    QCOMPARE(dialog.nameEdit->text(), QString("xy"));
    // An item takes no name; a text that names nothing enables nothing.
    typeInto(type, "domain");
    QVERIFY(dialog.okButton->isEnabled());
    QVERIFY(!dialog.editorStackedWidget->isEnabled());
    // The name is null and not merely empty, which tells a record that takes no name from one
    // whose name is still missing.
    QVERIFY(dialog.name().isNull());
    QVERIFY(dialog.descriptionBrowser->toPlainText().startsWith("Item \"domain\""));
    typeInto(type, "no-such-thing");
    QVERIFY(!dialog.chosenRecord);
    QVERIFY(!dialog.okButton->isEnabled());
}

void TestNodeDialog::sectionAndItemThroughTheDialogLandInTheTree()
{
    QTemporaryDir dir;
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *gwItem = itemOf(gw());
    // The baseline for the counts below: the section and the item make it two more, and the
    // cancelled dialog must leave it there.
    const int children = gwItem->childCount();
    select(e, {gwItem});
    QVERIFY(!llcfg.isModified());
    QStringList offered;
    DialogAnswer section([&](CreateCmlNodeDialog *d) {
        typeInto(d->typeEditorWidget()->lineEditWidget(), "inter");
        offered = listed(d->listWidget);
        // Picking from the list completes the type.
        d->listWidget->setCurrentRow(int(offered.indexOf("interface")));
        typeInto(d->nameEdit, "uplink");
    });
    // With 16 | 2 the new node goes in as the last child of the item, which the row check below
    // confirms.
    gwItem->performAction(16 | 2);
    QVERIFY(section.shown);
    QVERIFY2(offered.contains("interface"), qPrintable(offered.join(',')));
    QVERIFY(section.okEnabled);
    TIGCMLCfg *added = itemOf(son(gw(), cml_sect, "uplink"));
    QVERIFY(added);
    QCOMPARE(added->parentCfg(), gwItem);
    QCOMPARE(added->row(), gwItem->childCount() - 1);
    // The new node also becomes the tree's current item, so the user's next action applies to it.
    QCOMPARE(e.window->treeView()->currentIndex(), e.window->model()->indexForItem(added, 0));
    QVERIFY(llcfg.isModified());

    // An item behind the host name, picked by a double click in the list.
    TIGCMLCfg *host = itemOf(gw()->son);
    select(e, {host});
    DialogAnswer item([](CreateCmlNodeDialog *d) {
        typeInto(d->typeEditorWidget()->lineEditWidget(), "domai");
        QListWidgetItem *entry = d->listWidget->item(0);
        d->listWidget->setCurrentItem(entry);
        // Accepts the dialog itself: the answer sees it closed.
        emit d->listWidget->itemDoubleClicked(entry);
    });
    // With 16 | 4 the new node becomes the next sibling of the item, not its child. The checks
    // below look for it right behind the host name in the engine's list, in the tree's rows and in
    // the saved text, since all three must agree.
    host->performAction(16 | 4);
    QVERIFY(item.shown);
    cml_node *domain = sonOfRecord(gw(), cml_item, "domain");
    QVERIFY(domain);
    QCOMPARE(domain, gw()->son->next);
    QCOMPARE(itemOf(domain)->row(), 1);
    QCOMPARE(gwItem->childCount(), children + 2);
    QVERIFY2(pane_fixture::savedText(dir.filePath("out.cml")).contains("  hostname gw;\n  domain"),
             pane_fixture::savedText(dir.filePath("out.cml")).constData());

    // Cancel adds nothing.
    DialogAnswer cancelled([](CreateCmlNodeDialog *d) { typeInto(d->typeEditorWidget()->lineEditWidget(), "x"); });
    select(e, {gwItem});
    // The text "x" names no type, so OK stays disabled and the answer presses Cancel.
    gwItem->performAction(16 | 2);
    QVERIFY(cancelled.shown);
    QVERIFY(!cancelled.okEnabled);
    QCOMPARE(gwItem->childCount(), children + 2);
}

// No DialogAnswer is set up, since type and name are both given and no dialog should open.
void TestNodeDialog::presetTypeAndNameSkipTheQuestion()
{
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *gwItem = itemOf(gw());
    select(e, {gwItem});
    TreeEditor &editor = TreeEditor::instance();
    QVERIFY(editor.addNode(gwItem, 0, 2, "interface", "proxy"));
    // The name is taken by now, so the second call still succeeds but gets a suffix: "proxy"
    // becomes "proxy_0".
    QVERIFY(editor.addNode(gwItem, 0, 2, "interface", "proxy"));
    QVERIFY(itemOf(son(gw(), cml_sect, "proxy")));
    QVERIFY(itemOf(son(gw(), cml_sect, "proxy_0")));
    // A preset that names no type adds nothing.
    QVERIFY(!editor.addNode(gwItem, 0, 2, "no-such-thing", "x"));
}

void TestNodeDialog::variableApplicationOffersTheDefinitions()
{
    OpenedEditor e(fixture("vars.cml"));
    QVERIFY(e.opened);
    cml_node *defined = son(gw(), cml_sect, "lan");
    QVERIFY(defined);
    bool nameAreaHidden = false;
    QString initial;
    QStringList offered;
    DialogAnswer apply([&](CreateCmlNodeDialog *d) {
        // Read while the dialog is open. isHidden is true only for a widget hidden explicitly, so
        // it does not depend on whether the dialog itself is on screen.
        nameAreaHidden = d->editorStackedWidget->isHidden() && d->descriptionBrowser->isHidden();
        initial = d->typeEditorWidget()->text();
        // Taken before anything is typed, so these are the definitions offered for the bare "$"
        // that the edit starts with.
        offered = listed(d->listWidget);
        typeInto(d->typeEditorWidget()->lineEditWidget(), "$pair");
    });
    select(e, {itemOf(defined)});
    itemOf(defined)->performAction(128 | 2);
    QVERIFY(apply.shown);
    QVERIFY2(offered.contains("$pair"), qPrintable(offered.join(',')));
    QVERIFY(apply.okEnabled);
    int applications = 0;
    for (cml_node *n = defined->son; n; n = n->next)
        applications += n->type == cml_vapp ? 1 : 0;
    // One application stands in the fixture's section already, the "$pair 5" that the expanded
    // view test looks for, and one is new.
    QCOMPARE(applications, 2);
    QVERIFY(nameAreaHidden);
    QCOMPARE(initial, QString("$"));

    // A definition: its context from the schema, its name typed.
    select(e, {itemOf(gw())});
    DialogAnswer define([](CreateCmlNodeDialog *d) {
        typeInto(d->typeEditorWidget()->lineEditWidget(), "interface");
        typeInto(d->nameEdit, "ifvar");
    });
    itemOf(gw())->performAction(64 | 2);
    QVERIFY(define.okEnabled);
    cml_node *definition = son(gw(), cml_vars, "ifvar");
    QVERIFY(definition);
    QVERIFY(itemOf(definition));
}

void TestNodeDialog::laterDefinitionIsNotAppliedSilently()
{
    // A definition inside the section, below where the application is asked for.
    OpenedEditor e(fixture("later.cml"));
    QVERIFY(e.opened);
    cml_node *lan = son(gw(), cml_sect, "lan");
    QVERIFY(lan);
    QStringList offered;
    // Here the list is read after the typing, so it holds only what matches "$pair".
    DialogAnswer apply([&](CreateCmlNodeDialog *d) {
        typeInto(d->typeEditorWidget()->lineEditWidget(), "$pair");
        offered = listed(d->listWidget);
    });
    select(e, {itemOf(lan)});
    // Insert > first child > the application, as the window's menu holds it: ahead of
    // the definition.
    QAction *insert = e.window->insertMenuActions.value(0)->menu()->actions().value(
        int(EditorActions::insertionNumbers(1).indexOf(128 | 1)));
    // The menu's actions stand in the order of insertionNumbers(1), so the position of 128 | 1 in
    // that list is the position of its action. A number not in the list gives index -1, for which
    // value() returns null, and this check catches it.
    QVERIFY(insert);
    // The action's enabled state may follow the selection only after events have run, so it is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(insert->isEnabled(), patience);
    insert->trigger();
    QVERIFY(apply.shown);
    int applications = 0;
    for (cml_node *n = lan->son; n; n = n->next)
        applications += n->type == cml_vapp ? 1 : 0;
    // Counted right after the trigger: OK was enabled and pressed, yet the section must be
    // unchanged, because the definition would come after its use.
    QCOMPARE(applications, 0);
    // The dialog offered it; nothing was added, and the user is told why.
    QCOMPARE(offered, QStringList{"$pair"});
    QVERIFY(apply.okEnabled);
    QTRY_VERIFY_WITH_TIMEOUT(e.boxes.texts.filter("$pair is not defined above this place").size() == 1, patience);
}

void TestNodeDialog::sessionAclNamesComeFromTheEngine()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    cml_node *proxy = son(gw(), cml_sect, "tp");
    QVERIFY(proxy);
    CreateCmlNodeDialog dialog(CreateCmlNodeDialog::ItemOrSection, proxy);
    QLineEdit *type = dialog.typeEditorWidget()->lineEditWidget();
    typeInto(type, "session-acl");
    QVERIFY(dialog.chosenRecord);
    QCOMPARE(dialog.editorStackedWidget->currentWidget(), dialog.comboEditorPage);
    // The number of names depends on the engine, so it is only required to be above zero and kept
    // to compare with after the type has changed twice.
    const int names = dialog.nameCombo->count();
    QVERIFY(names > 0);
    // A name that is typed rather than picked from the combo is accepted too.
    typeInto(dialog.nameCombo->lineEdit(), "*");
    QCOMPARE(dialog.name(), QString("*"));
    QVERIFY(dialog.okButton->isEnabled());
    // Away and back: the combo is not filled twice.
    typeInto(type, "ssl-session-cache");
    QCOMPARE(dialog.editorStackedWidget->currentWidget(), dialog.lineEditorPage);
    typeInto(type, "session-acl");
    QCOMPARE(dialog.editorStackedWidget->currentWidget(), dialog.comboEditorPage);
    QCOMPARE(dialog.nameCombo->count(), names);
}

// Needs no editor, since the text comes from the record alone. The cases cover line breaks turned
// into br tags, markup characters escaped, a null description treated like an empty one, and an
// element titled "Item" like an item.
void TestNodeDialog::describeRecordMarksOnlyRepeatable()
{
    struct Case
    {
        cdf_node_type type;
        unsigned flags;
        const char *description;
        const char *expected;
    } cases[] = {
        {cdf_sect, 0, "one", "<h3>Section \"k\"</h3>one"},
        {cdf_sect, CDF_REPEAT, "two\nlines", "<h3>Repeatable Section \"k\"</h3>two<br/>lines"},
        {cdf_item, CDF_REPEAT | CDF_LIST, "", "<h3>Repeatable Item \"k\"</h3>"},
        // Other flags alone do not make a record repeatable.
        {cdf_item, CDF_EXCLUDED | CDF_HASDEF, "a < b & c", "<h3>Item \"k\"</h3>a &lt; b &amp; c"},
        {cdf_elem, CDF_PROTO, nullptr, "<h3>Item \"k\"</h3>"},
    };
    for (const Case &c : cases) {
        // Zeroed first, so the fields a case does not set are null or zero rather than random.
        cdf_node record{};
        record.type = c.type;
        record.flags = c.flags;
        record.keyword = "k";
        record.descr = c.description;
        QCOMPARE(CreateCmlNodeDialog::describeRecord(&record), QString(c.expected));
    }
}

void TestNodeDialog::expandedViewUsesAPrivateFileAndRemovesIt()
{
    OpenedEditor e(fixture("vars.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *lan = itemOf(son(gw(), cml_sect, "lan"));
    QVERIFY(lan);
    const QDir priv(privateCopyDir());
    // Listed beforehand, so files already there do not fail the final comparison, which asks only
    // that this call leaves none behind.
    const QStringList before = priv.entryList({"VelkorGUItmp*"}, QDir::Files);
    modesSeen.clear();
    // Level 9 lets the trace line that watchExpansionFiles waits for reach the callback.
    llcfg.setMessageCallback(&watchExpansionFiles, 9);
    const QString text = lan->getExpanded(lan->node);
    // The log handler is put back before any check, because a failing QVERIFY returns from the
    // function at once and would leave the test's callback installed for the tests that follow.
    llcfg.setMessageCallback(&LogHandler::logSink, std::max(LogHandler::captureLevel(), LogHandler::fileLevel()));
    QVERIFY2(!modesSeen.isEmpty(), "no expansion file seen while writing");
    for (unsigned mode : modesSeen)
        QCOMPARE(mode, 0600u);
    // The directory must be closed to group and others as well: with both read bits masked out of
    // its permissions, nothing may remain.
    QCOMPARE(QFileInfo(priv.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QCOMPARE(priv.entryList({"VelkorGUItmp*"}, QDir::Files), before);
    // The application is expanded into the parameters it sets.
    QVERIFY2(text.startsWith("interface lan {"), qPrintable(text));
    QVERIFY2(text.contains("## Beginning of $pair") && !text.contains("$pair 5"), qPrintable(text));
    // Without expansion the application is its one line, indented by its depth.
    cml_node *application = lan->node->son;
    while (application && application->type != cml_vapp)
        application = application->next;
    QVERIFY(application);
    const QString line = lan->getExpanded(application, false);
    QVERIFY2(line.startsWith("      $pair") && line.endsWith('\n'), qPrintable(line));
}

void TestNodeDialog::expandedViewOfSelection()
{
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *lan = itemOf(son(gw(), cml_sect, "lan"));
    TIGCMLCfg *wan = itemOf(son(gw(), cml_sect, "wan"));
    TIGCMLCfg *comment = itemOf(son(gw(), cml_comm, "# one"));
    // Top-level widgets include hidden ones, hence the visibility test. A browser inside a dialog
    // is a child widget and is not counted.
    auto browsers = [] {
        QList<QTextBrowser *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QTextBrowser *>(w); b && b->isVisible())
                found << b;
        return found;
    };
    select(e, {comment});
    QVERIFY(!comment->showExpandedIsEnabled());
    // Called directly although it is disabled: the method itself must also refuse a selection with
    // nothing to expand, and open no window.
    comment->showExpanded();
    QCOMPARE(browsers().size(), 0);
    select(e, {lan, wan});
    QVERIFY(lan->showExpandedIsEnabled());
    // Called on one item but covering the whole selection: both interfaces share a single window,
    // titled with the path of the item the call was made on.
    lan->showExpanded();
    QCOMPARE(browsers().size(), 1);
    QTextBrowser *shown = browsers().first();
    QCOMPARE(shown->windowTitle(), "Velkor gui: " + lan->path());
    const QString plain = shown->toPlainText();
    QVERIFY2(plain.contains("interface lan {") && plain.contains("interface wan {"), qPrintable(plain));
    QCOMPARE(shown->toHtml().count("<hr"), 2);
    // The window goes with the editor.
    QPointer<QTextBrowser> guard(shown);
    // The deletion may wait for the event loop, so the guard pointer, which turns null when the
    // browser is destroyed, is polled and not checked at once.
    e.window->kill();
    QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }, patience));
}

void TestNodeDialog::schemaBrowserShowsTheRecordTree()
{
    OpenedEditor e(fixture("edit.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *gwItem = itemOf(gw());
    gwItem->cdfDumpAction()->trigger();
    CdfBrowser *browser = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<CdfBrowser *>(w))
            browser = b;
    QVERIFY(browser);
    auto *model = qobject_cast<TreeModelBase *>(browser->model());
    QVERIFY(model);
    QCOMPARE(model->columnCount(), 3);
    const QModelIndex top = model->index(0, 0);
    QCOMPARE(top.data().toString(), QString("system"));
    QCOMPARE(model->index(0, 1).data().toString(), QString("sect"));
    QCOMPARE(model->index(0, 2).data().toString(), QString("repeatable"));
    QCOMPARE(browser->windowTitle(), QString("system"));
    // A record deep down titles the browser with its dotted path; an item keeps its column empty.
    QModelIndex hostname;
    // Searched by keyword, so the test does not depend on where the schema places the record. If
    // none matches, the index stays invalid and the next check fails.
    for (int row = 0; row < model->rowCount(top); ++row)
        if (model->index(row, 0, top).data().toString() == "hostname")
            hostname = model->index(row, 0, top);
    QVERIFY(hostname.isValid());
    QCOMPARE(hostname.siblingAtColumn(1).data().toString(), QString("item"));
    QCOMPARE(hostname.siblingAtColumn(2).data().toString(), QString());
    const QModelIndex element = model->index(0, 0, hostname);
    QVERIFY(element.isValid());
    // Making the element current is what changes the title, from the top record's keyword to the
    // path down to the element.
    browser->setCurrentIndex(element);
    QVERIFY2(browser->windowTitle().startsWith("system.hostname."), qPrintable(browser->windowTitle()));
    // The browser goes with the item.
    QPointer<CdfBrowser> guard(browser);
    e.window->kill();
    QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }, patience));
}

// Supplies a main that creates the QApplication these widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestNodeDialog)
#include "test_nodedialog.moc"
