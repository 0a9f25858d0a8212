// The value editors over the real engine and schema: completion queries and records,
// the completing line editor and its popup, the element value editor with its lists,
// ranges and negation, and the element type description.
#include "cml/c3h.h"
#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3hcandidate.h"
#include "gui/cmltree/c3hcompleter.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/cmlelemtypedesc.h"
#include "gui/cmltree/elemeditor.h"
#include "runtime/qt/codec.h"
#include "tests/editor/editor_fixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include "tests/kit/patience.h"

namespace {

// Checks the tree editors' widgets against nodes of the live tree in the global llcfg. QtTest runs
// init before each test, which opens compl.cml from the directory named by an environment
// variable, and cleanup after it. A test usually finds a node by schema keyword, starting from
// gw(), builds an editor on that node, works the widget and then compares the widget's state with
// the node's own fields or its printed text. Node pointers belong to the tree opened at that
// moment, so they must not be kept across a change of editor.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("VELKOR_CMLTREE_FIXTURES") + QLatin1Char('/') + name;
}

// A son of node by its schema keyword (and, for sections, its name).
cml_node *son(cml_node *node, const char *keyword, const char *name = nullptr)
{
    // A null node gives null, so calls can be nested, as in son(son(gw(), "hostname"), "name"),
    // with a failed inner step passing through. Nodes without a schema entry or keyword are
    // skipped before strcmp. Without a name, the first sibling with the keyword wins.
    for (cml_node *n = node ? node->son : nullptr; n; n = n->next)
        if (n->cdf && n->cdf->keyword && !strcmp(n->cdf->keyword, keyword)
            && (!name || (n->string && !strcmp(n->string, name))))
            return n;
    return nullptr;
}

// Looked up anew on each call, as the root changes when another file is opened. Null if the tree
// has no such system, which init turns into a failure.
cml_node *gw()
{
    return son(llcfg.root(), "system", "gw");
}

QString printed(cml_node *node)
{
    // The scope must outlive the conversion: the text is copied into a QString before the scope
    // ends. simplified() folds line breaks and indentation into single spaces, so expected strings
    // such as "{ 10, 20, 30, 40 }" do not depend on layout.
    LLCfgPoolScope scope;
    return QString::fromLatin1(llcfg.subtreeText(node)).simplified();
}

// Keeps order and duplicates, since callers test for both.
QStringList texts(const QList<C3HCandidate> &list)
{
    QStringList t;
    for (const C3HCandidate &c : list)
        t << c.text;
    return t;
}

// A widget shown on screen, as the editors check only while visible.
struct Shown
{
    QWidget window;
    // Must stay below window: members are initialised in order of declaration, and this one takes
    // window's address.
    QVBoxLayout *layout = new QVBoxLayout(&window);
    // The layout makes the widget a child of window, which deletes it at the end of the test. So
    // pass widgets made with new and do not delete them. The same pointer comes back, so creating
    // and showing fit in one expression.
    template <class W> W *add(W *w)
    {
        layout->addWidget(w);
        window.show();
        w->show();
        return w;
    }
};

} // namespace

// QtTest treats the private slots as tests, apart from special names such as init and cleanup. A
// helper declared among them would be run as a test, so helpers belong elsewhere.
class TestElemEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void candidateOrder();
    void queryKinds();
    void splitValueTable();
    void emptyValues();
    void popupQueriesEachLevelOnce();
    void nodeCreationList();
    void enumerationDefault();
    void listOperationsPrint();
    void typeDescriptions();
    void missingManualPage();
    void keyPressOnLargeTree();

private:
    // Owned by the fixture between init and cleanup. A test that needs another file replaces it,
    // and the final cleanup then deletes the replacement.
    OpenedEditor *editor = nullptr;
};

void TestElemEdit::init()
{
    // If this check fails, QtTest skips the test itself, so the tests can rely on gw() being
    // there. The message shows the texts of the boxes collected while opening.
    editor = new OpenedEditor(fixture("compl.cml"));
    QVERIFY2(editor->opened && gw(), qPrintable(editor->boxes.texts.join("\n")));
}

void TestElemEdit::cleanup()
{
    // The reset to null makes a second call harmless, which matters because a test may call this
    // itself before opening another file.
    delete editor;
    editor = nullptr;
}

void TestElemEdit::candidateOrder()
{
    // Only the type is set, because the nodes serve merely to tell a variable, a definition and a
    // section apart in the comparison.
    cml_node variable{}, definition{}, section{};
    variable.type = cml_vari;
    definition.type = cml_vars;
    section.type = cml_sect;
    QList<C3HCandidate> list{C3HCandidate("Beta", 8, 1, nullptr),     C3HCandidate("alpha", 8, 0, nullptr),
                             C3HCandidate("$z", 9, 2, &definition),   C3HCandidate("Gamma", 8, 3, nullptr),
                             C3HCandidate("$zz", 9, 2, &variable),    C3HCandidate("m", 8, 2, &section),
                             C3HCandidate("$a", 9, 2, &definition),   C3HCandidate("$b", 9, 2, &variable)};
    // A strict weak ordering: irreflexive, and transitive over every triple.
    for (const C3HCandidate &a : list) {
        // std::sort has undefined behaviour with a comparison that breaks these rules, so they are
        // checked first, over all 512 triples of the eight records.
        QVERIFY(!c3hCandidateLessThan(a, a));
        for (const C3HCandidate &b : list)
            for (const C3HCandidate &c : list)
                if (c3hCandidateLessThan(a, b) && c3hCandidateLessThan(b, c))
                    QVERIFY(c3hCandidateLessThan(a, c));
    }
    std::sort(list.begin(), list.end(), c3hCandidateLessThan);
    // Case is ignored, so "alpha" precedes "Beta". Gamma (3) before m (2) shows that the third
    // argument does not outrank the text. Among the "$" entries the node type comes first: the
    // variable "$zz" stands before the definition "$a".
    QCOMPARE(texts(list), QStringList({"alpha", "Beta", "Gamma", "m", "$b", "$zz", "$a", "$z"}));

    // The codec of the engine's texts is ISO-8859-2, not Latin-1.
    QCOMPARE(C3HCandidate("\xb9", 0, 0, nullptr).text, QString(QChar(0x0161)));
}

void TestElemEdit::queryKinds()
{
    // Kind 1: a non-repeatable item already present is not offered again, a repeatable
    // section and an absent item are.
    QList<C3HCandidate> kind1;
    c3hQueryAll(&kind1, 1, gw(), nullptr);
    const QStringList offered = texts(kind1);
    QVERIFY2(!offered.contains("hostname"), qPrintable(offered.join(' ')));
    QVERIFY(offered.contains("interface"));
    QVERIFY(offered.contains("domain"));
    // The query is expected to deliver its records sorted already, so sorting a copy must change
    // nothing.
    QList<C3HCandidate> sorted = kind1;
    std::sort(sorted.begin(), sorted.end(), c3hCandidateLessThan);
    QCOMPARE(texts(sorted), offered);

    // Kind 4 keeps the engine's order: the enumeration's schema order.
    cml_node *usb = son(son(gw(), "usb-auto-setup"), "value");
    QVERIFY(usb);
    QList<C3HCandidate> kind4;
    c3hQueryAll(&kind4, 4, usb, nullptr);
    const QStringList values = texts(kind4);
    // indexOf gives -1 for a missing text, which would pass the first comparison; the last
    // condition rules that out and so proves all three are present. "enable" before "disable" is
    // what tells schema order from alphabetical order.
    QVERIFY2(values.indexOf("auto_decide") < values.indexOf("enable")
                 && values.indexOf("enable") < values.indexOf("disable") && values.indexOf("auto_decide") >= 0,
             qPrintable(values.join(' ')));

    // Kind 6: one record per text, the non-prototype one where both exist.
    QList<C3HCandidate> kind6;
    c3hQueryAll(&kind6, 6, llcfg.root(), nullptr);
    QVERIFY(!kind6.isEmpty());
    const QStringList types = texts(kind6);
    // The set drops duplicates, so equal sizes mean that no text occurs twice.
    QCOMPARE(QSet<QString>(types.begin(), types.end()).size(), types.size());

    // The query leaves its kind and list in place: what the engine reports next goes
    // there. A prototype and a plain record of one text give the plain one, either way.
    cdf_node prototype{}, plain{};
    prototype.flags = CDF_PROTO;
    for (bool plainFirst : {false, true}) {
        QList<C3HCandidate> dedup;
        // This call is made for the target it sets up; its own results are cleared so that only
        // the records fed in below are counted.
        c3hQuery("", &dedup, 6, llcfg.root(), nullptr);
        dedup.clear();
        hook_list_add("dup", 8, 1, plainFirst ? &plain : &prototype);
        // Of the four calls one record must remain: the two "dup" calls merge, while this null
        // text and "other", both with a null pointer, add nothing.
        hook_list_add(nullptr, 4, 0, nullptr);
        hook_list_add("dup", 8, 1, plainFirst ? &prototype : &plain);
        hook_list_add("other", 8, 0, nullptr);
        QCOMPARE(dedup.size(), 1);
        QCOMPARE(dedup.first().pointer, static_cast<void *>(&plain));
    }

    for (const QList<C3HCandidate> &list : {kind1, kind4, kind6})
        for (const C3HCandidate &c : list)
            QVERIFY(!(c.flags & 4));
}

void TestElemEdit::splitValueTable()
{
    cml_node *name = son(son(gw(), "hostname"), "name");
    C3HEditor line(name, 4, 0, nullptr, QString());
    struct Case
    {
        // The expected results. op is the character code of the separator, 58 for ':', or 0
        // without one. Spaces around the colon make no difference, while a second word or a
        // missing right side gives -2.
        const char *text;
        int atom, op, atom2;
    } cases[] = {
        {"", 0, 0, 0},
        {"a:b", 2, 58, 2},
        {"a : b", 2, 58, 2},
        {"gw", 2, 0, 0},
        {"gw extra", -2, 0, 0},
        {"a:", -2, 58, -2},
    };
    for (const Case &c : cases) {
        line.setText(QString::fromLatin1(c.text));
        int atom, op, atom2;
        QString text, text2;
        line.splitValue(atom, text, op, atom2, text2);
        // Once atom is -2 the second atom is not compared, so the last column says nothing for "gw
        // extra" and "a:".
        QVERIFY2(atom == c.atom && op == c.op && (c.atom == -2 || atom2 == c.atom2),
                 qPrintable(QStringLiteral("%1: %2 %3 %4").arg(c.text).arg(atom).arg(op).arg(atom2)));
    }
}

void TestElemEdit::emptyValues()
{
    Shown shown;
    cml_node *name = son(son(gw(), "hostname"), "name");
    // Written straight into the node before the editor is built, so that the editor starts on an
    // element without a value.
    name->content = 0;
    auto *obligatory = shown.add(new C3HEditor(name, 4, 0, nullptr, QString()));
    obligatory->checkValidity();
    QVERIFY(!obligatory->isValid());
    // isVisibleTo asks whether the button would show if the window did, so the result does not
    // depend on the window system having mapped it yet.
    QVERIFY(obligatory->validityToolButton()->isVisibleTo(&shown.window));
    QCOMPARE(obligatory->errors().last(), QStringLiteral("This element is obligatory and therefore must be filled in."));
    obligatory->setText(QStringLiteral("gw"));
    // No second checkValidity() here: setting the text has to refresh the verdict and the button
    // by itself.
    QVERIFY(obligatory->isValid());
    QVERIFY(!obligatory->validityToolButton()->isVisibleTo(&shown.window));

    // A defaulted value shows the hint, and neither the hint nor focusing emits a change.
    cml_node *usb = son(son(gw(), "usb-auto-setup"), "value");
    auto *defaulted = new C3HEditor(usb, 4, 1, nullptr, QString());
    // Attached before the widget is shown, so a change emitted by showing or checking would be
    // counted too.
    QSignalSpy changes(defaulted, &C3HEditor::valueChanged);
    shown.add(defaulted);
    defaulted->checkValidity();
    // The hint is the line's real text, not a placeholder, so text() returns it although the node
    // has no value.
    QCOMPARE(defaulted->text(), QStringLiteral("Enter value to change the default (auto_decide)"));
    QCOMPARE(defaulted->lineEditWidget()->palette().color(QPalette::Text), QColor(70, 140, 0));
    QVERIFY(defaulted->isValid());
    shown.window.activateWindow();
    defaulted->setFocus();
    // Focus arrives through the event loop, hence the wait. Gaining it must clear the hint.
    QTRY_VERIFY_WITH_TIMEOUT(defaulted->text().isEmpty(), patience);
    QCOMPARE(changes.count(), 0);

    // The error box text without a log.
    C3HEditor unparsable(name, 4, 0, nullptr, QString());
    QCOMPARE(unparsable.errorText(), QStringLiteral("<p>Value is not in valid format."));
}

void TestElemEdit::popupQueriesEachLevelOnce()
{
    cml_node *name = son(son(gw(), "hostname"), "name");
    {
        // The tester walks the model by itself and may load levels early, so it gets a model of
        // its own; the query counts below need a fresh one.
        C3HCompletionModel tested(name, 4);
        QAbstractItemModelTester tester(&tested, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    C3HCompletionModel model(name, 4);
    QModelIndex system;
    QStringList first;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex i = model.index(row, 0);
        // The user role carries the full path, "^system", while the display role gives the bare
        // name, "system".
        first << i.data(Qt::UserRole).toString();
        if (i.data(Qt::UserRole).toString() == QLatin1String("^system"))
            system = i;
    }
    QVERIFY2(system.isValid(), qPrintable(first.join(' ')));
    QVERIFY(!first.contains(QStringLiteral(".")));
    QCOMPARE(system.data(Qt::DisplayRole).toString(), QStringLiteral("system"));
    // A running total, so only differences count. The first rowCount() of a level costs one query,
    // and the second must be answered from what was loaded.
    const int before = c3hQueryCount();
    const int rows = model.rowCount(system);
    QCOMPARE(c3hQueryCount(), before + 1);
    QCOMPARE(model.rowCount(system), rows);
    QCOMPARE(c3hQueryCount(), before + 1);
    QVERIFY(rows > 0);
    QVERIFY(model.index(0, 0, system).data(Qt::UserRole).toString().startsWith(QStringLiteral("^system.")));

    C3HCompleter completer(name, 4);
    // A leading "^" makes the text a path that is cut at the dots. Without it the dot is ordinary,
    // so "plain.text" stays whole, and spaces separate the parts of "$v : 25".
    QCOMPARE(completer.splitPath(QStringLiteral("^system.gw")), QStringList({"^system", "gw"}));
    QCOMPARE(completer.splitPath(QStringLiteral("$v : 25")), QStringList({"$v", ":", "25"}));
    QCOMPARE(completer.splitPath(QStringLiteral("plain.text")), QStringList({"plain.text"}));
}

void TestElemEdit::nodeCreationList()
{
    Shown shown;
    QListWidget list;
    auto *line = shown.add(new C3HEditor(gw(), 1, 3, &list, QString()));
    // Keys go to the inner line edit, so the list is filled by the same route as real typing.
    QTest::keyClicks(line->lineEditWidget(), QStringLiteral("do"));
    QStringList listed;
    for (int row = 0; row < list.count(); ++row)
        listed << list.item(row)->text();
    QCOMPARE(listed, QStringList({"doderoz", "domain"}));
    // Emptied first, so that the query sees "$" alone and not "do$".
    line->setText(QString());
    QTest::keyClicks(line->lineEditWidget(), QStringLiteral("$"));
    QCOMPARE(list.count(), 0);

    // Picking "$x" replaces the last section of the line.
    const QList<QPair<QString, QString>> picks{{"abc.de", "abc.x"}, {"de", "x"}, {"^a.b", "^a.x"}};
    // The "$" of the item is dropped and the text after the last dot gives way: "abc.de" becomes
    // "abc.x". With no dot the whole line is replaced.
    for (const auto &pick : picks) {
        // Clearing also removes the current row, so setCurrentRow(0) is a real change in every
        // round and "$x" is row 0.
        list.clear();
        line->setText(pick.first);
        list.addItem(QStringLiteral("$x"));
        list.setCurrentRow(0);
        QCOMPARE(line->text(), pick.second);
    }
}

void TestElemEdit::enumerationDefault()
{
    cml_node *usb = son(son(gw(), "usb-auto-setup"), "value");
    {
        ElemEditor pane(usb, nullptr, nullptr, false, 0);
        QComboBox *box = pane.comboBoxWidget();
        QVERIFY(box);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->currentText(), QStringLiteral("<use default> (auto_decide)"));
        QCOMPARE(usb->content, 0);
        // Greater than 0, not just found: row 0 is the entry that leaves the node unset, and -1
        // would mean missing.
        QVERIFY(box->findText(QStringLiteral("auto_decide *")) > 0);
        // Matching ignores case but stores the schema's spelling. A word outside the enumeration
        // is refused and the node keeps its value.
        QVERIFY(pane.setValue(QStringLiteral("ENABLE"), 0));
        QCOMPARE(QString::fromLatin1(usb->string.get()), QStringLiteral("enable"));
        QVERIFY(!pane.setValue(QStringLiteral("sometimes"), 0));
        QCOMPARE(QString::fromLatin1(usb->string.get()), QStringLiteral("enable"));
    }
    // Back to no value, as the "enable" left from above would keep the next editor from falling
    // back on the default.
    llcfg.setValue(usb, 0, "", 0, 0, nullptr, usb->flags, false);
    QCOMPARE(usb->content, 0);
    // With 2 as the last argument there is no entry for an unset value: building the editor alone
    // writes the default into the node.
    ElemEditor wizard(usb, nullptr, nullptr, false, 2);
    QCOMPARE(wizard.comboBoxWidget()->currentText(), QStringLiteral("auto_decide *"));
    QCOMPARE(QString::fromLatin1(usb->string.get()), QStringLiteral("auto_decide"));
    QVERIFY(wizard.comboBoxWidget()->findText(QStringLiteral("<use default> (auto_decide)")) < 0);
}

void TestElemEdit::listOperationsPrint()
{
    Shown shown;
    cml_node *ports = son(son(gw(), "proxy-ng-transp-ports"), "ports");
    auto *list = shown.add(new ElemEditor(ports, nullptr, nullptr, false, 0));
    QSignalSpy changes(list, &ElemEditor::valueChanged);
    // Cleared before an operation, so that a set flag afterwards can only come from that
    // operation.
    llcfg.setModified(0);

    // Called by name, so the slot need not be accessible from here. The result is false if no such
    // slot exists, which a renaming would cause.
    QVERIFY(QMetaObject::invokeMethod(list, "appendListNode"));
    QList<ElemEditor *> members = list->memberEditors();
    QCOMPARE(members.size(), 4);
    members.last()->lineEditorWidget()->setText(QStringLiteral("40"));
    QCOMPARE(printed(ports), QStringLiteral("{ 10, 20, 30, 40 }"));
    QVERIFY(llcfg.isModified());

    llcfg.setModified(0);
    members.first()->moveDown();
    QCOMPARE(printed(ports), QStringLiteral("{ 20, 10, 30, 40 }"));
    QVERIFY(llcfg.isModified());
    // The list was taken before the move, but its last entry is still the editor of 40, since only
    // 10 and 20 changed places.
    members.last()->moveDown(); // the last member stays
    QCOMPARE(printed(ports), QStringLiteral("{ 20, 10, 30, 40 }"));
    // A lower bound: the append, the new text and the first move changed the list, and further
    // signals are allowed.
    QVERIFY(changes.count() >= 3);

    // An optional set switched off and on again keeps its members.
    cml_node *day = son(son(son(gw(), "acl", "office"), "time"), "day");
    auto *days = shown.add(new ElemEditor(day, nullptr, nullptr, false, 0));
    QGroupBox *group = days->listGroupBoxWidget();
    QVERIFY(group && group->isCheckable() && group->isChecked());
    QCOMPARE(group->title(), QStringLiteral("uint8-SET day"));
    llcfg.setModified(0);
    group->setChecked(false);
    QCOMPARE(day->content, 0);
    QVERIFY(llcfg.isModified());
    group->setChecked(true);
    QCOMPARE(printed(day), QStringLiteral("day { 10, 12 }"));

    // The member 10 becomes a range from 10 with an empty upper bound, and back.
    ElemEditor *ten = days->memberEditors().first();
    QVERIFY(ten->rangeIsEnabled());
    QVERIFY(!ten->range());
    ten->setRange(true);
    QCOMPARE(day->son->content, 107);
    const QString ranged = printed(day);
    // Only the two ends are compared, leaving open how the empty upper bound is printed.
    QVERIFY2(ranged.startsWith(QStringLiteral("day { 10 -")) && ranged.endsWith(QStringLiteral(", 12 }")),
             qPrintable(ranged));
    QVERIFY(ten->findChildren<ElemEditor *>().size() == 2);
    // The way back goes through the first of the two bound editors inside the member, and its
    // value, 10, is what remains.
    ten->findChildren<ElemEditor *>().first()->setRange(false);
    QCOMPARE(printed(day), QStringLiteral("day { 10, 12 }"));

    // Negation is a flag on the member; the whole list cannot be negated.
    QVERIFY(!days->negateIsEnabled());
    // Fetched again after the change to a range and back, not reused from an earlier list.
    ElemEditor *twelve = days->memberEditors().last();
    twelve->setNegate(true);
    QVERIFY(twelve->notLabelWidget()->isVisibleTo(&shown.window));
    // The first son is 10 and the next is 12, so the bit is looked for on the negated member
    // itself.
    QVERIFY(day->son->next->flags & 0x80);
}

void TestElemEdit::typeDescriptions()
{
    struct Case
    {
        cml_node *node;
        QString tip;
        QStringList menu;
    };
    cml_node *addr = son(son(son(gw(), "acl", "office"), "from"), "addr");
    cml_node *parent = son(son(son(gw(), "interface", "lan"), "vlan"), "parent");
    const QList<Case> cases{
        {addr, "Element name: addr\nElement type: host-SET (set of host)",
         {"Help to basic configuration types (host)", "Generic help to '-set' types", "host-matching(7)"}},
        {parent, "Element name: parent\nElement type: interface-NAME (name of 'interface' section)",
         {"Generic help to '-name' types"}},
    };
    for (const Case &c : cases) {
        // Declared before the description that takes its address, so it is destroyed after it.
        ElemEditor value(c.node, nullptr, nullptr, false, 0);
        CmlElemTypeDesc desc(nullptr, c.node, &value);
        QCOMPARE(desc.toolTip(), c.tip);
        // The caller owns the menu. The action texts are copied out before it is deleted.
        QMenu *menu = desc.createHelpMenu();
        QStringList actions;
        for (QAction *a : menu->actions())
            actions << a->text();
        delete menu;
        QCOMPARE(actions, c.menu);
    }

    // The enumeration page is made once and shown again.
    cml_node *usb = son(son(gw(), "usb-auto-setup"), "value");
    ElemEditor value(usb, nullptr, nullptr, false, 0);
    // On the heap, so that it can be deleted in mid-test to see whether its page goes with it.
    auto *desc = new CmlElemTypeDesc(nullptr, usb, &value);
    QVERIFY(desc->label->text().endsWith(QStringLiteral("value:usb-auto-setup-policy")));
    QVERIFY(!desc->label->text().startsWith(QStringLiteral("<b>")));
    QVERIFY(desc->toolTip().endsWith(QStringLiteral("\nDefault value: auto_decide")));
    desc->helpBaseType();
    QTextBrowser *page = desc->enumerationPage();
    QVERIFY(page && page->isVisible());
    QVERIFY(page->toPlainText().contains(QStringLiteral("auto_decide")));
    desc->helpBaseType();
    QCOMPARE(desc->enumerationPage(), page);
    // QPointer turns null once the page is destroyed. The wait allows for a deletion that happens
    // only in the event loop.
    QPointer<QTextBrowser> guard(page);
    delete desc;
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), patience);
}

void TestElemEdit::missingManualPage()
{
    cml_node *parent = son(son(son(gw(), "interface", "lan"), "vlan"), "parent");
    ElemEditor value(parent, nullptr, nullptr, false, 0);
    CmlElemTypeDesc desc(nullptr, parent, &value);
    // Both counts are taken before the call, since boxes and windows may exist already.
    const int before = int(editor->boxes.texts.size());
    const int windows = int(QApplication::topLevelWidgets().size());
    desc.helpName();
    QTRY_COMPARE_WITH_TIMEOUT(int(editor->boxes.texts.size()), before + 1, patience);
    // The directory between the two compared ends depends on the setup and is left out.
    QVERIFY2(editor->boxes.texts.last().startsWith(QStringLiteral("The file to be displayed ('"))
                 && editor->boxes.texts.last().endsWith(QStringLiteral("configuration.7.html') does not exist.")),
             qPrintable(editor->boxes.texts.last()));
    QVERIFY(int(QApplication::topLevelWidgets().size()) <= windows + 1);
}

void TestElemEdit::keyPressOnLargeTree()
{
    // 9000 systems of a hostname and a domain each: 45,000 nodes under the root.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("large.cml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("version \"VELKOR-3_12_2-H3\";\n");
    // Five nodes per system, 5 x 9000 = 45,000: the system, its two items and a value node under
    // each item.
    for (int i = 0; i < 9000; ++i)
        file.write(QStringLiteral("system s%1 { hostname h%1; domain d.org; }\n").arg(i).toLatin1());
    // Closed before the editor opens it, so that buffered data has reached the file.
    file.close();
    // The old editor has to go before the new one opens, as both work on the one global llcfg.
    cleanup();
    editor = new OpenedEditor(file.fileName());
    QVERIFY2(editor->opened, qPrintable(editor->boxes.texts.join("\n")));

    Shown shown;
    QListWidget list;
    // Built on the root, because this file has only systems s0 to s8999 and gw() would be null.
    auto *line = shown.add(new C3HEditor(llcfg.root(), 1, 3, &list, QString()));
    shown.window.activateWindow();
    line->setFocus();
    // How long a key press takes here is the benchmark's (bench_keypress).
    for (const char key : QByteArray("sys"))
        QTest::keyClick(line->lineEditWidget(), key);
    // Checked first, as item(0) of an empty list is null.
    QVERIFY(list.count() > 0);
    QCOMPARE(list.item(0)->text(), QStringLiteral("system"));
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestElemEdit)
#include "test_elemedit.moc"

