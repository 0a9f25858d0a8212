// The section-variable panes and the variable editor over a configuration the editor
// loaded: what opening, switching the type, moving and removing values write.
#include "cml/lexer.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/variableeditor.h"
#include "gui/cmltree/varpanes.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "runtime/qt/codec.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"

#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

using pane_fixture::fixture;

// Items here are found by the start of their text.
TIGCMLCfg *find(TIGCMLCfg *item, const QString &text)
{
    return pane_fixture::find(item, text, true);
}

// Callers name the pane class they expect and check the result for null before using it.
template <class Pane>
Pane *open(OpenedEditor &e, const QString &text)
{
    return pane_fixture::open<Pane>(e, text, true);
}

// The configuration as saving writes it, without the modified flag changing.
QString printed()
{
    // The directory is deleted on return, after the text has been read. simplified() turns line
    // breaks and indentation into single blanks, so expected texts can span statements, as in
    // "param third; param param_0; }".
    QTemporaryDir dir;
    return QString::fromUtf8(pane_fixture::savedText(dir.filePath(QStringLiteral("out.cml")))).simplified();
}

}  // namespace

// Each test loads vars.cml afresh, works the widgets of a pane and then compares three things: the
// widgets, the engine's nodes or modified flag, and the text that saving gives. The fixture
// applies $pair with the values 5, "d" and 7, which the moving and removing tests trace through
// the output.
class TestVarPanes : public QObject
{
    Q_OBJECT

private slots:
    void openingKeepsTheValueAndSwitchingReplacesIt();
    void excessiveValueIsRemovedAlone();
    void movingAValueSwapsTheSonsAndKeepsThePointer();
    void definitionAddsAParameterBehindTheLast();
    void applicationWithoutDefinitionIsRefused();
};

void TestVarPanes::openingKeepsTheValueAndSwitchingReplacesIt()
{
    OpenedEditor e(fixture("vars.cml"));
    QVERIFY(e.opened);
    // Taken before any pane is open, as the baseline for showing that opening one writes nothing.
    const QString before = printed();
    QVERIFY(before.contains(QStringLiteral("set lst = { \"a\", \"b\" };")));
    llcfg.setModified(0);
    auto *pane = open<DataVarDetail>(e, "set lst");
    QVERIFY(pane);
    auto *editor = pane->findChild<VariableEditor *>();
    QVERIFY(editor);
    QCOMPARE(editor->title(), QString("Value"));
    QCOMPARE(editor->editTypeCombo->count(), 3);
    // The combo's indexes as this test uses them: 0 for a single value, 1 for a list, 2 for a
    // concatenation.
    QCOMPARE(editor->editTypeCombo->currentIndex(), 1);
    // Just the editor of the current type exists; the pointers of the other two are null, so code
    // must test them before use.
    QVERIFY(editor->listEditor && !editor->simpleEditor && !editor->concatEditor);
    // The members show, not one empty refused line.
    QCOMPARE(editor->listEditor->memberEditors().size(), 2);
    QCOMPARE(printed(), before);
    QVERIFY(!llcfg.isModified());

    // The wheel over the combo never changes the type.
    QWheelEvent wheel(QPointF(5, 5), editor->editTypeCombo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the index can be checked without waiting. One notch down
    // would move an ordinary combo from 1 to 2.
    QApplication::sendEvent(editor->editTypeCombo, &wheel);
    QCOMPARE(editor->editTypeCombo->currentIndex(), 1);

    QSignalSpy changed(editor, &VariableEditor::valueChanged);
    // Unlike the wheel, setting the index does replace the value: the members "a" and "b" are
    // dropped, not carried over into the concatenation.
    editor->editTypeCombo->setCurrentIndex(2);
    QCOMPARE(changed.count(), 1);
    QVERIFY(editor->concatEditor && !editor->listEditor);
    // The node's content tells the type of the value, so the switch has to reach the engine and
    // not just swap the widgets.
    QCOMPARE(editor->valueNode->content, int(ATOM_PLUS));
    QVERIFY(llcfg.isModified());
    const QString after = printed();
    // An empty concatenation: the "+" value without parts, which prints as the empty string.
    QVERIFY(!editor->valueNode->son);
    QVERIFY2(after.contains(QStringLiteral("set lst = \"\";")), qPrintable(after));
    QVERIFY(after.contains(QStringLiteral("set word = \"w\";")));

    // A plain word opens as a single value and keeps it.
    auto *word = open<DataVarDetail>(e, "set word");
    QVERIFY(word);
    auto *wordEditor = word->findChild<VariableEditor *>();
    QVERIFY(wordEditor && wordEditor->simpleEditor);
    QCOMPARE(wordEditor->editTypeCombo->currentIndex(), 0);
    // Opening the pane has left the quotes around w as they were.
    QVERIFY(printed().contains(QStringLiteral("set word = \"w\";")));
}

namespace {

// The definition loses its last parameter, so the application's third value is excessive.
cml_node *dropThirdParameter(OpenedEditor &e)
{
    TIGCMLCfg *def = find(e.window->rootItem(), "set pair");
    if (!def)
        return nullptr;
    cml_node *third = def->node->son;
    // A son may have no string, so that is tested before the comparison. The loop ends at the
    // parameter or at null when there is none.
    while (third && !(third->string && QByteArray(third->string) == "third"))
        third = third->next;
    if (!third)
        return nullptr;
    // Only the parameter goes; the definition's node stays valid and is returned as the sign of
    // success.
    llcfg.deleteNode(third);
    return def->node;
}

}  // namespace

void TestVarPanes::excessiveValueIsRemovedAlone()
{
    OpenedEditor e(fixture("vars.cml"));
    QVERIFY(e.opened);
    // Has to come before the pane is opened, since the pane compares the application's values with
    // the definition as it then stands.
    QVERIFY(dropThirdParameter(e));
    llcfg.setModified(0);
    auto *pane = open<SectVarApplDetail>(e, "$pair");
    QVERIFY(pane);
    // Two parameters are defined but three values are given, so there are three labelled rows and
    // the last one, index 2, is in excess.
    QCOMPARE(pane->definedParamCount, 2);
    QCOMPARE(pane->labelLayouts.size(), 3);
    // Reads the label through the row's layout, so the text is tied to its row and not to the
    // order in which the widgets were created.
    auto labelText = [pane](int row) {
        return qobject_cast<QLabel *>(pane->labelLayouts[row]->itemAt(0)->widget())->text();
    };
    QVERIFY(labelText(0).contains("first"));
    QVERIFY(labelText(1).contains("second"));
    QVERIFY(labelText(2).contains("Excessive"));
    // Only the value in excess can be removed; the two that match a parameter get no such button.
    QCOMPARE(pane->removeButtons.size(), 1);
    auto *valueEditor = pane->findChild<VariableEditor *>();
    QVERIFY(valueEditor->title().isEmpty());
    // A value of an application offers one type fewer than the three of the variable's own pane,
    // and its editor has no title.
    QCOMPARE(valueEditor->editTypeCombo->count(), 2);

    QSignalSpy changed(pane, &DetailParent::changed);
    pane->removeButtons.first()->click();
    QCOMPARE(changed.count(), 1);
    QVERIFY(pane->removeButtons.isEmpty());
    // The rows are taken out of the pane's lists together with the value, so indexes into the up
    // and down buttons and the layouts still agree.
    QCOMPARE(pane->upButtons.size(), 2);
    QCOMPARE(pane->rowLayouts.size(), 2);
    QVERIFY(llcfg.isModified());
    const QString text = printed();
    // The value 7 is gone, while 5 and "d" keep their order and form.
    QVERIFY2(text.contains(QStringLiteral("$pair 5 \"d\";")), qPrintable(text));
}

void TestVarPanes::movingAValueSwapsTheSonsAndKeepsThePointer()
{
    OpenedEditor e(fixture("vars.cml"));
    QVERIFY(e.opened);
    llcfg.setModified(0);
    auto *pane = open<SectVarApplDetail>(e, "$pair");
    QVERIFY(pane);
    // With the definition intact, three parameters meet three values, so nothing is in excess and
    // no remove button appears.
    QCOMPARE(pane->definedParamCount, 3);
    QVERIFY(pane->removeButtons.isEmpty());
    // Held by pointer, because after the move the same button is found at index 1.
    QToolButton *down = pane->downButtons[0];
    auto *firstEditor = qobject_cast<VariableEditor *>(pane->rowLayouts[0][0]->itemAt(0)->widget());
    // mapToGlobal needs the final geometry; before the layout has run, the cursor would be set to
    // a place the button then leaves.
    QTest::qWait(50);  // laid out
    const QPoint offset(3, 4);
    // The pointer rests 3 and 4 pixels inside the button, and that offset has to hold again once
    // the button is in its new row.
    QCursor::setPos(down->mapToGlobal(offset));
    QSignalSpy changed(pane, &DetailParent::changed);

    // The first row's up button and the last row's down button do nothing.
    pane->upButtons[0]->click();
    // Index 2 is the last of three rows, so there is nothing below to swap with; no signal may
    // come and the configuration stays unmodified.
    pane->downButtons[2]->click();
    QCOMPARE(changed.count(), 0);
    QVERIFY(!llcfg.isModified());

    // Swaps the first two values: 5 "d" 7 becomes "d" 5 7.
    down->click();
    QCOMPARE(changed.count(), 1);
    QVERIFY(llcfg.isModified());
    const QString text = printed();
    QVERIFY2(text.contains(QStringLiteral("$pair \"d\" 5 7;")), qPrintable(text));
    // The value and its buttons travelled; the labels stayed.
    QCOMPARE(pane->downButtons[1], down);
    QCOMPARE(pane->rowLayouts[1][0]->itemAt(0)->widget(), firstEditor);
    QVERIFY(qobject_cast<QLabel *>(pane->labelLayouts[0]->itemAt(0)->widget())->text().contains("first"));
    // The cast gives both sides the same pointer type, which QCOMPARE requires.
    QCOMPARE(pane->movedButton.data(), static_cast<QWidget *>(down));
    // Polled with a timeout, because the cursor need not have followed by the time the click
    // returns.
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), down->mapToGlobal(offset), patience);

    // Repeated clicks keep moving the same value; moving it up brings it back.
    pane->upButtons[1]->click();
    // The value 5 was in the second row, so the up button there restores the original order.
    QVERIFY(printed().contains(QStringLiteral("$pair 5 \"d\" 7;")));
}

void TestVarPanes::definitionAddsAParameterBehindTheLast()
{
    OpenedEditor e(fixture("vars.cml"));
    QVERIFY(e.opened);
    auto *pane = open<SectVarDefDetail>(e, "set pair");
    QVERIFY(pane);
    // The title shows the name as it is applied, $pair, although the tree item is found by "set
    // pair".
    QVERIFY(pane->title->text().contains("$pair"));
    QCOMPARE(pane->paramsLayout->count(), 3);
    TIGCMLCfg *item = pane->getTIGCMLCfg();
    // Counted beforehand, so the later check is for exactly one more child whatever else the item
    // holds.
    const int items = item->childCount();
    llcfg.setModified(0);
    QSignalSpy changed(pane, &DetailParent::changed);
    QPushButton *add = nullptr;
    // The button is looked up by its caption, so changing that text makes the check below fail.
    for (auto *button : pane->findChildren<QPushButton *>())
        if (button->text() == "Add parameter")
            add = button;
    QVERIFY(add);
    add->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(pane->paramsLayout->count(), 4);
    QCOMPARE(item->childCount(), items + 1);
    QVERIFY(llcfg.isModified());
    const QString text = printed();
    // The new parameter gets the generated name param_0 and stands directly before the closing
    // brace, behind third.
    QVERIFY2(text.contains(QStringLiteral("param third; param param_0; }")), qPrintable(text));
}

void TestVarPanes::applicationWithoutDefinitionIsRefused()
{
    OpenedEditor e(fixture("vars.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *def = find(e.window->rootItem(), "set pair");
    QVERIFY(def);
    // Deletes the definition in the engine before the pane is opened, while the application $pair
    // stays in the tree.
    llcfg.deleteNode(def->node);
    auto *pane = open<SectVarApplDetail>(e, "$pair");
    QVERIFY(pane);
    // The pane is still created, but without any value editor or move button, so nothing can be
    // changed through it.
    QVERIFY(pane->upButtons.isEmpty() && !pane->findChild<VariableEditor *>());
    // All label texts are collected, so that a failure prints what the pane showed instead.
    QStringList texts;
    for (auto *label : pane->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY2(texts.contains("Cannot edit this section variable definition"), qPrintable(texts.join('|')));
}

QTEST_MAIN(TestVarPanes)
#include "test_varpanes.moc"
