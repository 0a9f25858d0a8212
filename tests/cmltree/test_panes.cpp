// The detail panes over a configuration the editor loaded: what each writes through the
// engine, the delayed re-verification, refused names, alternative item forms, the manual
// button and the switch's parameters.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/variableeditor.h"
#include "gui/cmltree/c3heditor.h"
#include "cml/lexer.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "runtime/qt/codec.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

using pane_fixture::find;
using pane_fixture::fixture;
using pane_fixture::open;

// The field's background alone tells a refusal: the palette's Base colour must be exactly (255,
// 228, 35). If the editors change that shade, the checks for a refusal fail, while the checks for
// an accepted value pass whatever happened.
bool refusedLook(QWidget *field)
{
    return field->palette().color(QPalette::Base) == QColor(255, 228, 35);
}

// Collects the texts of the comment nodes that follow one another from first on, and stops at a
// node of another kind or at the end. A null first gives an empty list. The "#" stays in front of
// each text.
QStringList comments(cml_node *first)
{
    QStringList lines;
    for (cml_node *n = first; n && n->type == cml_comm; n = n->next)
        lines << from8bit(n->string);
    return lines;
}

}  // namespace

class TestPanes : public QObject
{
    Q_OBJECT

private slots:
    void commentRunFollowsTheLines_data();
    void commentRunFollowsTheLines();
    void editsCoalesceAndViolationsShowOnceInRed();
    void refusedAndFreeNames();
    void itemFormFollowsTheSelectingValue();
    void proxyManualButton();
    void addParamGoesBehindTheLastParameter();
    void hiddenNodeLooksGreyWithoutErrorButton();
    void caseAndParameterNames();
    void structuredCommentShowsAndKeepsItsLines();
    void loopListPaneOffersOnlyAList();
    void valueOutsideTheCharsetIsRefused();
};

// A line should become "# " and its text, so " two" is expected with two blanks behind the marker.
// A closing line break opens one more, empty line, which is why "one\n" gives two nodes.
void TestPanes::commentRunFollowsTheLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("nodes");
    QTest::newRow("three to two") << "one\n two" << QStringList{"# one", "#  two"};
    QTest::newRow("three to four") << "one\ntwo\nthree\nfour" << QStringList{"# one", "# two", "# three", "# four"};
    QTest::newRow("a closing break keeps an empty line") << "one\n" << QStringList{"# one", "#"};
}

// The three comment lines of the fixture are one item with one pane. The text is replaced as a
// whole; the test then walks the nodes to see that the run grew or shrank with the lines and that
// the item's length kept up.
void TestPanes::commentRunFollowsTheLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, nodes);
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    auto *pane = open<CommentDetail>(e, "one");
    QVERIFY(pane);
    QCOMPARE(pane->commentEdit->toPlainText(), QString(" one\n two\n three"));
    auto *item = pane->getTIGCMLCfg();
    // Held across the edit: the checks below walk the run from this node, so the pane has to reuse
    // the first node rather than put a new one in its place.
    cml_node *first = item->node;
    // Cleared so that the flag checked below can only come from the edit.
    llcfg.setModified(0);
    // The spy must exist before the text changes. The pane writes with a delay, and wait() runs
    // the event loop until the signal comes; a signal sent from within setPlainText would leave it
    // waiting in vain.
    QSignalSpy length(pane, &CommentDetail::nodeLengthChanged);
    pane->commentEdit->setPlainText(text);
    QVERIFY(length.wait(patience));
    QCOMPARE(length.first().first().toInt(), nodes.size());
    QCOMPARE(item->nodeLength, int(nodes.size()));
    QVERIFY(llcfg.isModified());
    // The engine normalises the marker; compare without the blanks it may add.
    QStringList got = comments(first);
    // The sizes come first because the loop indexes nodes with positions in got. Blanks are
    // removed on both sides, so "#  two" is compared as "#two": text and order count here, spacing
    // does not.
    QCOMPARE(got.size(), nodes.size());
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got[i].remove(QLatin1Char(' ')), QString(nodes[i]).remove(QLatin1Char(' ')));
    // Every node of the run belongs to the one item.
    for (cml_node *n = first; n && n->type == cml_comm; n = n->next)
        QCOMPARE(cml_host_item(n), static_cast<void *>(item));
    QVERIFY(first->next && first->parent);
}

// First the wait between a change and the verification, then the display of a report put in by
// hand. The real refresh is waited for in between, so that the second part starts with no request
// pending.
void TestPanes::editsCoalesceAndViolationsShowOnceInRed()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    auto *pane = open<SectionDetail>(e, "acl office");
    QVERIFY(pane);
    QSignalSpy requests(pane->refreshTimer(), &QTimer::timeout);
    QSignalSpy refreshed(e.window.data(), &GCMLWidget::errorListRefreshed);
    QTimer *timer = pane->refreshTimer();
    // Emitted directly, without an edit, as only the timer behind the signal matters here.
    emit pane->changed();
    QVERIFY(timer->isActive());
    emit pane->changed();
    // The second change restarts the wait: one request for both.
    QVERIFY(timer->isActive());
    // No event loop has run since the first signal, so the timer cannot have fired yet.
    QCOMPARE(requests.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, patience);
    QVERIFY(!timer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() >= 1, patience);
    // The refresh that came in must not start the timer again, or the editor would go on verifying
    // without an edit.
    QCOMPARE(requests.count(), 1);
    QVERIFY(!timer->isActive());
    // The verifier's report: one constraint under two message codes.
    e.window->nodeErrorMap[pane->getTIGCMLCfg()] = {
        QStringLiteral("CMLV-531-E acl: DENY and AUTH are mutually exclusive"),
        QStringLiteral("CMLV-532-W DENY and AUTH are mutually exclusive")};
    e.window->doRefreshErrorListNow();
    const QString text = pane->constraints->text();
    const QString constraint = QStringLiteral("DENY and AUTH are mutually exclusive");
    // Both messages end in the same words, but the first has "acl: " before them. The pane has to
    // recognise the constraint inside each message to list it once.
    QCOMPARE(text.count(constraint), 1);
    QVERIFY2(text.contains(QStringLiteral("<li style='color:#cc2222'> ") + constraint), qPrintable(text));
    // A constraint that holds is listed in the normal colour.
    QVERIFY(text.contains(QStringLiteral("<li>DENY and IDLE-TIMEOUT are mutually exclusive</li>")));
    // isVisibleTo() asks whether the button would show if the pane did, so the answer does not
    // depend on the window being on the screen.
    QVERIFY(pane->btnShowErrors->isVisibleTo(pane));
}

// Two panes check names in the same way: a refused text stays in the field on the yellow ground,
// while node, tree text and title keep the last name that was taken.
void TestPanes::refusedAndFreeNames()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    {
        auto *pane = open<SectionDetail>(e, "acl web");
        QVERIFY(pane);
        auto *editor = pane->findChild<SectionNameEditor *>();
        QVERIFY(editor);
        QCOMPARE(editor->maxLength(), 64);
        TIGCMLCfg *item = pane->getTIGCMLCfg();
        llcfg.setModified(0);
        // The name belongs to another acl of this fixture. QLineEdit sends textEdited only for a
        // user's edits, not for setText(), so the signal is emitted by hand.
        editor->setText("office");
        emit editor->textEdited(editor->text());
        QVERIFY(refusedLook(editor));
        QCOMPARE(QString(item->node->string), QString("web"));
        QCOMPARE(item->data(0, Qt::DisplayRole).toString(), QString("acl web"));
        QVERIFY(!llcfg.isModified());
        // The cursor goes behind "office" with nothing selected, so the typed "2" is appended and
        // gives the free name "office2".
        editor->setFocus();
        editor->end(false);
        QTest::keyClicks(editor, "2");
        QVERIFY(!refusedLook(editor));
        QCOMPARE(QString(item->node->string), QString("office2"));
        QVERIFY(llcfg.isModified());
        QVERIFY(pane->title->text().contains("office2"));
        // What the reader takes for no name, or for a minus sign, stays out of the tree.
        for (const QString &bad : {QStringLiteral("-rf"), QStringLiteral("-"), QString()}) {
            // Typed over the selection key by key, so "-rf" passes through "-" and "-r"; had one
            // of these been taken, the node would no longer read "office2". The empty case needs
            // the Delete key, as there is nothing to type.
            editor->selectAll();
            if (bad.isEmpty())
                QTest::keyClick(editor, Qt::Key_Delete);
            else
                QTest::keyClicks(editor, bad);
            QCOMPARE(editor->text(), bad);
            QVERIFY2(refusedLook(editor), qPrintable(bad));
            QCOMPARE(QString(item->node->string), QString("office2"));
            QCOMPARE(item->data(0, Qt::DisplayRole).toString(), QString("acl office2"));
        }
    }
    {
        auto *pane = open<DataVarDetail>(e, "set dv = \"a\";");
        QVERIFY(pane);
        cml_node *node = pane->paneNode();
        // Here setText() is enough: this pane's check runs without textEdited being emitted by
        // hand.
        pane->nameEdit->setText("dv2");
        QVERIFY(!refusedLook(pane->nameEdit));
        QCOMPARE(QString(node->string), QString("dv2"));
        pane->nameEdit->setText("2 bad");
        QVERIFY(refusedLook(pane->nameEdit));
        QCOMPARE(QString(node->string), QString("dv2"));
        QVERIFY(pane->title->text().contains("<i>dv2</i>"));
        for (const QString &bad : {QStringLiteral("-rf"), QStringLiteral("-"), QString()}) {
            pane->nameEdit->setText(bad);
            QVERIFY2(refusedLook(pane->nameEdit), qPrintable(bad));
            QCOMPARE(QString(node->string), QString("dv2"));
        }
        // The field cuts the 70 characters to its maximum of 64.
        pane->nameEdit->setText(QString(70, QLatin1Char('v')));
        QCOMPARE(pane->nameEdit->text().size(), 64);
    }
}

// The value chosen for "method" decides which other rows the form shows: "passwd" replaces
// "client" with "file".
void TestPanes::itemFormFollowsTheSelectingValue()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    auto *pane = open<ItemDetail>(e, "auth radius rad;");
    QVERIFY(pane);
    // Asks the pane for its rows at each call, so it can be polled while the form changes.
    auto visible = [pane] {
        QStringList shown;
        for (const ItemDetailRow &row : pane->detailRows())
            if (row.elemEditor->isVisibleTo(pane))
                shown << row.elemEditor->keyword();
        return shown;
    };
    QCOMPARE(visible(), (QStringList{"method", "client"}));
    QComboBox *method = pane->detailRows().first().elemEditor->comboBoxWidget();
    QVERIFY(method);
    method->setCurrentIndex(method->findText("passwd"));
    QTRY_COMPARE_WITH_TIMEOUT(visible(), (QStringList{"method", "file"}), patience);
    // A row is hidden as a whole: the widgets that belong to it must follow its editor, or a label
    // would stand there without a field.
    for (const ItemDetailRow &row : pane->detailRows())
        for (QWidget *w : row.rowWidgets)
            QCOMPARE(w->isVisibleTo(pane), row.elemEditor->isVisibleTo(pane));
}

// The button shows for a section kind that has a manual and not for an acl. The test needs a place
// where the page is not installed, since it expects the message that says so.
void TestPanes::proxyManualButton()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    auto *proxy = open<SectionDetail>(e, "tcp-proxy tp");
    QVERIFY(proxy);
    QVERIFY(proxy->btnHelp->isVisibleTo(proxy));
    QCOMPARE(proxy->btnHelp->text(), QString("Manual to tcp-proxy"));
    QVERIFY(!proxy->dbgBtn->isVisibleTo(proxy) && !proxy->dbgLabel->isVisibleTo(proxy));
    proxy->btnHelp->click();
    // The box comes up some time after the click. value(1) gives an empty string while the list
    // has fewer than two texts, where an index would run past its end.
    QTRY_COMPARE_WITH_TIMEOUT(e.boxes.texts.value(1), QString("Cannot find the manual page for tcp-proxy (tcp-proxy.8.html)."), patience);
    auto *acl = open<SectionDetail>(e, "acl web");
    QVERIFY(acl);
    QVERIFY(!acl->btnHelp->isVisibleTo(acl));
}

// The new parameter must stand behind the existing ones and before the switch's cases, in the
// engine's nodes and in the tree's items alike. The two lists are compared separately because an
// insertion has to update both.
void TestPanes::addParamGoesBehindTheLastParameter()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    auto *pane = open<SwitchDetail>(e, "switch $dv");
    QVERIFY(pane);
    TIGCMLCfg *item = pane->getTIGCMLCfg();
    llcfg.setModified(0);
    // The slot is called by name through the meta-object. Within one thread that is a direct call,
    // so its effect can be checked on the next line.
    QMetaObject::invokeMethod(pane, "addParam");
    QStringList engine;
    for (cml_node *son = item->node->son; son; son = son->next)
        engine << QString::fromLatin1(son->string ? son->string : "");
    QCOMPARE(engine.mid(0, 3), (QStringList{"param_0", "param_1", "param_2"}));
    QStringList tree;
    for (int row = 0; row < item->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(item->child(row));
        tree << QString::fromLatin1(child->node->string ? child->node->string : "");
    }
    QCOMPARE(tree.mid(0, 3), (QStringList{"param_0", "param_1", "param_2"}));
    QVERIFY(llcfg.isModified());
    const QList<DataVarDetail *> rows = pane->findChildren<DataVarDetail *>();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.last()->nameEdit->text(), QString("param_2"));
    // The new name is selected, so that typing replaces it.
    QCOMPARE(rows.last()->nameEdit->selectedText(), QString("param_2"));
    // Removing a row takes its tree item and node with it.
    QMetaObject::invokeMethod(rows.first(), "removeThisParam");
    // The row's widget may go later than its node, hence the wait. The pointers in rows are not to
    // be used after this.
    QTRY_COMPARE_WITH_TIMEOUT(pane->findChildren<DataVarDetail *>().size(), 2, patience);
    // The parameters left keep their names: param_1 moves to the front and is not renumbered.
    QCOMPARE(QString(item->node->son->string), QString("param_1"));
    QCOMPARE(QString(qobject_cast<TIGCMLCfg *>(item->child(0))->node->string), QString("param_1"));
}

// Three cases in which a pane holds back: a hidden node, a loop, and a window that is read-only.
// An error is put into the map for the first and the last, so the missing button is not due to a
// missing error.
void TestPanes::hiddenNodeLooksGreyWithoutErrorButton()
{
    OpenedEditor e(fixture("fixture.cml"));
    QVERIFY(e.opened);
    auto *pane = open<SectionDetail>(e, "hidden system off");
    QVERIFY(pane);
    e.window->nodeErrorMap[pane->getTIGCMLCfg()] = {QStringLiteral("CMLV-500-E Hostname must be specified")};
    e.window->doRefreshErrorListNow();
    QVERIFY(!pane->btnShowErrors->isVisibleTo(pane));
    QCOMPARE(pane->palette().color(QPalette::WindowText), QColor(100, 100, 100));
    // A loop carries the record of its section: no constraints of its own.
    auto *loop = open<ForDetail>(e, "for i in { 1, 2 }");
    QVERIFY(loop);
    QVERIFY(!loop->constraints->isVisibleTo(loop));
    QCOMPARE(loop->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
    // Read-only: the editors are disabled, the scroll area is not, and no error button shows.
    e.window->setEditable(false);
    auto *readOnly = open<SectionDetail>(e, "acl both");
    QVERIFY(readOnly);
    e.window->nodeErrorMap[readOnly->getTIGCMLCfg()] = {QStringLiteral("CMLV-500-E Item SERVICE must be specified")};
    e.window->doRefreshErrorListNow();
    QVERIFY(!readOnly->btnShowErrors->isVisibleTo(readOnly));
    QVERIFY(!readOnly->scrolledWidget->isEnabled());
    // Only the content is disabled. A disabled scroll area would keep the user from reading a long
    // pane.
    QVERIFY(readOnly->scrollArea->isEnabled());
    QVERIFY(!readOnly->findChild<SectionNameEditor *>()->isEnabled());
    e.window->setEditable(true);
}

// One sequence serves both kinds of ParamDetail pane: a refused name leaves node and title as they
// were, a free one changes both.
void TestPanes::caseAndParameterNames()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    struct Case {
        const char *item;
        const char *refused;
        const char *free;
        const char *heading;
    };
    // "param_1" is refused because the switch already has a parameter of that name, "a;b" because
    // of its form.
    for (const Case &c : {Case{"case a", "a;b", "b", "<h2>Case b</h2>"},
                          Case{"param param_0;", "param_1", "p9", "<h2>Parameter <i>p9</i> of the section variable <i>$dv</i></h2>"}}) {
        auto *pane = open<ParamDetail>(e, c.item);
        QVERIFY2(pane, c.item);
        auto *edit = pane->findChild<QLineEdit *>();
        QCOMPARE(edit->maxLength(), 64);
        const QString before = pane->title->text();
        cml_node *node = pane->paneNode();
        // Copied out before the edit, as the node's own text may be replaced.
        const QString name = QString::fromLatin1(node->string.get());
        edit->setText(c.refused);
        emit edit->textEdited(edit->text());
        QVERIFY2(refusedLook(edit), c.item);
        QCOMPARE(QString::fromLatin1(node->string.get()), name);
        QCOMPARE(pane->title->text(), before);
        edit->setText(c.free);
        emit edit->textEdited(edit->text());
        QVERIFY(!refusedLook(edit));
        QCOMPARE(QString::fromLatin1(node->string.get()), QString(c.free));
        QCOMPARE(pane->title->text(), QString(c.heading));
        // The new name is looked for in the path only for a parameter; a case is exempt.
        QVERIFY(pane->path->text().contains(c.free) || node->type == cml_case);
    }
}

// A comment group keeps its lines as sons of the group node, unlike a plain run, whose lines are
// siblings. The pane shows them without "#" and without the blank behind it.
void TestPanes::structuredCommentShowsAndKeepsItsLines()
{
    OpenedEditor e(fixture("fixture.cml"));
    QVERIFY(e.opened);
    for (const char *group : {"grouped line", "second group"}) {
        auto *pane = open<CommentDetail>(e, group);
        QVERIFY2(pane, group);
        QCOMPARE(pane->commentEdit->toPlainText(), QString(group));
        QVERIFY(!pane->commentEdit->isReadOnly());
    }
    // A keystroke adds to the lines the pane shows; none of them goes.
    auto *pane = open<CommentDetail>(e, "grouped line");
    cml_node *node = pane->paneNode();
    QSignalSpy changed(pane, &DetailParent::changed);
    pane->commentEdit->setFocus();
    // Without this the typed text could land in front of the existing line.
    pane->commentEdit->moveCursor(QTextCursor::End);
    pane_fixture::typeText(pane->commentEdit, "\nand more");
    QVERIFY(changed.wait(patience));
    QCOMPARE(pane->commentEdit->toPlainText(), QString("grouped line\nand more"));
    // The typed line is stored with the "# " the user did not type, as a second son of the group.
    QCOMPARE(comments(node->son), (QStringList{"# grouped line", "# and more"}));
    QTemporaryDir dir;
    const QByteArray saved = pane_fixture::savedText(dir.filePath("out.cml"));
    QVERIFY2(saved.contains("#{\n  # grouped line\n  # and more\n#}\n"), saved.constData());
}

// A loop needs a list, so the pane of its list variable offers no other kind of value, and its
// name cannot be changed.
void TestPanes::loopListPaneOffersOnlyAList()
{
    OpenedEditor e(fixture("fixture.cml"));
    QVERIFY(e.opened);
    auto *pane = open<DataVarDetail>(e, "set _all_ = { 1, 2 };");
    QVERIFY(pane);
    auto *value = pane->findChild<VariableEditor *>();
    QVERIFY(value);
    QStringList kinds;
    for (int i = 0; i < value->editTypeCombo->count(); ++i)
        kinds << value->editTypeCombo->itemText(i);
    QCOMPARE(kinds, QStringList{"List/Set of values"});
    QCOMPARE(pane->title->text(), QString("<h2>Definition of data variable <i>_all_</i></h2>"));
    QVERIFY(pane->nameEdit->isReadOnly());
    QVERIFY(!refusedLook(pane->nameEdit));
    // The value node starts with the opening brace, which marks it as a list in the engine.
    QCOMPARE(pane->paneNode()->son->content, ATOM_LBRACE);
    // A plain data variable keeps its three kinds.
    auto *plain = open<DataVarDetail>(e, "set mode = \"a\";");
    QVERIFY(plain);
    QCOMPARE(plain->findChild<VariableEditor *>()->editTypeCombo->count(), 3);
}

// The files hold ISO-8859-2 text. A value with other characters must be refused as a whole, not
// written with replacements.
void TestPanes::valueOutsideTheCharsetIsRefused()
{
    OpenedEditor e(fixture("panes.cml"));
    QVERIFY(e.opened);
    auto *pane = open<DataVarDetail>(e, "set dv = \"a\";");
    QVERIFY(pane);
    auto *value = pane->findChild<VariableEditor *>();
    QVERIFY(value && value->simpleEditor && value->simpleEditor->lineEditorWidget());
    C3HEditor *line = value->simpleEditor->lineEditorWidget();
    QLineEdit *field = line->lineEditWidget();
    cml_node *node = value->valueNode;
    // A copy of the bytes, since the node's text may be replaced while the value is typed.
    const QByteArray before(node->string.get());
    field->setFocus();
    field->selectAll();
    // Neither U+4E2D nor the euro sign U+20AC exists in ISO-8859-2. The quotes belong to the
    // value, so only the characters can be the reason for the refusal.
    pane_fixture::typeText(field, QString::fromUtf8("\"x\u4E2D\u20AC\""));
    QCOMPARE(field->text(), QString::fromUtf8("\"x\u4E2D\u20AC\""));
    QCOMPARE(field->palette().color(QPalette::Base), QColor(255, 228, 35));
    QVERIFY(!line->isValid());
    QVERIFY2(line->errors().join("\n").contains("ISO-8859-2"), qPrintable(line->errors().join("\n")));
    // The configuration keeps the value it could hold; none becomes "?".
    QCOMPARE(QByteArray(node->string.get()), before);
    // An ISO-8859-2 text is taken.
    field->selectAll();
    pane_fixture::typeText(field, QString::fromUtf8("\"\u010D\""));
    QVERIFY(line->isValid());
    // U+010D is one byte in ISO-8859-2; decoding the node's text has to give the same letter back.
    QVERIFY2(from8bit(node->string).contains(QChar(0x010D)), node->string.get());
}

QTEST_MAIN(TestPanes)
#include "test_panes.moc"
