// The wizard framework over a real editor window: the node registry against the printed
// configuration, the rows, branches, routes editor, recapitulation and selectors.
#include "cml/cdf.h"
#include "gui/kit/plaintext.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/treemodelbase.h"
#include "gui/transport/remotefile.h"
#include "gui/wizards/gcmlwizard.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/wizards/wizard_fixture.h"

#include <QAbstractButton>
#include <QCompleter>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

using namespace wizard_fixture;

// A page whose contents a test gives; it counts the hooks the wizard runs.
class TestPage : public GCMLWizardPage
{
public:
    using Build = std::function<void(TestPage *)>;
    // The build function is held by value, but the lambdas the tests pass capture their locals by
    // reference. Those locals therefore have to be declared before the wizard, so that the wizard
    // and its pages are destroyed first.
    TestPage(QWidget *parent, Build build) : GCMLWizardPage(parent), build(std::move(build)) {}

    // A QVERIFY that fails inside a build lambda returns from the lambda alone. The failure is
    // recorded, but this method and the test after it carry on, so the tests check their captured
    // pointers again before using them.
    void createContents() override
    {
        setupPage(QStringLiteral("Test page"), QStringLiteral("Rows of the framework."),
                  QStringLiteral("Help of the test page."));
        // Counted before the build runs, so a build that stops early at a failed check still
        // counts as built.
        ++built;
        build(this);
        addVerticalSpacer();
    }
    void pageValidated() override { ++validated; }
    void pageEntered() override { ++entered; }
    // The count rises whether or not a test gave an undo function. The function is tested first
    // because calling an empty std::function throws.
    void undoChanges() override
    {
        ++undone;
        if (undo)
            undo();
    }

    Build build;
    // Set from inside a build lambda when the page changes a node that was there before the
    // wizard. Such a change is not undone by dropping the created nodes, so the page has to put
    // the old value back itself.
    std::function<void()> undo;
    // Rises when validation passes, either through validatePage or through an accepted finish. A
    // refused attempt leaves it as it was, which the tests use to tell the two apart.
    int validated = 0;
    int undone = 0;
    int built = 0;
    int entered = 0;
};

// Makes one TestPage for each build function, in the same order, so pages.at(i) belongs to
// builds.at(i). The contents are not built here but when a page is first entered, so a test can
// also check what happens to a page the user never reached.
class TestWizard : public GCMLWizard
{
public:
    TestWizard(QWidget *parent, const QList<TestPage::Build> &builds, bool recap = false) : GCMLWizard(parent)
    {
        wizardName = QStringLiteral("Test wizard");
        setWindowTitle(wizardName);
        // In the error state the base class has already put up its own error page, and no page of
        // the test may join it. The pages list then stays empty, so pages.first() must not be used
        // on such a wizard.
        if (errorState)
            return;
        for (const TestPage::Build &build : builds) {
            auto *page = new TestPage(this, build);
            pages << page;
            appendPage(page);
        }
        if (recap)
            appendPage(new GCMLRecapPage(this, wizardName, QStringLiteral("test nodes")));
    }
    // Holds the test's own pages. The recapitulation page is not in it; a test reaches that one
    // through currentPage after moving on.
    QList<TestPage *> pages;
};

// Gives an empty list both when the edit has no completer and when the completer's model is not a
// string list. A missing completer then shows up as a failed comparison instead of a crash.
QStringList completions(QLineEdit *edit)
{
    auto *model = edit->completer() ? qobject_cast<QStringListModel *>(edit->completer()->model()) : nullptr;
    return model ? model->stringList() : QStringList();
}

}  // namespace

// Every test opens its own Session with a configuration and the answers for the message boxes, in
// the order the boxes come up. The Session is declared before the wizard, so the wizard goes first
// when the test ends. Most tests finish by comparing the printed configuration with the text taken
// at the start, which catches any node left behind by the wizard.
class TestWizards : public QObject
{
    Q_OBJECT

private slots:
    void cancelGivesBackTheConfigurationByteForByte();
    void finishDropsEmptyCreatedOptionalsAndKeepsOldOnesHidden();
    void refusedFinishLeavesEverythingAndTheNextFinishesOnce();
    void fileRightsGoToThisRowsEditorOnly();
    void recapitulationLayouts();
    void recapitulationPrintsReferencesAsWritten();
    void recapitulationDifferencesTakeInput();
    void withoutSystemOnlyTheErrorPageShows();
    void markerTable();
    void helpListsFieldsAndRequirementsAreChecked();
    void deviceSelectorOffersFreeNumbers();
    void branchSwitchHidesTheOldBranch();
    void elementBranchWritesTheChosenName();
    void routesEditorWithoutRoutes();
    void itemSelectors();
    void systemAndInterfaceSelectors();
    void pagesOnScreen();
};

// Covers both kinds of change a cancel has to take back: nodes the wizard created, which it
// removes itself, and a value written into an older node, which the page's undo function restores.
void TestWizards::cancelGivesBackTheConfigurationByteForByte()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    TIGCMLCfg *hostname = itemOf(sonOfType(gw(), "hostname"));
    QVERIFY(hostname);
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        TIGCMLCfg *section = w->createNode(nullptr, "interface", "wiz", 2);
        QVERIFY(section);
        QVERIFY(w->createNode(section, "dev", QString(), 2));
        // The last argument is no marker here, so it is taken as the value to write. It replaces
        // the host name in a node that existed before the wizard, and that node does not enter
        // createdNodes.
        page->addEditorRow(hostname, page->grid, "name", "Host name", QString(), "changed");
        page->undo = [hostname] { hostname->setElementValue("name", "gw"); };
    }, [&](TestPage *page) { page->gcmlWizard()->createNode(nullptr, "domain", QString(), 2); }});
    // The editor window is blocked from the construction of the wizard on, before it is shown, and
    // stays so until the wizard is finished or cancelled.
    QVERIFY(s.blocked());
    QVERIFY(showWizard(wizard));
    // The interface section and its dev node. The domain node of the second page is not among
    // them, because that page has not been entered and its build has not run.
    QCOMPARE(wizard.createdNodes.size(), 2);
    QVERIFY(son(gw(), cml_sect, "wiz"));
    QCOMPARE(text(sonOfType(sonOfType(gw(), "hostname"), "name")), QString("changed"));
    // Makes sure the configuration really differs at this point; otherwise the equality after the
    // cancel would prove nothing.
    QVERIFY(s.printed() != s.before);
    wizard.reject();
    QCOMPARE(s.editor.boxes.texts.last(), wizard.cancelQuestion);
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QCOMPARE(wizard.pages.first()->undone, 1);
    // The page never entered has nothing to undo.
    QCOMPARE(wizard.pages.last()->undone, 0);
    QCOMPARE(wizard.pages.last()->built, 0);
    QVERIFY(wizard.createdNodes.isEmpty());
    QVERIFY(!s.blocked());
    QCOMPARE(s.printed(), s.before);
}

// Three optional rows go three ways at the finish. A created node left empty is removed, an older
// node left empty stays in the tree but hidden, and a created node with a value is kept visible.
void TestWizards::finishDropsEmptyCreatedOptionalsAndKeepsOldOnesHidden()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    TIGCMLCfg *oldRoot = itemOf(sonOfType(gw(), "velkor-root"));
    QVERIFY(oldRoot && !oldRoot->isHidden());
    // Guarded pointers, because the finish deletes one of the two items and the test has to see
    // which.
    QPointer<TIGCMLCfg> created;
    QPointer<TIGCMLCfg> filled;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        created = w->createNode(nullptr, "domain", QString(), 2);
        TIGCMLCfg *section = w->createNode(nullptr, "interface", "kept", 2);
        filled = section ? w->createNode(section, "mac", QString(), 2) : nullptr;
        QVERIFY(created && filled);
        QVERIFY(page->addEditorRow(created, page->grid, "name", "Domain", QString(), "__OPTIONAL__"));
        QVERIFY(page->addEditorRow(oldRoot, page->grid, "path", "Root", QString(), "__OPTIONAL__"));
        ElemEditor *mac = page->addEditorRow(filled, page->grid, "addr", "MAC", QString(), "__OPTIONAL__");
        QVERIFY(mac);
        QVERIFY(mac->setValue("inside", 0));
    }});
    QVERIFY(showWizard(wizard));
    // All three rows are recorded as optional, the filled one too; whether a node is dropped is
    // decided at the finish from the value it holds then.
    QCOMPARE(wizard.optionalValues.size(), 3);
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(s.editor.boxes.texts.last(), wizard.finalQuestion);
    QVERIFY(!sonOfType(gw(), "domain"));
    // The low-level node is gone at once, while its tree item may be deleted later from the event
    // loop, so this check retries instead of looking once.
    QTRY_VERIFY(created.isNull());
    cml_node *root = sonOfType(gw(), "velkor-root");
    QVERIFY(root);
    QVERIFY(root->flags & CML_HIDDEN);
    QVERIFY(filled && !filled->isHidden());
    QCOMPARE(text(sonOfType(sonOfType(son(gw(), cml_sect, "kept"), "mac"), "addr")), QString("inside"));
    QVERIFY(!s.blocked());
}

// A finish can be refused after the user has answered the final question. The refusal must come
// before any clean-up, or the user would return to a page whose editors and nodes are already
// gone.
void TestWizards::refusedFinishLeavesEverythingAndTheNextFinishesOnce()
{
    // The first finish takes two answers, Yes to the final question and OK to the box that lists
    // the wrong fields. The last Yes belongs to the second finish.
    Session s("wizard.cml", {"Yes", "OK", "Yes"});
    QVERIFY(s.editor.opened);
    QPointer<TIGCMLCfg> optional;
    QPointer<TIGCMLCfg> required;
    QPointer<ElemEditor> requiredEditor;
    QPointer<ElemEditor> optionalEditor;
    // Watches an object handed to the page's helperObjects. It has to survive the refused finish
    // and be deleted by the accepted one.
    QPointer<QObject> helper;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        optional = w->createNode(nullptr, "domain", QString(), 2);
        TIGCMLCfg *section = w->createNode(nullptr, "interface", "fin", 2);
        required = section ? w->createNode(section, "ipv4", QString(), 2) : nullptr;
        QVERIFY(optional && required);
        optionalEditor = page->addEditorRow(optional, page->grid, "name", "Domain", QString(), "__OPTIONAL__");
        requiredEditor = page->addEditorRow(required, page->grid, "addr", "Address", QString(), "__OBLIGATORY__");
        helper = new QObject;
        page->helperObjects << helper.data();
    }});
    // Counts the dialog's end: none after the refused finish, exactly one after the accepted one.
    QSignalSpy finished(&wizard, &QDialog::finished);
    QVERIFY(showWizard(wizard));
    QVERIFY(requiredEditor && requiredEditor->lineEditorWidget());
    // The text goes in through the keyboard of the inner line edit, as a user would type it, so
    // the editor's own reaction to a wrong value is part of the test.
    auto *line = requiredEditor->lineEditorWidget()->findChild<QLineEdit *>();
    QVERIFY(line);
    // A name where the schema takes only an address.
    QTest::keyClicks(line, "nowhere");
    QVERIFY(!requiredEditor->isValid());
    // Taken before the finish so the check after it can count the new boxes: the question and the
    // refusal make two.
    const int boxes = int(s.editor.boxes.texts.size());
    wizard.accept();
    QCOMPARE(s.editor.boxes.texts.size(), boxes + 2);
    QVERIFY2(s.editor.boxes.texts.last().contains("\n * Address\n"), qPrintable(s.editor.boxes.texts.last()));
    QVERIFY(wizard.isVisible());
    QCOMPARE(finished.size(), 0);
    // Nothing was taken apart: the nodes stay visible, the editors and the helper alive.
    QVERIFY(optional && required && helper && optionalEditor && requiredEditor);
    QVERIFY(!optional->isHidden() && !required->isHidden());
    QVERIFY(sonOfType(gw(), "domain"));
    // The optional row is still empty after the refusal, and yet its node was left in the tree and
    // visible. Dropping empty optionals belongs to a finish that goes through.
    QVERIFY(optionalEditor->isEmpty());
    (void)requiredEditor->getValue(true);
    QVERIFY(s.blocked());
    // The domain, the interface section and the ipv4 node inside it, all still recorded, so a
    // cancel at this point could take them back.
    QCOMPARE(wizard.createdNodes.size(), 3);
    QCOMPARE(wizard.pages.first()->validated, 0);

    line->clear();
    QTest::keyClicks(line, "[10.0.0.1/24]");
    QVERIFY(requiredEditor->isValid());
    wizard.accept();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(wizard.pages.first()->validated, 1);
    QVERIFY(helper.isNull());
    // The empty optional is dropped only now, by the finish that succeeded, while the section with
    // the corrected address stays.
    QVERIFY(!sonOfType(gw(), "domain"));
    QVERIFY(son(gw(), cml_sect, "fin"));
    QVERIFY(!s.blocked());
}

// Editors are kept in the wizard under their row's label, so a call that fails to make a row can
// still find an older editor under the same label. The test uses the label File twice to show that
// the rights are not hung on that older editor.
void TestWizards::fileRightsGoToThisRowsEditorOnly()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    auto *rights = new FileRights("root", "wheel", "600", s.editor.window);
    QPointer<ElemEditor> first;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        TIGCMLCfg *item = w->createNode(nullptr, "use-services", QString(), 2);
        TIGCMLCfg *other = w->createNode(nullptr, "ica-auto", QString(), 2);
        QVERIFY(item && other);
        first = page->addEditorRow(item, page->grid, "file", "File", QString(), QString());
        // No such element: no row, and the earlier row of the label keeps no rights of this call.
        page->addFileEditorRow(item, page->grid, "nofile", "File", QString(), rights, QString());
        page->addFileEditorRow(other, page->grid, "priv-key", "Key", QString(), rights, "__SPECIAL__");
    }});
    QVERIFY(showWizard(wizard));
    QVERIFY(first);
    QCOMPARE(wizard.editors.value("File").data(), first.data());
    // Two rows from three calls: File and Key. The call for the unknown element added none.
    QCOMPARE(wizard.pages.first()->editorRows.size(), 2);
    QVERIFY(!first->fileRightsObject());
    ElemEditor *key = wizard.editors.value("Key");
    QVERIFY(key);
    QCOMPARE(key->fileRightsObject(), rights);
    // Mode 4 is what the special marker selects, as the table in markerTable has it; handing over
    // file rights does not change the mode.
    QCOMPARE(key->editorMode(), 4);
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

// Compares the recapitulation character by character, blanks included, for nodes created at
// different depths: under the system, in an existing section, two sections deep, and under the
// root.
void TestWizards::recapitulationLayouts()
{
    // One Yes for the cancel of each of the two wizards.
    Session s("routes.cml", {"Yes", "Yes"});
    QVERIFY(s.editor.opened);
    QPointer<TIGCMLCfg> sectionUnderSystem;
    QPointer<TIGCMLCfg> itemInExisting;
    QPointer<TIGCMLCfg> deepItem;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) { (void)page; }});
    QVERIFY(showWizard(wizard));
    // Nothing created: an empty text.
    QCOMPARE(wizard.recapitulationText(), QString("<pre></pre>"));

    // The expected text of a node is its expanded print, escaped because the recapitulation is
    // rich text and would otherwise read special characters as markup.
    auto body = [](TIGCMLCfg *item) { return richEscaped(item->getExpanded(item->node, false)); };
    TIGCMLCfg *lan = itemOf(son(gw(), cml_sect, "lan"));
    sectionUnderSystem = wizard.createNode(nullptr, "resolver", "wr", 2);
    QVERIFY(sectionUnderSystem);
    // The server sits in a resolver that was created too. It appears once, inside the resolver's
    // own print, and gets no entry of its own in the expected text.
    QVERIFY(wizard.createNode(sectionUnderSystem, "server", QString(), 2));
    itemInExisting = wizard.createNode(lan, "mac", QString(), 2);
    QVERIFY(itemInExisting);
    // The created resolver stands directly in the system's frame at four blanks. The mac node was
    // put into the existing section lan, so that section is printed as a wrapper around the new
    // node alone, without its older contents.
    QCOMPARE(wizard.recapitulationText(),
             "<pre>  system gw {\n    " + body(sectionUnderSystem) + "\n    interface lan {\n      "
                 + body(itemInExisting) + "\n    }\n  }</pre>");

    // Two levels below the system: wrapped once per section.
    TIGCMLCfg *office = itemOf(son(sonOfType(gw(), "routes"), cml_sect, "office"));
    QVERIFY(office);
    deepItem = wizard.createNode(office, "flags", QString(), 2);
    QVERIFY(deepItem);
    // Each wrapping section adds its name and brace, a new line with six blanks, the inner text,
    // and a closing brace at four blanks. Applied first to office and then to routes, this puts
    // both closing braces at four blanks. The indentation does not grow with the depth.
    const QString deep = "    routes {\n      static office {\n      " + body(deepItem) + "\n    }\n    }\n";
    QCOMPARE(wizard.recapitulationText(),
             "<pre>  system gw {\n    " + body(sectionUnderSystem) + "\n    interface lan {\n      "
                 + body(itemInExisting) + "\n    }\n" + deep + "  }</pre>");
    wizard.reject();
    QCOMPARE(s.printed(), s.before);

    // A node under the root stands before the frame; with no system list there is none.
    TestWizard second(s.editor.window, {[&](TestPage *page) { (void)page; }});
    QVERIFY(showWizard(second));
    TIGCMLCfg *other = second.createNode(s.editor.window->rootItem(), "system", "other", 2);
    QVERIFY(other);
    // The created node is outside the system gw, so nothing stands under gw and its frame is left
    // out altogether.
    QCOMPARE(second.recapitulationText(), "<pre>  " + body(other) + "\n</pre>");
    // A hidden created node prints nothing: an empty indented line under the system.
    TIGCMLCfg *hidden = second.createNode(nullptr, "domain", QString(), 2);
    hidden->setVisible(false);
    QCOMPARE(second.recapitulationText(), "<pre>  " + body(other) + "\n  system gw {\n    \n  }</pre>");
    second.reject();
    QCOMPARE(s.printed(), s.before);
}

// Checks that a reference stays a reference: the address written as $dns must come out as $dns,
// while a server that is hidden must not come out at all, though both were created in the same
// section.
void TestWizards::recapitulationPrintsReferencesAsWritten()
{
    Session s("recap.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    TestWizard wizard(s.editor.window, {[&](TestPage *page) { (void)page; }});
    QVERIFY(showWizard(wizard));
    TIGCMLCfg *resolver = wizard.createNode(nullptr, "resolver", "wr", 2);
    QVERIFY(resolver);
    TIGCMLCfg *server = wizard.createNode(resolver, "server", QString(), 2);
    QVERIFY(server && server->setElementValue("name", "ns") && setElemValue(server, "addr", "$dns", 0));
    TIGCMLCfg *hidden = wizard.createNode(resolver, "server", QString(), 2);
    QVERIFY(hidden && hidden->setElementValue("name", "ns2") && setElemValue(hidden, "addr", "[192.168.1.54]", 0));
    // Hidden after it was filled in, so that it is the flag and not a lack of content that keeps
    // the server out of the text.
    hidden->setVisible(false);
    // The reference once, as written, without its expansion; the hidden server left out.
    // The lines after the first keep the engine's indentation.
    QCOMPARE(wizard.recapitulationText(),
             QString("<pre>  system gw {\n    resolver wr {\n    server ns { $dns };\n  }\n  }</pre>"));
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

// The recapitulation's "Click here" in a wizard that stands modal over its editor: the
// differences' window takes input (Qt's own modality decides), and goes with the wizard.
void TestWizards::recapitulationDifferencesTakeInput()
{
    Session s("recap.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    // Declared outside the block so that it outlives the wizard. After the block it must be null,
    // which shows that the differences' window was destroyed along with the wizard.
    QPointer<QWidget> view;
    {
        TestWizard wizard(s.editor.window, {[&](TestPage *page) { (void)page; }}, true);
        // An application-modal window shuts out input to other windows unless they belong to it.
        // Without this line the key press further down would get through wherever the window
        // hangs, and the test would prove nothing.
        wizard.setWindowModality(Qt::ApplicationModal);
        QVERIFY(showWizard(wizard));
        // Gives the differences something to show; the text is looked for in the window below.
        QVERIFY(wizard.createNode(nullptr, "resolver", "wr", 2));
        wizard.next();
        auto *recap = qobject_cast<GCMLRecapPage *>(wizard.currentPage());
        QVERIFY(recap);
        QLabel *link = nullptr;
        for (QLabel *label : recap->findChildren<QLabel *>())
            if (label->text().contains("Click here"))
                link = label;
        QVERIFY(link);
        // Where the pointer turns into a hand, the link is: clicked there.
        QPoint at;
        // Scans the label in steps of four pixels until the cursor changes. The scan starts at 2
        // and not at 0 because QPoint(0, 0) counts as null, and null is what marks that nothing
        // has been found yet.
        for (int y = 2; y < link->height() && at.isNull(); y += 4)
            for (int x = 2; x < link->width() && at.isNull(); x += 4) {
                // The move is sent to the window and not to the label, so it takes the normal
                // delivery path and the label updates its cursor from it.
                QTest::mouseMove(wizard.windowHandle(), link->mapTo(&wizard, QPoint(x, y)));
                if (link->cursor().shape() == Qt::PointingHandCursor)
                    at = QPoint(x, y);
            }
        QVERIFY(!at.isNull());
        QTest::mouseClick(wizard.windowHandle(), Qt::LeftButton, {}, link->mapTo(&wizard, at));
        // The search is part of the condition, so it is repeated on every try; the window need not
        // exist yet right after the click.
        QTRY_VERIFY_WITH_TIMEOUT((view = s.editor.window->findChild<QWidget *>("DiffView")) && view->isVisible(), patience);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        auto *text = view->findChild<QPlainTextEdit *>();
        QVERIFY(text && text->toPlainText().contains("resolver wr"));
        text->setFocus();
        QVERIFY(!text->textCursor().hasSelection());
        // Select all is sent to the window's handle, where Qt applies modality. If the wizard
        // blocked this window the key would be discarded and the selection would stay empty, which
        // is why the line before makes sure there is none yet.
        QTest::keyClick(view->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY2(text->textCursor().hasSelection(), "the differences' window takes no input behind the wizard");
        wizard.reject();
    }
    QVERIFY(!view);
    QCOMPARE(s.printed(), s.before);
}

// With no system section the wizard has nothing to work on: it reports the error on a single plain
// page and leaves the configuration, the editor's blocking and the message boxes alone.
void TestWizards::withoutSystemOnlyTheErrorPageShows()
{
    Session s("nosystem.cml");
    QVERIFY(s.editor.opened);
    // Drops whatever boxes opening the file may have brought, so that the empty list at the end
    // speaks for the wizard alone.
    s.editor.boxes.texts.clear();
    TestWizard wizard(s.editor.window, {[&](TestPage *page) { (void)page; }});
    QVERIFY(wizard.errorState);
    QCOMPARE(wizard.pageIds().size(), 1);
    QWizardPage *page = wizard.page(wizard.pageIds().first());
    QVERIFY(!qobject_cast<GCMLWizardPage *>(page));
    QCOMPARE(page->title(), QString("Error"));
    QCOMPARE(page->subTitle(), QString("GCML Wizard error occured."));
    QVERIFY(page->findChild<QLabel *>()->text().startsWith("GCML could not create the wizard."));
    QVERIFY(!wizard.testOption(QWizard::HaveHelpButton));
    QVERIFY(!wizard.helpWindow);
    QVERIFY(showWizard(wizard));
    // Finish in error state is Cancel, without a question.
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QVERIFY(s.editor.boxes.texts.isEmpty());
    QVERIFY(!s.blocked());
    QCOMPARE(s.printed(), s.before);
}

// Runs each marker a row can be given through a row of its own and checks four effects: the
// editor's mode, the label's form, the value it starts with and whether the row is recorded as
// optional.
void TestWizards::markerTable()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    // One line of the table: the marker passed in, then the expected editor mode, whether the
    // label is bold, and the expected text of the value.
    struct Row
    {
        QString marker;
        int mode;
        bool bold;
        QString value;
    };
    // dest has a schema default, so the schema marks it optional.
    const QList<Row> rows = {
        {"__OPTIONAL__", 3, false, ""},      {"__SPECIAL__", 4, false, ""}, {"__OBLIGATORY__", 1, true, ""},
        {"__SELECTFILE__", 5, false, ""},    {"__DEFAULT__", 2, false, "[0.0.0.0]"},
        {"", 2, false, ""},                  {"[10.0.0.1]", 2, false, "[10.0.0.1]"},
    };
    QList<QPointer<ElemEditor>> editors;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        for (int i = 0; i < rows.size(); ++i) {
            // A fresh interface for each row, m0 to m6, so that no two rows edit the same dest
            // element and one marker's value cannot show up in another row.
            TIGCMLCfg *section = w->createNode(nullptr, "interface", QString("m%1").arg(i), 2);
            TIGCMLCfg *ipv4 = section ? w->createNode(section, "ipv4", QString(), 2) : nullptr;
            QVERIFY(ipv4);
            editors << page->addEditorRow(ipv4, page->grid, "dest", QString("Row %1").arg(i), QString(),
                                          rows.at(i).marker);
        }
        // An element without the optional flag gets a bold label whatever the marker.
        TIGCMLCfg *ipv6 = w->createNode(itemOf(son(gw(), cml_sect, "m0")), "ipv6", QString(), 2);
        QVERIFY(ipv6);
        editors << page->addEditorRow(ipv6, page->grid, "addr", "Address", QString(), QString());
    }});
    QVERIFY(showWizard(wizard));
    TestPage *page = wizard.pages.first();
    // The label beside an editor in the page's grid.
    auto labelOf = [page](ElemEditor *editor) -> QLabel * {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        // The index is -1 when the editor is not placed directly in this grid; asking for the
        // position of such an index would give nothing to go by.
        const int index = page->grid->indexOf(editor);
        if (index < 0)
            return nullptr;
        page->grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // The label is expected in column 0 of the editor's own row.
        QLayoutItem *cell = page->grid->itemAtPosition(row, 0);
        return cell ? qobject_cast<QLabel *>(cell->widget()) : nullptr;
    };
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        // value(i) gives a null pointer past the end of the list, so a build that stopped early
        // fails in the check below instead of reading out of range.
        ElemEditor *editor = editors.value(i);
        QVERIFY2(editor, qPrintable(row.marker));
        QCOMPARE(editor->editorMode(), row.mode);
        QLabel *label = labelOf(editor);
        QVERIFY(label);
        const QString name = QString("Row %1").arg(i);
        // The bold form also brings a colon: row 2 reads as a bold "Row 2:", while row 0 is the
        // plain "Row 0".
        QCOMPARE(label->text(), row.bold ? "<b>" + name + ":</b>" : name);
        QCOMPARE(editor->getValue(true).trimmed(), row.value);
        QVERIFY(label->whatsThis().contains("<br><b>Default value</b>: <i>"));
    }
    // Of all the markers, the optional one alone makes a record here. An empty marker does not,
    // even though the schema marks dest as optional.
    QCOMPARE(wizard.optionalValues.size(), 1);
    QVERIFY(editors.size() == rows.size() + 1 && editors.last());
    QLabel *addressLabel = labelOf(editors.last());
    QVERIFY(addressLabel);
    QCOMPARE(addressLabel->text(), QString("<b>Address:</b>"));
    // The addr element of ipv6 has no default to tell of, unlike dest in the rows above, so the
    // line about it has to be missing.
    QVERIFY(!addressLabel->whatsThis().contains("Default value"));
    // The help is the element's description without its final full stop.
    QCOMPARE(addressLabel->toolTip(), elemDescription(editors.last()->elementNode()));
    QVERIFY(!addressLabel->toolTip().endsWith('.'));
    QVERIFY(addressLabel->whatsThis().endsWith(" (addr:addr)"));
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

// Follows the field help from the calls in the build to the text in the help window, then the
// check of fields that need one another, and last the help window itself.
void TestWizards::helpListsFieldsAndRequirementsAreChecked()
{
    // OK closes the box of the refused validation, Yes confirms the cancel at the end.
    Session s("wizard.cml", {"OK", "Yes"});
    QVERIFY(s.editor.opened);
    QPointer<ElemEditor> port;
    QPointer<ElemEditor> address;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        TIGCMLCfg *section = w->createNode(nullptr, "interface", "help", 2);
        TIGCMLCfg *tunnel = w->createNode(section, "tunnel", QString(), 2);
        // Opening and closing a group each put an entry of their own into the field help, around
        // the entries of the rows made in between.
        page->beginFieldHelpGroup("TLS", false);
        address = page->addEditorRow(tunnel, page->grid, "addr", "Remote IP address", "The peer.", "__OPTIONAL__");
        port = page->addEditorRow(tunnel, page->grid, "dest", "Remote port", "The port.", "__OPTIONAL__");
        page->endFieldHelpGroup();
        page->addFieldHelp("Remote port", "Second help is dropped.");
        // Read as: the port, when filled in, requires the address. Both are optional rows, so
        // leaving both empty would be accepted.
        page->addFieldDependency("Remote port", "Remote IP address");
    }});
    QVERIFY(showWizard(wizard));
    TestPage *page = wizard.pages.first();
    QCOMPARE(wizard.helpText->toPlainText().isEmpty(), false);
    page->updateHelp();
    // The group's opening, two fields and the group's closing. The second help for Remote port
    // would have been a fifth entry, but the label already had one.
    QCOMPARE(page->fieldHelp.size(), 4);
    QCOMPARE(page->fieldHelp.at(0).second, QString("TLS<div style='margin-left: 15px;'>"));
    QCOMPARE(page->fieldHelp.at(3).second, QString("</div>"));
    // The composed text, as the help window holds it.
    page->pageHelp.clear();
    page->updateHelp();
    // The list alone, as it stands when the page has no help of its own. With page help in front,
    // as checked further down, the heading "Fields:" comes between the two.
    const QString list = "TLS<div style='margin-left: 15px;'><br/><b>Remote IP address:</b> The peer.<br/>"
                         "<b>Remote port:</b> The port.<br/></div><br/>";
    // A text edit rewrites the markup it is given, so the composed string cannot be compared with
    // the window directly. Passing the expected string through a second text edit puts both sides
    // into the same form.
    QTextEdit reference;
    reference.setText(list);
    QCOMPARE(wizard.helpText->toHtml(), reference.toHtml());
    page->pageHelp = "Page.";
    page->updateHelp();
    reference.setText("Page.<h3>Fields:</h3>" + list);
    QCOMPARE(wizard.helpText->toHtml(), reference.toHtml());

    // A port without an address is refused; apostrophes and blanks count as empty.
    QVERIFY(port->setValue("[10.0.0.2]", 0));
    QVERIFY(!page->validatePage());
    QCOMPARE(s.editor.boxes.texts.last(), QString("You need to fill in all the fields, that are required by other "
                                                  "fields:\n * Remote IP address is required by Remote port"));
    QVERIFY(address->setValue("[10.0.0.1]", 0));
    QVERIFY(page->validatePage());
    // One, although validatePage ran twice: the refused run did not reach pageValidated.
    QCOMPARE(page->validated, 1);

    // The help window: first shown at the wizard's right edge, in its own size; closing it
    // unchecks the button.
    QAbstractButton *help = wizard.button(QWizard::HelpButton);
    QVERIFY(help->isCheckable());
    help->click();
    QVERIFY(wizard.helpWindow->isVisible());
    QCOMPARE(wizard.helpSize, QSize(320, 480));
    // The left edge of the help window is the wizard's x plus the width of its frame, borders
    // included, and both tops are level.
    QCOMPARE(wizard.helpPos, QPoint(wizard.pos().x() + wizard.frameGeometry().width(), wizard.pos().y()));
    // The window is closed on its own and not through the button, to check that the button
    // follows.
    wizard.helpWindow->reject();
    QVERIFY(!help->isChecked());
    QVERIFY(!wizard.helpWindow->isVisible());
    wizard.reject();
}

// Two selectors on one page, so that the numbers offered depend both on the devices in the file
// and on the choice made in the other selector.
void TestWizards::deviceSelectorOffersFreeNumbers()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    QPointer<GCMLDeviceSelect> one;
    QPointer<GCMLDeviceSelect> two;
    QList<int> numbers;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        TIGCMLCfg *section = w->createNode(nullptr, "interface", "vpn", 2);
        TIGCMLCfg *dev = section ? w->createNode(section, "dev", QString(), 2) : nullptr;
        QVERIFY(dev);
        // The order matters: the first selector takes its number at once, and the second has to
        // see that number as used when it is created.
        one = GCMLDeviceSelect::create(page, dev, page->grid, {"tun"});
        TIGCMLCfg *other = w->createNode(nullptr, "interface", "ras", 2);
        TIGCMLCfg *otherDev = other ? w->createNode(other, "dev", QString(), 2) : nullptr;
        QVERIFY(otherDev);
        two = GCMLDeviceSelect::create(page, otherDev, page->grid, {"tun", "tap"});
        // The section node itself has no device name to edit, so no selector is made for it.
        QVERIFY(!GCMLDeviceSelect::create(page, section, page->grid, {"tun"}));
    }});
    QVERIFY(showWizard(wizard));
    QVERIFY(one && two);
    // tun0 and tun2 are used; the hidden tun1, gif0 and TUN3 do not count.
    QCOMPARE(completions(one->numberEdit), (QStringList{"1", "3", "4", "5", "6"}));
    QCOMPARE(one->numberEdit->text(), QString("1"));
    QCOMPARE(text(one->nameNode), QString("tun1"));
    // With a single type there is nothing to choose, so a plain label stands in place of the combo
    // box.
    QVERIFY(one->typeCombo->isHidden());
    QCOMPARE(one->typeLabel->text(), QString("tun"));
    QVERIFY(!one->typeLabel->isHidden());
    // The field's normal background, kept to show that the warning colour is absent while the
    // number is free.
    const QColor normal = one->numberEdit->palette().color(QPalette::Base);
    QVERIFY(normal != QColor(255, 228, 35));
    // The first selector's device counts for the second, its own never.
    QCOMPARE(text(two->nameNode), QString("tun3"));
    // Used at this point are tun0 and tun2 from the file and tun1 from the first selector, so the
    // five lowest free numbers are 3 to 7. Its own tun3 is among them.
    QCOMPARE(completions(two->numberEdit), (QStringList{"3", "4", "5", "6", "7"}));
    connect(two.data(), &GCMLDeviceSelect::changed, this, [&](const QString &, int n) { numbers << n; });
    // tun2 is already in use. The number is still accepted and written to the node; the field's
    // background is what tells the user.
    two->setNumber(2);
    QCOMPARE(text(two->nameNode), QString("tun2"));
    QCOMPARE(two->numberEdit->palette().color(QPalette::Base), QColor(255, 228, 35));
    // A change of type keeps the number, so tun2 becomes tap2. Numbers are counted per type: with
    // no other tap in use, the list starts at 0 again and the warning colour goes.
    two->typeCombo->setCurrentIndex(1);
    QCOMPARE(two->deviceName(), QString("tap2"));
    QCOMPARE(text(two->nameNode), QString("tap2"));
    QCOMPARE(completions(two->numberEdit), (QStringList{"0", "1", "2", "3", "4"}));
    QVERIFY(two->numberEdit->palette().color(QPalette::Base) != QColor(255, 228, 35));
    two->numberEdit->clear();
    QCOMPARE(text(two->nameNode), QString("tap"));
    // One signal for each of the three changes: the number set to 2, the type changed with the
    // number still 2, and the field cleared, which is announced as 0 although the node then holds
    // just the type.
    QCOMPARE(numbers, (QList<int>{2, 2, 0}));
    // The selectors share one label, and the entry under it belongs to the selector created last.
    QCOMPARE(wizard.editors.value("Device name").data(), two->nameEditor.data());
    QPointer<ElemEditor> hiddenEditor = one->nameEditor.data();
    wizard.reject();
    QVERIFY(hiddenEditor.isNull());
    QCOMPARE(s.printed(), s.before);
}

// A branch owns created nodes and editors. Choosing another branch hides the nodes and takes the
// editors out of the validation, and the finish then removes the created nodes that are hidden.
void TestWizards::branchSwitchHidesTheOldBranch()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    QPointer<GCMLWizardBranch> branch;
    QPointer<TIGCMLCfg> first;
    QPointer<TIGCMLCfg> second;
    QPointer<TIGCMLCfg> shared;
    QPointer<ElemEditor> firstEditor;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        // Three branches but two help texts, to check that the missing one leaves the third branch
        // with its bare title and no tool tip.
        branch = new GCMLWizardBranch({"Existing", "New", "Third"}, {"Use one.", "Make one."});
        page->grid->addWidget(branch, page->grid->rowCount(), 0, 1, 2);
        TIGCMLCfg *section = w->createNode(nullptr, "interface", "br", 2);
        first = section ? w->createNode(section, "ipv4", QString(), 2) : nullptr;
        second = w->createNode(nullptr, "usb-auto-setup", QString(), 2);
        shared = w->createNode(nullptr, "apply-host", QString(), 2);
        QVERIFY(first && second && shared);
        firstEditor = page->addEditorRow(first, branch->branchLayout(0), "addr", "Address", QString(), "__OBLIGATORY__");
        // The apply-host node is listed under both of the first two branches. It has to stay
        // visible when the choice moves between them, so hiding the old branch's nodes must not
        // win over showing the new one's.
        branch->setBranchContents(0, {first, shared}, {firstEditor});
        branch->setBranchContents(1, {second, shared}, {});
        // Selected after the contents are set, so that the nodes of the other branch are hidden
        // from the start.
        branch->selectBranch(0);
    }});
    QVERIFY(showWizard(wizard));
    QCOMPARE(branch->branchHelp(2), QString("<b><u>- Third</u></b> "));
    QCOMPARE(branch->radioButtons.at(2)->toolTip(), QString());
    QVERIFY(!first->isHidden() && second->isHidden() && !shared->isHidden());
    // Leaves a wrong value in an obligatory field of the first branch. Once that branch is left,
    // the value must no longer count, or the finish at the end would be refused.
    QTest::keyClicks(firstEditor->lineEditorWidget()->findChild<QLineEdit *>(), "nowhere");
    QVERIFY(!firstEditor->isValid());
    QVERIFY(branch->branchLayout(0)->parentWidget()->isEnabled());
    QSignalSpy changed(branch.data(), &GCMLWizardBranch::branchChanged);
    branch->radioButtons.at(1)->click();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toInt(), 1);
    QVERIFY(first->isHidden() && !second->isHidden() && !shared->isHidden());
    QVERIFY(firstEditor->isValid());
    QVERIFY(!branch->branchLayout(0)->parentWidget()->isEnabled());
    QVERIFY(branch->branchLayout(1)->parentWidget()->isEnabled());
    // The third branch was given no contents, so here even the shared node is hidden.
    branch->radioButtons.at(2)->click();
    QVERIFY(shared->isHidden());
    branch->radioButtons.at(1)->click();
    // Finish keeps only the chosen branch's created nodes.
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    // The interface section br belongs to no branch and stays; the ipv4 node that the first branch
    // hid inside it is gone.
    QVERIFY(!sonOfType(son(gw(), cml_sect, "br"), "ipv4"));
    QVERIFY(sonOfType(gw(), "usb-auto-setup"));
    QVERIFY(sonOfType(gw(), "apply-host"));
}

// A combo box writes its chosen word into an element, and each choice may bring an editor of its
// own that is visible just while the choice is current.
void TestWizards::elementBranchWritesTheChosenName()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    QPointer<GCMLElemBranch> branch;
    QPointer<TIGCMLCfg> vlan;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        TIGCMLCfg *section = w->createNode(nullptr, "interface", "agg", 2);
        TIGCMLCfg *aggregate = w->createNode(section, "aggregate", QString(), 2);
        QVERIFY(aggregate);
        // An element name that does not exist gives no branch and no rows, which the row indexes
        // checked below depend on.
        QVERIFY(!page->addElemBranchRow(aggregate, page->grid, "nothing", "Mode", {"failover"}, {""}, QString()));
        // The second list runs parallel to the names: the empty entry means that failover has no
        // editor, and iface names the element edited under lacp.
        branch = page->addElemBranchRow(aggregate, page->grid, "proto", "Protocol", {"failover", "lacp"},
                                        {"", "iface"}, "The protocol.");
    }});
    QVERIFY(showWizard(wizard));
    QVERIFY(branch);
    cml_node *aggregate = sonOfType(son(gw(), cml_sect, "agg"), "aggregate");
    // The first choice is written as soon as the row is made, without the user touching the combo
    // box.
    QCOMPARE(text(sonOfType(aggregate, "proto")), QString("proto failover"));
    QVERIFY(!branch->branchEditors.at(0));
    ElemEditor *iface = branch->branchEditors.at(1);
    QVERIFY(iface && iface->isHidden());
    branch->comboBox->setCurrentIndex(1);
    QCOMPARE(text(sonOfType(aggregate, "proto")), QString("proto lacp"));
    QVERIFY(!iface->isHidden());
    TestPage *page = wizard.pages.first();
    QCOMPARE(page->editorRows.at(0).first, QString("Protocol branch"));
    QCOMPARE(page->editorRows.at(1).first, QString("Protocol iface"));
    branch->comboBox->setCurrentIndex(0);
    QVERIFY(iface->isHidden());
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

// Takes the routes editor from empty to two networks and back to empty. The routes node follows
// it, hidden while there is no network and visible otherwise, so an editor left empty adds nothing
// to the configuration.
void TestWizards::routesEditorWithoutRoutes()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    QPointer<GCMLRoutesEditor> routes;
    QPointer<TIGCMLCfg> routesItem;
    TestWizard wizard(s.editor.window, {[&](TestPage *page) {
        GCMLWizard *w = page->gcmlWizard();
        bool created = false;
        // Tells through its last argument whether the node had to be made. The routes editor is
        // given that answer along with the node.
        routesItem = w->findOrCreateNode(w->systemNode, "routes", created);
        QVERIFY(created && routesItem);
        routes = page->addRoutesEditorRow(routesItem, created, "vpn", page->grid, "Remote networks routed to the tunnel",
                                          "Define the remote networks");
    }});
    QVERIFY(showWizard(wizard));
    QVERIFY(routesItem->isHidden());
    QVERIFY(!routes->emptyLabel->isHidden());
    auto *add = routes->emptyLabel->parentWidget()->findChild<QPushButton *>();
    QVERIFY(add);
    QCOMPARE(add->text(), QString("&Add new routed network"));
    QTest::mousePress(add, Qt::LeftButton);
    QTest::mouseRelease(add, Qt::LeftButton);
    // Networks are keyed by the tool button that removes them, so the key doubles as the button to
    // press further down.
    QCOMPARE(routes->networks.size(), 1);
    QVERIFY(!routesItem->isHidden());
    QVERIFY(routes->emptyLabel->isHidden());
    QToolButton *first = routes->networks.keys().first();
    QTest::mousePress(add, Qt::LeftButton);
    QTest::mouseRelease(add, Qt::LeftButton);
    QCOMPARE(routes->networks.size(), 2);
    QTest::mousePress(first, Qt::LeftButton);
    QTest::mouseRelease(first, Qt::LeftButton);
    QCOMPARE(routes->networks.size(), 1);
    // The button of a removed network is hidden but still there, so the pointer may be used here.
    QVERIFY(first->isHidden());
    QVERIFY(!routesItem->isHidden());
    // Set after one network was removed. The loop below skips hidden nodes and must find the
    // gateway exactly once, in the network that is left.
    routes->setGateway("[192.168.1.254]");
    int withGateway = 0;
    for (cml_node *n = sonOfType(gw(), "routes")->son; n; n = n->next)
        if (!(n->flags & CML_HIDDEN) && text(sonOfType(sonOfType(n, "gw"), "gw")) == "[192.168.1.254]")
            ++withGateway;
    QCOMPARE(withGateway, 1);
    QToolButton *second = routes->networks.keys().first();
    QTest::mousePress(second, Qt::LeftButton);
    QTest::mouseRelease(second, Qt::LeftButton);
    QVERIFY(routes->networks.isEmpty());
    QVERIFY(!routes->emptyLabel->isHidden());
    QVERIFY(routesItem->isHidden());
    // The routes node was created by the wizard and is hidden again, so the finish drops it, and
    // the print equals the starting text although the wizard was accepted.
    wizard.accept();
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(!sonOfType(gw(), "routes"));
    QCOMPARE(s.printed(), s.before);
}

// Two kinds of selector: one that lists existing sections and announces the current one, and one
// that also makes its current item the only visible one of its set.
void TestWizards::itemSelectors()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    TestWizard wizard(s.editor.window, {[&](TestPage *page) { (void)page; }});
    QVERIFY(showWizard(wizard));
    GCMLItemSelect select(nullptr);
    QList<TIGCMLCfg *> announced;
    connect(&select, &GCMLItemSelect::currentChanged, this, [&](TIGCMLCfg *item) { announced << item; });
    // With nothing in the list, choosing an index announces a null item, so those who listen must
    // be ready for null.
    select.selectIndex(0);
    QCOMPARE(announced, (QList<TIGCMLCfg *>{nullptr}));
    announced.clear();
    select.addItems(wizard.systemNode, "interface");
    // The first entry is announced before its item is recorded.
    QCOMPARE(announced, (QList<TIGCMLCfg *>{nullptr}));
    QStringList names;
    for (int i = 0; i < select.count(); ++i)
        names << select.itemText(i);
    QCOMPARE(names, (QStringList{"lan", "vpn0", "vpn2", "tunnel", "upper", "intranet"}));
    announced.clear();
    // The same index chosen again now announces the real item, since its entry is recorded by this
    // time.
    select.selectIndex(0);
    QCOMPARE(announced, (QList<TIGCMLCfg *>{itemOf(son(gw(), cml_sect, "lan"))}));
    QCOMPARE(childElementTexts(wizard.systemNode, "interface", "dev").split('\n').size(), 6);

    TIGCMLCfg *a = wizard.createNode(nullptr, "domain", QString(), 2);
    TIGCMLCfg *b = wizard.createNode(nullptr, "apply-host", QString(), 2);
    // The null item is skipped together with its name, so the names that follow keep to their own
    // items. An empty name is replaced by the item's own, here "domain".
    GCMLActiveItemSelect active(nullptr, {nullptr, a, b}, {"Null", "", "Second"});
    QCOMPARE(active.count(), 2);
    QCOMPARE(active.itemText(0), QString("domain"));
    QCOMPARE(active.itemText(1), QString("Second"));
    QCOMPARE(active.currentItem(), a);
    QVERIFY(!a->isHidden() && b->isHidden());
    // The choice moves the visibility along: the item left is hidden and the new one shown, so a
    // finish would keep just the chosen node.
    active.setCurrentIndex(1);
    QVERIFY(a->isHidden() && !b->isHidden());
    // The list of names may be shorter than the list of items; with the one item null, the
    // selector is simply empty.
    GCMLActiveItemSelect empty(nullptr, {nullptr}, {});
    QCOMPARE(empty.count(), 0);
    QVERIFY(!empty.currentItem());
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

// The three blocks open one configuration after another, with a single system, a cluster and no
// system, and check which mode the selector starts in and which systems it gives back.
void TestWizards::systemAndInterfaceSelectors()
{
    {
        Session s("wizard.cml");
        QVERIFY(s.editor.opened);
        GCMLSystemSelect single(nullptr);
        QVERIFY(!single.isCluster());
        QCOMPARE(single.stackedWidget->currentWidget(), single.pgSimple);
        QVERIFY(!single.rbCluster->isEnabled());
        TIGCMLCfg *gwItem = itemOf(gw());
        // Outside the cluster mode there is one choice, and the common, master and backup systems
        // are all that same item, so callers need not ask for the mode first.
        QCOMPARE(single.commonSystem(), gwItem);
        QCOMPARE(single.masterSystem(), gwItem);
        QCOMPARE(single.backupSystem(), gwItem);
        QVERIFY(single.isValid());
        QVERIFY(single.lblHelp->text().startsWith("A single system section was detected."));
        GCMLMultiInterfaceSelect interfaces(nullptr, &single);
        QStringList ticked;
        for (TIGCMLCfg *item : interfaces.selectedInterfaces())
            ticked << item->path(true);
        QCOMPARE(interfaces.count(), 6);
        QCOMPARE(ticked, QStringList{"intranet"});
        interfaces.item(0)->setCheckState(Qt::Checked);
        // The selection comes in list order and not in the order of ticking: lan was ticked last
        // but stands first.
        QCOMPARE(interfaces.selectedInterfaces().first(), itemOf(son(gw(), cml_sect, "lan")));
        // Without a system selector there is nothing to list, and the widget stays empty instead
        // of failing.
        GCMLMultiInterfaceSelect none(nullptr, nullptr);
        QCOMPARE(none.count(), 0);
        QVERIFY(none.selectedInterfaces().isEmpty());
    }
    {
        Session s("cluster.cml");
        QVERIFY(s.editor.opened);
        GCMLSystemSelect cluster(nullptr);
        QVERIFY(cluster.isCluster());
        QCOMPARE(cluster.stackedWidget->currentWidget(), cluster.pgCluster);
        TIGCMLCfg *master = itemOf(son(llcfg.root(), cml_sect, "master"));
        TIGCMLCfg *backup = itemOf(son(llcfg.root(), cml_sect, "backup"));
        QCOMPARE(cluster.masterSystem(), master);
        QCOMPARE(cluster.backupSystem(), backup);
        // Three sections are offered as the common part but two as simple, master or backup
        // system: the "set common" entry is not a system by itself and appears in the first list
        // alone.
        QCOMPARE(cluster.cbClusterCommon->count(), 3);
        QCOMPARE(cluster.cbClusterCommon->itemText(0), QString("set common"));
        QCOMPARE(cluster.cbSimple->count(), 2);
        QCOMPARE(cluster.cbClusterMaster->count(), 2);
        QVERIFY(cluster.commonSystem() != master && cluster.commonSystem());
        QVERIFY(cluster.isValid());
        QVERIFY(cluster.lblHelp->text().startsWith("Multiple system sections were detected"));
        // The interfaces listed next are those of the section chosen as the common one, so this
        // has to be set before that widget is made.
        cluster.cbClusterCommon->setCurrentIndex(1);
        GCMLMultiInterfaceSelect interfaces(nullptr, &cluster);
        QCOMPARE(interfaces.count(), 2);
        QCOMPARE(interfaces.selectedInterfaces(), QList<TIGCMLCfg *>{itemOf(son(son(llcfg.root(), cml_sect, "master"),
                                                                                cml_sect, "int0"))});
        // Back in the simple mode, the backup is no longer the section backup but the same single
        // choice as the master.
        cluster.rbSimple->setChecked(true);
        QCOMPARE(cluster.stackedWidget->currentWidget(), cluster.pgSimple);
        QCOMPARE(cluster.masterSystem(), master);
        QCOMPARE(cluster.backupSystem(), master);
    }
    {
        Session s("nosystem.cml");
        QVERIFY(s.editor.opened);
        GCMLSystemSelect none(nullptr);
        // Having no system also counts as not single, so the selector starts in the cluster mode;
        // it is isValid and the help text that tell the two cases apart.
        QVERIFY(none.isCluster());
        QVERIFY(!none.isValid());
        QCOMPARE(none.cbClusterMaster->count(), 0);
        // Not "multiple": there is none to choose.
        QVERIFY(none.lblHelp->text().startsWith("No system section was detected"));
    }
}

// Builds two full pages and the recapitulation, saves a picture of each, and then walks back and
// forth to check that contents are built once while the entry hook runs on each way forward.
void TestWizards::pagesOnScreen()
{
    Session s("wizard.cml", {"Yes"});
    QVERIFY(s.editor.opened);
    TestWizard wizard(s.editor.window,
                      {[&](TestPage *page) {
                           GCMLWizard *w = page->gcmlWizard();
                           TIGCMLCfg *section = w->createNode(nullptr, "interface", "vpn", 2);
                           QVERIFY(section);
                           page->addSectionNameRow(section, page->grid, "Interface name", "The section's name.");
                           TIGCMLCfg *dev = w->createNode(section, "dev", QString(), 2);
                           GCMLDeviceSelect::create(page, dev, page->grid, {"tun", "tap"});
                           TIGCMLCfg *ipv4 = w->createNode(section, "ipv4", QString(), 2);
                           page->addEditorRow(ipv4, page->grid, "addr", "Address", QString(), "[10.8.0.1/24]");
                           page->addEditorRow(ipv4, page->grid, "dest", "Peer", QString(), "__OPTIONAL__");
                           QGridLayout *box = page->addGroupBox(page->grid, "Extras");
                           page->addLineEditField("comment", box, "Comment", "Free text.", QString(), nullptr);
                           page->addValueLabelRow(box, "System", "gw");
                           bool created = false;
                           TIGCMLCfg *routes = w->findOrCreateNode(w->systemNode, "routes", created);
                           GCMLRoutesEditor *editor = page->addRoutesEditorRow(
                               routes, created, "vpn", page->grid, "Remote networks routed to the tunnel",
                               "Define the remote networks");
                           // One network from the start, so that the routes editor is pictured
                           // with a network's fields and not with its empty label.
                           editor->addNetwork();
                       },
                       [&](TestPage *page) {
                           auto *branch = new GCMLWizardBranch({"Use an existing ACL", "Create a new ACL"},
                                                               {"Choose one.", "Make one."});
                           page->grid->addWidget(branch, 0, 0, 1, 2);
                           auto *select = new GCMLItemSelect(nullptr);
                           select->addItems(page->gcmlWizard()->systemNode, "interface");
                           page->addWidgetRow(branch->branchLayout(0), "Interface", select, "The interface.");
                           page->addLineEditField("acl", branch->branchLayout(1), "ACL name", QString(), "new-acl",
                                                  nullptr);
                           branch->selectBranch(0);
                           page->grid->addWidget(new GCMLSystemSelect(page), 1, 0, 1, 2);
                       }},
                      true);
    wizard.resize(620, 540);
    QVERIFY(showWizard(wizard));
    const QString dir = qEnvironmentVariable("VELKOR_ARTEFACTS");
    QDir().mkpath(dir);
    int shot = 0;
    for (int id : wizard.pageIds()) {
        // The pages must come up in the order of their ids, or the pictures would be numbered
        // wrongly.
        QCOMPARE(wizard.currentId(), id);
        // Lets pending layout and paint events run first, so that the picture shows the finished
        // page.
        QCoreApplication::processEvents();
        QVERIFY(wizard.grab().save(dir + QString("/wizard-page-%1.png").arg(++shot)));
        // On the last page there is no next one to go to.
        if (id != wizard.pageIds().last())
            wizard.next();
    }
    QCOMPARE(shot, 3);
    // Entered again: the contents stay, the entry hooks run.
    wizard.back();
    // Two steps back from the recapitulation lead to the first page, and the step forward then
    // enters the second page again. Its count of 2 comes from the two steps forward; passing it on
    // the way back does not count.
    wizard.back();
    wizard.next();
    QCOMPARE(wizard.pages.at(1)->built, 1);
    QCOMPARE(wizard.pages.at(1)->entered, 2);
    wizard.next();
    // The recapitulation is composed from the created nodes, so the section made on the first page
    // has to show up in it.
    QVERIFY(wizard.recapLabel->text().contains("interface vpn {"));
    wizard.reject();
    QCOMPARE(s.printed(), s.before);
}

// Supplies main with the application object that widgets need. The moc file is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestWizards)
#include "test_wizards.moc"
