// The overview of the wizards and the shared-file wizard over an editor window on a local
// file: the groups offered, one dialog per window, where the new section lands and its
// name, the format row, Cancel, and the value editor's entry that runs the wizard.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/wizards/gcmlwizardoverview.h"
#include "gui/wizards/sharedfilewizard.h"
#include "gui/wizards/wizardrunner.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/wizards/wizard_fixture.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QtTest>

namespace {

using namespace wizard_fixture;

// Looks the item up from the current tree at each call, so each wizard gets the system section as
// it stands at that moment.
TIGCMLCfg *systemItem()
{
    return itemOf(gw());
}

// The system's shared-file sections in order, each as its name and path.
QStringList sharedFiles()
{
    // Walks the direct children in sibling order, so comparing the list checks both the names and
    // where each section stands. No system section gives an empty list. The check on cdf comes
    // before its keyword is read, and the type check leaves out anything that is not a section.
    QStringList files;
    for (cml_node *n = gw() ? gw()->son : nullptr; n; n = n->next)
        if (n->cdf && qstrcmp(n->cdf->keyword, "shared-file") == 0 && n->type == cml_sect)
            files << QString::fromLatin1(n->string.get()) + "=" + itemOf(n)->sharedFilePath();
    return files;
}

// The text with each line trimmed: the section's own layout, wherever it stands.
QString flat(const QString &text)
{
    // Trims line by line and joins again, so only indentation is lost: line breaks and empty lines
    // still count in a comparison.
    QStringList lines = text.split('\n');
    for (QString &line : lines)
        line = line.trimmed();
    return lines.join('\n');
}

// Returns false both when the wizard has no such row and when the editor refuses the value. The
// path goes in with its quotes, as the section prints it, while filePath() gives it back without
// them.
bool setPath(GCMLWizard &wizard, const QString &path)
{
    ElemEditor *editor = wizard.editors.value("Filename on Velkor");
    return editor && editor->setValue('"' + path + '"', 0);
}

}  // namespace

// Each test function opens its own Session, so sections made in one test are not there in the
// next. Within a test the session is often shared by several wizards on purpose, because the later
// ones must cope with what the earlier ones left.
class TestOverview : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the wizards are installed for all of them.
    void initTestCase() { installConfigWizards(); }
    void overviewWithoutRemoteFiles();
    void finishingHidesTheOverview();
    void sectionPlacement_data();
    void sectionPlacement();
    void formatRowAndCancel();
    void formatStaysOnlyWhenChosen();
    void valueEditorAdoptsTheNewSection();
    void finishedSectionsOpenAgain();
};

void TestOverview::overviewWithoutRemoteFiles()
{
    Session s("sharedfile.cml");
    QVERIFY(s.editor.opened);
    // A precondition for the rest: the certificates group is expected to be hidden below because
    // there are no remote files here.
    QVERIFY(!GCMLWidget::remoteFiles());
    s.editor.window->gcmlWizardOverview();
    auto *overview = qobject_cast<GCMLWizardOverview *>(s.editor.window->wizardOverview.data());
    QVERIFY(overview);
    QVERIFY(QTest::qWaitForWindowExposed(overview));
    QCOMPARE(overview->windowTitle(), QString("GCML Wizard Overview"));
    // isHidden() tells whether the group itself was hidden, whatever the state of its parents.
    QVERIFY(!overview->groupBox->isHidden());
    QVERIFY(!overview->groupBox_2->isHidden());
    QVERIFY(overview->groupBoxCertificates->isHidden());
    QVERIFY(!(overview->windowFlags() & Qt::WindowContextHelpButtonHint));
    // Only the buttons of the button box may carry text; a failure names the offending button.
    for (QPushButton *button : overview->findChildren<QPushButton *>())
        QVERIFY2(button->text().isEmpty() || button->parent() == overview->buttonBox,
                 qPrintable(button->objectName()));
    // The two proxy buttons: the same picture, different overlays.
    const QImage out = overview->btnTcpProxyOut->icon().pixmap(32).toImage();
    // Rendered pixels are compared, since two icons built separately cannot be compared by
    // content. The null checks matter: one missing picture would also count as different.
    const QImage in = overview->btnTcpProxyIn->icon().pixmap(32).toImage();
    QVERIFY(!out.isNull() && !in.isNull() && out != in);
    // Saving does not create directories, so the target has to exist first.
    QDir().mkpath(qEnvironmentVariable("VELKOR_ARTEFACTS"));
    QVERIFY(overview->grab().save(qEnvironmentVariable("VELKOR_ARTEFACTS") + "/overview-local.png"));
    // Closed, it is only hidden; the next call shows the same dialog.
    overview->reject();
    QVERIFY(!overview->isVisible());
    s.editor.window->gcmlWizardOverview();
    QCOMPARE(s.editor.window->wizardOverview.data(), overview);
    QVERIFY(overview->isVisible());
}

void TestOverview::finishingHidesTheOverview()
{
    Session s("tcp.cml");
    QVERIFY(s.editor.opened);
    s.editor.window->gcmlWizardOverview();
    auto *overview = qobject_cast<GCMLWizardOverview *>(s.editor.window->wizardOverview.data());
    QVERIFY(overview && overview->isVisible());
    // A wizard cancelled from the overview leaves it open.
    int cancelled = 0;
    // The watcher and the scripted answer must stand before the click, because the wizard is shown
    // and cancelled within it: the count is compared as soon as click() returns.
    ShownDialogs wizards([](QWidget *w) { return qobject_cast<GCMLWizard *>(w) != nullptr; },
                         [&cancelled](QWidget *w) {
                             ++cancelled;
                             static_cast<GCMLWizard *>(w)->reject();
                         });
    ScriptedAnswers sure({"Yes"});
    overview->btnTcpProxyOut->click();
    QCOMPARE(cancelled, 1);
    QVERIFY(overview->isVisible());
    // The result decides: Rejected leaves the overview open, Accepted hides it. Rejected is tried
    // first, while there is still a visible overview to keep.
    s.editor.window->hideOverview(QDialog::Rejected);
    QVERIFY(overview->isVisible());
    s.editor.window->hideOverview(QDialog::Accepted);
    QVERIFY(!overview->isVisible());
}

void TestOverview::sectionPlacement_data()
{
    // Each row gives the file to open and the full list expected after the first and after the
    // second wizard, in the name=path form of sharedFiles().
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    // The second one, named after the first, stands where the wizard puts it, as the tree
    // shows it: in front of the first.
    QTest::newRow("none") << "wizard.cml" << QStringList{"SHAREDFILE=/x/a"}
                          << QStringList{"SHAREDFILE_0=/x/b", "SHAREDFILE=/x/a"};
    QTest::newRow("system starts with one")
        << "sharedfile-first.cml" << QStringList{"SHAREDFILE=/x/a", "services=/etc/services"}
        << QStringList{"SHAREDFILE_0=/x/b", "SHAREDFILE=/x/a", "services=/etc/services"};
    QTest::newRow("in front of the first")
        << "sharedfile.cml" << QStringList{"SHARED-FILE=/x/a", "services=/etc/services"}
        << QStringList{"SHARED-FILE_0=/x/b", "SHARED-FILE=/x/a", "services=/etc/services"};
}

void TestOverview::sectionPlacement()
{
    QFETCH(QString, file);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    // One session serves both passes, so the wizard for /x/b meets the section that /x/a left
    // behind. That is how the name with _0 comes about.
    Session s(file);
    QVERIFY(s.editor.opened);
    for (const QString &path : {QString("/x/a"), QString("/x/b")}) {
        GCMLSharedFileWizard wizard(s.editor.window, nullptr, false, systemItem());
        QCOMPARE(wizard.windowTitle(), QString("Choose a shared file (or create a new one)"));
        QVERIFY(showWizard(wizard));
        // The last letter of the path tells the passes apart; the picture is taken once, in the
        // first pass of one row.
        if (path.endsWith('a') && file == "sharedfile.cml")
            QVERIFY(shoot(wizard, "sharedfile-wizard"));
        QVERIFY(setPath(wizard, path));
        // Without an appliance there is nothing to check: Finish takes the path.
        wizard.accept();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.filePath(), path);
        QCOMPARE(sharedFiles(), path.endsWith('a') ? first : second);
        QVERIFY(!s.blocked());
    }
}

void TestOverview::formatRowAndCancel()
{
    Session s("sharedfile.cml");
    QVERIFY(s.editor.opened);
    {
        // The block ends this wizard's life before the next one is built on the same window. The
        // third argument asks for the format row.
        GCMLSharedFileWizard wizard(s.editor.window, nullptr, true, systemItem());
        QVERIFY(showWizard(wizard));
        QVERIFY(wizard.editors.contains("File format"));
        QVERIFY(setPath(wizard, "/x/list"));
        QVERIFY(wizard.editors.value("File format")->setValue("ip-addr", 0));
        wizard.accept();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(flat(sectionText(wizard.sectionItem->node)), QString("shared-file SHARED-FILE {\n"
                                                                "path \"/x/list\";\n"
                                                                "format ip-addr;\n"
                                                                "}"));
    }
    {
        // Without the format flag the section has its path alone.
        GCMLSharedFileWizard wizard(s.editor.window, nullptr, false, systemItem());
        QVERIFY(showWizard(wizard));
        QVERIFY(!wizard.editors.contains("File format"));
        QVERIFY(setPath(wizard, "/x/plain"));
        wizard.accept();
        // The name ends in _0 because the section finished in the block above already holds
        // SHARED-FILE.
        QCOMPARE(flat(sectionText(wizard.sectionItem->node)), QString("shared-file SHARED-FILE_0 {\n"
                                                                "path \"/x/plain\";\n"
                                                                "}"));
    }
    // Taken after two finished wizards and before the cancelled one, so the comparison below
    // covers only what the cancel leaves behind.
    const QByteArray finished = s.printed();
    {
        GCMLSharedFileWizard wizard(s.editor.window, nullptr, true, systemItem());
        QVERIFY(showWizard(wizard));
        // A path is entered before the cancel, so the test covers a wizard with input, not just an
        // untouched one.
        QVERIFY(setPath(wizard, "/x/gone"));
        wizard.reject();
    }
    QCOMPARE(s.printed(), finished);
    QVERIFY(!s.blocked());
}

void TestOverview::formatStaysOnlyWhenChosen()
{
    Session s("sharedfile.cml");
    QVERIFY(s.editor.opened);
    // Left as it opens, the row offers the default and holds no value: no format item.
    // The default chosen in the list is a value the user gave: it stays.
    for (const QString &choice : {QString(), QString("text *")}) {
        // Both passes add to the same file, so the second section gets another name; the expected
        // text therefore asks the wizard for its sectionName().
        GCMLSharedFileWizard wizard(s.editor.window, nullptr, true, systemItem());
        QVERIFY(showWizard(wizard));
        ElemEditor *format = wizard.editors.value("File format");
        QVERIFY(format && format->comboBoxWidget());
        // The row shows a text although it is empty, so the displayed text must not be taken for a
        // value.
        QCOMPARE(format->comboBoxWidget()->currentText(), QString("<use default> (text)"));
        QVERIFY(format->isEmpty());
        // The empty choice leaves the row alone. Otherwise the entry is picked by its label: "text
        // *" in the list becomes "format text;" in the section. A label not found would give index
        // -1, and the comparison below would then fail.
        if (!choice.isEmpty())
            format->comboBoxWidget()->setCurrentIndex(format->comboBoxWidget()->findText(choice));
        QVERIFY(setPath(wizard, "/x/list"));
        wizard.accept();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(flat(sectionText(wizard.sectionItem->node)),
                 "shared-file " + QString(wizard.sectionName()) + " {\npath \"/x/list\";\n"
                     + (choice.isEmpty() ? QString() : QString("format text;\n")) + "}");
    }
}

void TestOverview::valueEditorAdoptsTheNewSection()
{
    Session s("sharedfile.cml");
    QVERIFY(s.editor.opened);
    // The editor under test works on the first value of use-services, a reference that already
    // exists and is to be replaced by the new section's name.
    cml_node *use = sonOfType(gw(), "use-services");
    QVERIFY(use && use->son);
    ElemEditor editor(use->son, nullptr, nullptr, false, 0);
    QList<TIGCMLCfg *> created;
    connect(&editor, &ElemEditor::newNodeCreated, this,
            [&created](ElemEditor *, TIGCMLCfg *item) { created << item; });
    int changes = 0;
    connect(&editor, &ElemEditor::valueChanged, this, [&changes] { ++changes; });
    QString title;
    // The checks inside the callback are plain conditions, because a QVERIFY there would return
    // from the lambda only. If the row or the path fails, the wizard is rejected so that it still
    // closes, and the count of created items shows the failure afterwards.
    ShownDialogs wizards([](QWidget *w) { return qobject_cast<GCMLSharedFileWizard *>(w) != nullptr; },
                         [&title](QWidget *w) {
                             auto *wizard = static_cast<GCMLSharedFileWizard *>(w);
                             // Copied out while the wizard exists; it is compared only after the
                             // trigger has returned.
                             title = wizard->windowTitle();
                             // The action's data asked for the format row.
                             if (wizard->editors.contains("File format") && setPath(*wizard, "/x/new"))
                                 wizard->accept();
                             else
                                 wizard->reject();
                         });
    QAction create("Create new shared-file");
    create.setData(true);
    // The slot is reached through the action, not called directly, since the request for the
    // format row lies in the action's data.
    connect(&create, &QAction::triggered, &editor, &ElemEditor::createSharedFile);
    create.trigger();
    QCOMPARE(title, QString("Choose a shared file (or create a new one)"));
    QCOMPARE(created.size(), 1);
    QVERIFY(changes >= 1);
    // The new section and the reference in use-services must carry the same name, or the value
    // would point to nothing.
    QCOMPARE(QString::fromLatin1(created[0]->node->string.get()), QString("SHARED-FILE"));
    QCOMPARE(text(use), QString("use-services SHARED-FILE;"));
}

void TestOverview::finishedSectionsOpenAgain()
{
    // With and without the format row: what the editor saves opens again.
    Session s("sharedfile.cml");
    QVERIFY(s.editor.opened);
    // Both kinds are finished in one session, so a single save and reopen covers them together.
    for (bool format : {true, false}) {
        GCMLSharedFileWizard wizard(s.editor.window, nullptr, format, systemItem());
        QVERIFY(showWizard(wizard));
        QVERIFY(setPath(wizard, format ? "/x/list" : "/x/plain"));
        // The row exists only when it was asked for; without this condition the lookup would give
        // a null editor to call.
        if (format)
            QVERIFY(wizard.editors.value("File format")->setValue("ip-addr", 0));
        wizard.accept();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
    }
    // An empty text means that the file opened again; anything else is printed by the failed
    // comparison.
    QCOMPARE(reopened(s), QString());
}

// Supplies main() with an application object for the widgets. The moc output is included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestOverview)
#include "test_overview.moc"
