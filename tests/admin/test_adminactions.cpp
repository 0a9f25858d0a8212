// The administration window's configuration, log, transfer and statistics actions the real
// way: the real plink and pscp to an OpenSSH server on 127.0.0.1 whose sessions run in the
// simulated appliance.
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/rcshistory.h"
#include "gui/editor/rcsrevisions.h"
#include "gui/lists/listmodel.h"
#include "gui/kit/localfiles.h"
#include "gui/lists/listvariants.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotename.h"
#include "gui/transport/sshconnection.h"
#include "tests/kit/typed_texts.h"
#include "tests/kit/forged_host_keys.h"
#include "tests/admin/connected_window.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/debug_lines.h"
#include "tests/kit/local_target.h"
#include "tests/kit/patience.h"
#include "tests/kit/small_disk.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/scripted_answers.h"

#include "gui/kit/progress.h"
#include "gui/lists/periodic.h"
#include "gui/status/openremotevelkorlogdialog.h"

#include <QAction>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QByteArray header = "version \"VELKOR-3_12_2-H3\";\n";

QStringList ofCommands(const QStringList &log, const QString &name)
{
    QStringList out;
    for (const QString &line : log)
        if (line.section(' ', 0, 0) == name)
            out << line;
    return out;
}

QStringList topTexts(GCMLWidget *window)
{
    QStringList texts;
    for (int row = 0; window && window->rootItem() && row < window->rootItem()->childCount(); ++row)
        texts << window->rootItem()->child(row)->data(0, Qt::DisplayRole).toString();
    return texts;
}

// An RCS file of the configuration whose revision 1.N names the system "gwN".
QByteArray rcsFile(int revisions, const QString &message = QStringLiteral("change %1"))
{
    QTemporaryDir dir;
    const QString work = dir.filePath("velkor.cml");
    for (int n = 1; n <= revisions; ++n) {
        QFile f(work);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(header + "system gw" + QByteArray::number(n) + " {\n  hostname gw;\n}\n");
        f.close();
        QProcess ci;
        ci.start("ci", {"-q", "-l", "-t-history", QStringLiteral("-m") + message.arg(n), work});
        if (!ci.waitForFinished(30000) || ci.exitCode() != 0)
            return {};
    }
    QFile v(work + ",v");
    return v.open(QIODevice::ReadOnly) ? v.readAll() : QByteArray();
}

template <class T>
T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

bool waitEditor(QPointer<GCMLWidget> &editor)
{
    if (!QTest::qWaitFor([&] { return GCMLWidget::instance() != nullptr; }, patience))
        return false;
    editor = GCMLWidget::instance();
    return QTest::qWaitFor([&] { return editor.isNull() || !topTexts(editor).isEmpty(); }, patience) && editor;
}

void closeEditor(QPointer<GCMLWidget> &editor)
{
    if (editor)
        editor->close();
    if (!QTest::qWaitFor([&] { return editor.isNull(); }, patience))
        qWarning("the editor window stayed");
}

// A picture of the window for the run's artefacts, as a person would see it.
void saveArtefact(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELKOR_ARTEFACTS");
    if (dir.isEmpty() || !widget)
        return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    widget->grab().save(dir + "/" + name + ".png");
}

// A window's menu action by its text.
QAction *menuAction(QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// What a reader sees of a tooltip of a view marked rich or of a rich text: Qt reads one that
// looks like markup as such.
QString shownText(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

// The anchors of a rich text pane.
int anchors(QTextBrowser *pane)
{
    int found = 0;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            found += it.fragment().charFormat().isAnchor();
    return found;
}

const QString hostile = QStringLiteral("a<b then <font size=7>BIG</font> <img src=\"file:///etc/hostname\"> "
                                       "<a href=\"file:///etc/hostname\">click-here</a> allow &lt;1024 & more");

} // namespace

class TestAdminActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void editAndViewConfiguration();
    void historyLoadsARevision();
    void clusterHistoryAndVersions();
    void rulesUsageStatistics();
    void logFromTheAppliance();
    void transferFiles();
    void uploadsOfNamesBeyondTheSet_data();
    void uploadsOfNamesBeyondTheSet();
    void downloadOntoAFullDiskKeepsTheFile_data();
    void downloadOntoAFullDiskKeepsTheFile();
    void historyShowsLogMessagesAsText();
    void applianceTextsInTheSystemsTabsAsText();
    void logWindowAfterAChangedHostKey();
    void logFieldsOutsideTheCharacterSet_data();
    void logFieldsOutsideTheCharacterSet();
    void logNamesAndFiltersReachTheApplianceAsTyped_data();
    void logNamesAndFiltersReachTheApplianceAsTyped();
    void hostKeyWarningAtTheEditorsExitComesInFront();
    void logWindowCutByALostSession();
    void endlessLogsStopAtTheBound_data();
    void endlessLogsStopAtTheBound();
    void remoteLogsLocalCopy_data();
    void remoteLogsLocalCopy();
    void exampleWithTheApplianceStopped();  // last: the appliance stays stopped

private:
    std::unique_ptr<ApplianceSimulator> sim;
    QPointer<RUVOWidget> window;
    QTemporaryDir local;
};

void TestAdminActions::initTestCase()
{
    initialiseEditorLibrary();
    // The appliance's logs are the test's from the first session on.
    START_SIMULATED_APPLIANCE(sim, sim->writeFile("/var/log/messages", ""));
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(QStringLiteral("refreshRates/ruvoApplList"), 2000);
}

void TestAdminActions::cleanupTestCase() { sim.reset(); }

void TestAdminActions::init()
{
    CapabilityRegistry::clear();
    sim->setCapabilities({"CMLK-811-I CML_FILE_LOCKS", "CAPA CMD_RUR_XMLGEN"});
    sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    window = connectedWindow(*sim);
    QVERIFY(window);
}

void TestAdminActions::cleanup()
{
    if (GCMLWidget *editor = GCMLWidget::instance())
        editor->kill();
    if (!QTest::qWaitFor([] { return GCMLWidget::instance() == nullptr; }, patience))
        qWarning("the editor window stayed");
    delete window.data();
}

void TestAdminActions::editAndViewConfiguration()
{
    sim->writeFile(conf, header + "system gw {\n  hostname gw;\n}\n");
    sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
    QVERIFY(window->property("remoteCMLIsEnabled").toBool());
    const qsizetype before = ofCommands(sim->commandLog(), "cml").size();
    {
        ScriptedAnswers boxes({"Yes"});
        QVERIFY(QMetaObject::invokeMethod(window, "remoteCML", Q_ARG(QVariant, true)));
        QCOMPARE(boxes.texts.value(0), QString("Do you really want to download and edit the Velkor configuration?"));
        QPointer<GCMLWidget> editor;
        QVERIFY(waitEditor(editor));
        QCOMPARE(topTexts(editor), QStringList{"system gw"});
        QVERIFY(GCMLWidget::isEditable());
        QVERIFY(window->isCMLEditorOpen());
        QVERIFY(!window->property("remoteCMLIsEnabled").toBool());
        QCOMPARE(ofCommands(sim->commandLog(), "cml").mid(before), QStringList{"cml -l -f " + conf});
        closeEditor(editor);
        QVERIFY(editor.isNull());
        QCOMPARE(ofCommands(sim->commandLog(), "cml").mid(before),
                 (QStringList{"cml -l -f " + conf, "cml -u -f " + conf}));
    }
    QVERIFY(!window->isCMLEditorOpen());

    // View: read-only, no lock; No to the question opens nothing.
    {
        ScriptedAnswers boxes({"No"});
        QVERIFY(QMetaObject::invokeMethod(window, "remoteCML", Q_ARG(QVariant, false)));
        QCOMPARE(boxes.texts.value(0), QString("Do you really want to download and view the Velkor configuration?"));
        QVERIFY(!window->isCMLEditorOpen());
    }
    ScriptedAnswers boxes({"Yes"});
    QVERIFY(QMetaObject::invokeMethod(window, "remoteCML", Q_ARG(QVariant, false)));
    QPointer<GCMLWidget> editor;
    QVERIFY(waitEditor(editor));
    QVERIFY(!GCMLWidget::isEditable());
    QCOMPARE(topTexts(editor), QStringList{"system gw"});
    QCOMPARE(ofCommands(sim->commandLog(), "cml").size(), before + 2);
    closeEditor(editor);
}

void TestAdminActions::historyLoadsARevision()
{
    const QByteArray history = rcsFile(2);
    QVERIFY(!history.isEmpty());
    sim->writeFile(conf + ",v", history);
    QVERIFY(QMetaObject::invokeMethod(window, "openRCS", Q_ARG(QVariant, true)));
    RCSCMLWidget *rcs = topLevel<RCSCMLWidget>();
    QVERIFY(rcs);
    QCOMPARE(rcs->tabWidget->count(), 1);
    auto *tab = qobject_cast<RCS1File *>(rcs->tabWidget->widget(0));
    QVERIFY(tab);
    QTRY_COMPARE_WITH_TIMEOUT(tab->versionList->topLevelItemCount(), 2, patience);
    QVERIFY(rcs->btnLoadToCml->isVisibleTo(rcs));
    QCOMPARE(rcs->btnLoadToCml->text(), QString("&Load and edit"));

    // Asked again: the same window comes to the front.
    QVERIFY(QMetaObject::invokeMethod(window, "openRCS", Q_ARG(QVariant, true)));
    int histories = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        histories += qobject_cast<RCSCMLWidget *>(w) != nullptr;
    QCOMPARE(histories, 1);

    tab->versionList->setCurrentItem(tab->versionList->topLevelItem(1));
    QVERIFY(rcs->btnLoadToCml->isEnabled());
    {
        ScriptedAnswers boxes({"Yes"});
        rcs->btnLoadToCml->click();
        QVERIFY(boxes.texts.value(0).startsWith("Do you really want to review the version <b>1.1 @ "));
        QPointer<GCMLWidget> editor;
        QVERIFY(waitEditor(editor));
        QCOMPARE(topTexts(editor), QStringList{"system gw1"});
        QCOMPARE(editor->openSpec, QString("$(co -p1.1 " + conf + " 2>/dev/null)"));
        // While it is open the history window refuses a second one.
        ScriptedAnswers refused({"Yes", "OK"});
        rcs->btnLoadToCml->click();
        QCOMPARE(refused.texts.value(1), QString("Only one instance of the CML editor can run at once."));
        closeEditor(editor);
    }

    // The revision is part of a remote command: any other form is refused.
    ScriptedAnswers boxes({"OK", "OK"});
    window->openRemoteCML("   ", true);
    window->openRemoteCML("1.1;touch x", true);
    QCOMPARE(boxes.texts, (QStringList{"Failed to open the CML editor. Invalid cml version number.",
                                       "Failed to open the CML editor. Invalid cml version number."}));
    QVERIFY(!window->isCMLEditorOpen());
    rcs->close();
}

// A log message is the appliance's text: the panes and the tooltip show its characters, and
// nothing in it reads a local file or leads anywhere.
void TestAdminActions::downloadOntoAFullDiskKeepsTheFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("filled");
    QTest::newRow("large") << (200 << 10) << false;
    QTest::newRow("small onto a full disk") << 100 << true;
}

// The window's Download onto a full local disk: the box names the reason, the file it would
// replace keeps its bytes, nothing is left beside it. The disk is a small file system in a
// mount namespace of this thread's own, which pscp started from it shares.
void TestAdminActions::downloadOntoAFullDiskKeepsTheFile()
{
    QFETCH(int, size);
    QFETCH(bool, filled);
    sim->writeFile("/var/log/etc/full.bin", QByteArray(size, 'd'));
    SmallDisk disk(local.path());
    if (!disk.mounted)
        QSKIP("no private mount namespace here");
    const QString target = disk.keep("kept.bin", "the old local file");
    QVERIFY(!target.isEmpty());
    if (filled)
        disk.fill();
    ChooserAnswers answers({target}, {"/var/log/etc|full.bin"});
    ScriptedAnswers boxes({"Yes"});
    menuAction(window, "&Download file...")->trigger();
    QVERIFY(answers.failed.isEmpty());
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the old local file"));
    QCOMPARE(QDir(disk.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             filled ? (QStringList{"filler", "kept.bin"}) : QStringList{"kept.bin"});
    // Yes to the question whether to replace the file, then the outcome.
    QVERIFY2(boxes.texts.size() == 2, qPrintable(boxes.texts.join('|')));
    QCOMPARE(boxes.texts.first(), QString("kept.bin already exists.\nDo you want to replace it?"));
    QVERIFY2(boxes.texts.last().startsWith("Download failed.\n\n")
                 && boxes.texts.last().contains(QString::fromLocal8Bit(strerror(ENOSPC)), Qt::CaseInsensitive),
             qPrintable(boxes.texts.join('|')));
}

void TestAdminActions::historyShowsLogMessagesAsText()
{
    const QByteArray history = rcsFile(1, hostile);
    QVERIFY(!history.isEmpty());
    sim->writeFile(conf + ",v", history);
    QVERIFY(QMetaObject::invokeMethod(window, "openRCS", Q_ARG(QVariant, true)));
    RCSCMLWidget *rcs = topLevel<RCSCMLWidget>();
    QVERIFY(rcs);
    auto *tab = qobject_cast<RCS1File *>(rcs->tabWidget->widget(0));
    QVERIFY(tab);
    QTRY_COMPARE_WITH_TIMEOUT(tab->versionList->topLevelItemCount(), 1, patience);
    QTreeWidgetItem *revision = tab->versionList->topLevelItem(0);
    tab->versionList->setCurrentItem(revision);
    revision->setCheckState(0, Qt::Checked);
    for (QTextBrowser *pane : {rcs->txtLogRight, rcs->txtLogLeft}) {
        QVERIFY2(pane->toPlainText().startsWith(hostile + "\n"), qPrintable(pane->toPlainText()));
        QCOMPARE(anchors(pane), 0);
        QVERIFY(!pane->toHtml().contains("<img"));
        QVERIFY(!pane->openLinks());
    }
    // The list's tooltips are plain (the kit's rule): the message as it came.
    QCOMPARE(revision->data(4, Qt::ToolTipRole).toString().trimmed(), hostile);
    rcs->close();
}

// The appliance's name and outputs in the appliance's own tabs and tooltip: their
// characters, the command's own headings kept, no link.
void TestAdminActions::applianceTextsInTheSystemsTabsAsText()
{
    delete window.data();
    const QByteArray apply = sim->readFile("/etc/.velkor-apply.conf");
    sim->writeFile("/etc/.velkor-apply.conf", "SYSTEM_NAME='R&D <b>x</b>'\n");
    const QString uptime = QStringLiteral("<b>x</b> <a href=\"file:///etc/hostname\">click-here</a> &lt; up");
    sim->setAnswer("uptime", 0, uptime.toUtf8() + "\n");
    // The poll that reads the uptime.
    sim->setCapabilities({"CMLK-811-I CML_FILE_LOCKS", "CAPA SHOWAPP_COLUMN STAT"});
    CapabilityRegistry::clear();
    const auto restore = qScopeGuard([&] {
        sim->clearAnswer("uptime");
        sim->writeFile("/etc/.velkor-apply.conf", apply);
    });
    window = connectedWindow(*sim);
    QVERIFY(window);
    TIRUVOSystem *system = window->findSystem(QString());
    QVERIFY(system);
    QTRY_VERIFY_WITH_TIMEOUT(system->data(0, Qt::ToolTipRole).toString().contains("click-here"), patience);
    const QString tip = shownText(system->data(0, Qt::ToolTipRole).toString());
    QVERIFY2(tip.startsWith("System: R&D <b>x</b>\n") && tip.contains("Uptime: " + uptime), qPrintable(tip));

    QTabWidget *tabs = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tabs = qobject_cast<QTabWidget *>(window->detailStack()->currentWidget())), patience);
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(0), QString("&Manage Velkor 'R&&D <b>x</b>'"), patience);
    int misc = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == "M&isc")
            misc = i;
    QVERIFY(misc > 0);
    tabs->setCurrentIndex(misc);
    auto *page = qobject_cast<DWPeriodicCommand *>(tabs->widget(misc));
    QVERIFY(page && page->textView());
    QTextBrowser *view = page->textView();
    QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains("click-here"), patience);
    const QStringList lines = view->toPlainText().split('\n');
    QVERIFY2(lines.contains(uptime), qPrintable(view->toPlainText()));
    // The command's own headings stay markup: bold, without their tags.
    QVERIFY2(lines.contains("uptime:"), qPrintable(view->toPlainText()));
    QCOMPARE(anchors(view), 0);
    QVERIFY(!view->openLinks());
}

void TestAdminActions::logFieldsOutsideTheCharacterSet_data()
{
    // Each field the command carries (the file's name is carried whole, see
    // logNamesAndFiltersReachTheApplianceAsTyped), with each text the set lacks.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("marked");
    // Every field with the first text, the first field with every text: one check serves them all.
    const std::pair<const char *, const char *> fields[] = {
        {"grepfilter", "The server side filter"}, {"date", "The date"},           {"timeFrom", "The start time"},
        {"timeTo", "The end time"},               {"limitToProxy", "The proxy limit"}, {"logLevel", "The log level"}};
    const QList<TypedText> texts = textsTheSetLacks();
    for (const auto &[field, what] : fields)
        for (const TypedText &t : texts)
            if (&field == &fields[0].first || &t == &texts.first())
                QTest::addRow("%s, %s", field, t.row) << field << what << QString::fromUtf8(t.typed)
                                                      << QString::fromUtf8(t.named) << QString::fromUtf8(t.shown)
                                                      << QString::fromUtf8(t.marked);
}

// A log dialog field with a character the appliance's set lacks: refused in the dialog, which
// stays open with the text and the character marked; no log command runs.
void TestAdminActions::logFieldsOutsideTheCharacterSet()
{
    QFETCH(QString, field);
    QFETCH(QString, what);
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    const QStringList before = sim->commandLog();
    ScriptedAnswers boxes;
    QString kept, selected;
    bool keptOpen = false;
    ShownDialogs dialog([](QWidget *w) { return qobject_cast<OpenRemoteVelkorLogDialog *>(w) != nullptr; },
                        [&](QWidget *w) {
                            auto *logDialog = static_cast<OpenRemoteVelkorLogDialog *>(w);
                            QComboBox *combo = logDialog->fieldCombo(field);
                            combo->setEditText(typed);
                            logDialog->okButton()->click();
                            keptOpen = logDialog->isVisible();
                            kept = combo->currentText();
                            selected = combo->lineEdit()->selectedText();
                            saveArtefact(logDialog, "log-dialog-refused");
                            logDialog->reject();
                        });
    QAction *action = menuAction(window, "&Analyze proxy statistics log...");
    QVERIFY(action);
    action->trigger();
    QCOMPARE(boxes.texts, QStringList{unsendableRefusal(what, shown, named)});
    QCOMPARE(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
    QVERIFY(keptOpen);
    QCOMPARE(kept, typed);
    QCOMPARE(selected, marked);
    QVERIFY(!topLevel<ListViewWidgetFromSSHOffline>());
    QCOMPARE(sim->commandLog().mid(before.size()).filter(QRegularExpression("grep|cat |log-ts")), QStringList());
}

void TestAdminActions::logNamesAndFiltersReachTheApplianceAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Cyrillic, in UTF-8") << QString::fromUtf8("/var/log/журнал.log") << QByteArray("/var/log/журнал.log");
    QTest::newRow("bidi control, in UTF-8") << QString::fromUtf8("/var/log/a\u202Eb.log")
                                            << QByteArray("/var/log/a\u202Eb.log");
    QTest::newRow("the set's letters") << QString::fromUtf8("/var/log/příliš.log")
                                       << QByteArray("/var/log/p\xf8\xedli\xb9.log");
}

// A typed log name the 8-bit set cannot hold is the name the appliance holds in UTF-8 (the
// name Browse... lists so), carried as those bytes; one of the set's letters as the set's
// bytes. A filter of the set's letters and a no-break space finds its line byte for byte.
void TestAdminActions::logNamesAndFiltersReachTheApplianceAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);
    sim->writeFileBytes(bytes, "Dec 15 10:00:01 fw1 proxy[1]: " + bytesOfTextTheSetHolds()
                                   + "\nDec 15 10:00:02 fw1 proxy[1]: other\n");
    ScriptedAnswers boxes;
    ShownDialogs dialog([](QWidget *w) { return qobject_cast<OpenRemoteVelkorLogDialog *>(w) != nullptr; },
                        [&](QWidget *w) {
                            auto *d = static_cast<OpenRemoteVelkorLogDialog *>(w);
                            d->fieldCombo("filename")->setEditText(typed);
                            d->fieldCombo("grepfilter")->setEditText(textTheSetHolds());
                            d->okButton()->click();
                            if (d->isVisible())
                                d->reject();
                        });
    menuAction(window, "&Analyze proxy statistics log...")->trigger();
    QPointer<ListViewWidgetFromSSHOffline> list = topLevel<ListViewWidgetFromSSHOffline>();
    QVERIFY2(list, qPrintable(boxes.texts.join('|')));
    QTRY_VERIFY_WITH_TIMEOUT(!list->download() || list->download()->state() == QProcess::NotRunning, patience);
    QTRY_COMPARE_WITH_TIMEOUT(list->listModel()->rowCount(), 1, patience);
    QCOMPARE(boxes.texts, QStringList());
    list->close();
    QTRY_VERIFY_WITH_TIMEOUT(list.isNull(), patience);
}

// The appliance's host key changes while the editor is open and its session goes: at the
// editor's exit the unlock's new session meets the changed key, and its warning stands over
// the progress that waits for it (not behind the editor window); refused, the unlock says so.
void TestAdminActions::hostKeyWarningAtTheEditorsExitComesInFront()
{
    sim->writeFile(conf, header + "system gw {\n  hostname gw;\n}\n");
    QPointer<GCMLWidget> editor;
    {
        ScriptedAnswers boxes({"Yes"});
        QVERIFY(QMetaObject::invokeMethod(window, "remoteCML", Q_ARG(QVariant, true)));
        QVERIFY(waitEditor(editor));
    }
    ForgedHostKeys forged(QDir::homePath());
    QVERIFY(forged.isValid());
    QStringList texts;
    QPointer<QWidget> over;
    bool seen = false;
    bool inFront = false;
    bool closing = false;
    ShownDialogs answers([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *box = static_cast<QMessageBox *>(w);
                             texts << box->text();
                             if (box->text().contains("POTENTIAL SECURITY BREACH")) {
                                 if (closing && !seen) {
                                     seen = true;
                                     over = box->parentWidget() ? box->parentWidget()->window() : nullptr;
                                     inFront = QApplication::activeModalWidget() == box;
                                     saveArtefact(box, "host-key-warning-at-the-editors-exit");
                                 }
                                 box->button(QMessageBox::No)->click();
                                 return;
                             }
                             ScriptedAnswers::refusal(box)->click();
                         });
    // The loss meets the changed key at the reconnection or at the exit's own session,
    // whichever comes first: either way its warning stands in front.
    closing = true;
    // As on a desktop, the editor is the window the user works in.
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    sim->killSessions();
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    QVERIFY(files && files->connection());
    QTRY_VERIFY_WITH_TIMEOUT(files->connection()->state != SSHConnection::Connected, patience);
    if (editor)
        editor->close();
    QTRY_VERIFY_WITH_TIMEOUT(seen || editor.isNull(), patience);
    QVERIFY2(seen, qPrintable(texts.join('|')));
    // In front; over the progress that waits or the editor where it has a window to stand over
    // (a reconnection after the loss asks over the window then active).
    QVERIFY(inFront);
    if (over)
        QVERIFY2(qobject_cast<QProgressDialog *>(over) || over == editor, qPrintable(over->metaObject()->className()));
    QVERIFY(QTest::qWaitFor([&] { return editor.isNull(); }, patience));
}

// A log window whose plink meets a changed host key: no wait on a question nobody sees,
// but at once a box that says why the log did not come.
void TestAdminActions::logWindowAfterAChangedHostKey()
{
    // Another key for the same address and port: a reinstalled appliance, or someone between.
    ForgedHostKeys forged(QDir::homePath());
    QVERIFY(forged.isValid());

    ScriptedAnswers boxes;
    ShownDialogs dialog([](QWidget *w) { return qobject_cast<OpenRemoteVelkorLogDialog *>(w) != nullptr; },
                        [](QWidget *w) { static_cast<QDialog *>(w)->accept(); });
    QAction *action = menuAction(window, "&Analyze proxy statistics log...");
    QVERIFY(action);
    action->trigger();
    QPointer<ListViewWidgetFromSSHOffline> list = topLevel<ListViewWidgetFromSSHOffline>();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), patience);
    QVERIFY2(boxes.texts.first().startsWith("The host key of 127.0.0.1 is not the one known for it: the log was not "
                                            "loaded."),
             qPrintable(boxes.texts.first()));
    QVERIFY2(boxes.texts.first().contains("POTENTIAL SECURITY BREACH"), qPrintable(boxes.texts.first()));
    QCOMPARE(boxes.formats.first(), Qt::PlainText);
    QTRY_VERIFY_WITH_TIMEOUT(!list->download() || list->download()->state() == QProcess::NotRunning, patience);
    QCOMPARE(boxes.texts.size(), 1);
    // Nothing came, and the status bar says so rather than speak of a part.
    QString said;
    for (ProgressBar *bar : list->statusBar()->findChildren<ProgressBar *>())
        said += bar->label()->text();
    QVERIFY2(said.contains("Load incomplete</span>: nothing of the log came"), qPrintable(said));
    // The log chooser's connection meets the same key, refused: no chooser, and a box says why.
    {
        ScriptedAnswers refused({"No", "OK"});
        ChooserAnswers choose({}, {});
        window->openRemoteSyslog();
        QTRY_COMPARE_WITH_TIMEOUT(refused.texts.size(), 2, patience);
        QVERIFY2(refused.texts.first().contains("POTENTIAL SECURITY BREACH"), qPrintable(refused.texts.first()));
        QVERIFY2(refused.texts.last().startsWith("The log cannot be opened: Velkor GUI could not connect to Velkor."),
                 qPrintable(refused.texts.last()));
        QCOMPARE(refused.formats.last(), Qt::PlainText);
        QCOMPARE(choose.titles, QStringList());
    }
    // The cache keeps the key it had: nothing was accepted on the user's behalf.
    QCOMPARE(forged.cached(), forged.forged());
    list->close();
    QTRY_VERIFY_WITH_TIMEOUT(list.isNull(), patience);
}

// A log whose session goes while it comes: the window says the copy is a part and offers
// to load it again; a reload reads the log anew into the same window.
void TestAdminActions::logWindowCutByALostSession()
{
    // The log is a pipe the test holds open: the appliance's log tool (a day chosen) sends
    // what is written and never ends.
    const QString pipe = sim->hostPath("/var/log/growing.log");
    QFile::remove(pipe);
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0);
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(writer >= 0);
    const auto closeIt = qScopeGuard([&] {
        ::close(writer);
        QFile::remove(pipe);
    });
    auto write = [writer](const QByteArray &lines) { return ::write(writer, lines.constData(), size_t(lines.size())) == lines.size(); };
    ShownDialogs dialog([](QWidget *w) { return qobject_cast<OpenRemoteVelkorLogDialog *>(w) != nullptr; },
                        [](QWidget *w) {
                            auto *d = static_cast<OpenRemoteVelkorLogDialog *>(w);
                            d->Ui_OpenRemoteVelkorLogDialog::myFileNameCombo->setEditText("/var/log/growing.log");
                            d->dateCombo->setEditText("15");
                            d->accept();
                        });
    for (const QString answer : {"No", "Yes"}) {
        QVERIFY(write("Dec 15 10:00:01 fw1 proxy[1]: first\nDec 15 10:00:02 fw1 proxy[1]: second\n"));
        // The administration window's own session goes too: what it asks is refused.
        ScriptedAnswers others;
        QStringList lost;
        ShownDialogs question(
            [](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                return box && box->text().startsWith("The connection to the host was lost.");
            },
            [&lost, answer](QWidget *w) {
                auto *box = static_cast<QMessageBox *>(w);
                lost << box->text();
                box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
            });
        menuAction(window, "&Analyze proxy statistics log...")->trigger();
        QPointer<ListViewWidgetFromSSHOffline> list = topLevel<ListViewWidgetFromSSHOffline>();
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->listModel()->rowCount(), 2, patience);
        QPointer<QProcess> first = list->download();
        sim->cutConnections();
        QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), patience);
        QVERIFY2(lost.first().startsWith("The connection to the host was lost. The data maight be incomplete."),
                 qPrintable(lost.first()));
        QVERIFY2(lost.first().endsWith("Do you want to load the log again?"), qPrintable(lost.first()));
        if (answer == "No") {
            // The part stays, said to be a part.
            QString said;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (ProgressBar *bar : list->statusBar()->findChildren<ProgressBar *>())
                        said += bar->label()->text();
                    return said.contains("Load incomplete");
                }(),
                patience);
            QVERIFY2(!said.contains("Load done"), qPrintable(said));
            QCOMPARE(list->listModel()->rowCount(), 2);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(list->download() && list->download() != first.data()
                                         && list->download()->state() == QProcess::Running,
                                     patience);
            QVERIFY(write("Dec 15 10:00:03 fw1 proxy[1]: third\n"));
            // The new copy holds what came after the reload, not the old part.
            QTRY_COMPARE_WITH_TIMEOUT(list->listModel()->rowCount(), 1, patience);
            QCOMPARE(lost.size(), 1);
        }
        list->close();
        QTRY_VERIFY_WITH_TIMEOUT(list.isNull(), patience);
        delete window.data();
        window = connectedWindow(*sim);
        QVERIFY(window);
    }
}

void TestAdminActions::endlessLogsStopAtTheBound_data()
{
    QTest::addColumn<bool>("filtered");  // a day chosen: the appliance's log tool reads the log
    QTest::newRow("the log itself") << false;
    QTest::newRow("through the log tool") << true;
}

// A log that never ends (a link to an endless device; a FIFO its writer keeps sending): the
// log itself is refused with a word at once; what the log tool sends stops at the bound, said,
// and nothing of it runs on on the appliance.
void TestAdminActions::endlessLogsStopAtTheBound()
{
    QFETCH(bool, filtered);
    BoundedRead::setDocumentBound(64 << 10);
    const QString path = "/var/log/endless.log";
    const QString host = sim->hostPath(path);
    QFile::remove(host);
    int writer = -1;
    if (filtered) {
        QVERIFY(::mkfifo(QFile::encodeName(host).constData(), 0644) == 0);
        writer = ::open(QFile::encodeName(host).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(writer >= 0);
    } else {
        QVERIFY(QFile::link("/dev/zero", host));
    }
    const auto restore = qScopeGuard([&] {
        BoundedRead::setDocumentBound(0);
        if (writer >= 0)
            ::close(writer);
        QFile::remove(host);
    });
    ScriptedAnswers boxes;
    ShownDialogs dialog([](QWidget *w) { return qobject_cast<OpenRemoteVelkorLogDialog *>(w) != nullptr; },
                        [&](QWidget *w) {
                            auto *d = static_cast<OpenRemoteVelkorLogDialog *>(w);
                            d->Ui_OpenRemoteVelkorLogDialog::myFileNameCombo->setEditText(path);
                            if (filtered)
                                d->dateCombo->setEditText("15");
                            d->accept();
                        });
    menuAction(window, "&Analyze proxy statistics log...")->trigger();
    QPointer<ListViewWidgetFromSSHOffline> list = topLevel<ListViewWidgetFromSSHOffline>();
    QVERIFY(list);
    const auto closeList = qScopeGuard([&] { delete list.data(); });
    if (!filtered) {
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), patience);
        QVERIFY2(boxes.texts.first().startsWith("Command failed:")
                     && boxes.texts.first().contains("Not fetched: " + path + " is no regular file."),
                 qPrintable(boxes.texts.first()));
    } else {
        // Lines, well past the bound, as the writer keeps the log going.
        const QByteArray line = "Dec 15 10:00:01 fw1 proxy[1]: HTTP-100-I " + QByteArray(200, 'l') + "\n";
        QTimer feed;
        connect(&feed, &QTimer::timeout, this, [&] {
            for (int i = 0; i < 50; ++i)
                if (::write(writer, line.constData(), size_t(line.size())) < 0)
                    break;
        });
        feed.start(10);
        QString said;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                said.clear();
                for (ProgressBar *bar : list->statusBar()->findChildren<ProgressBar *>())
                    said += bar->label()->text();
                return said.contains("the output is larger than 64 KiB");
            }(),
            patience);
        feed.stop();
        QVERIFY2(said.contains("Load stopped"), qPrintable(said));
        QVERIFY(list->listModel()->rowCount() > 0);
        QVERIFY(boxes.texts.isEmpty());
        // The log tool ends with its session once the log ends.
        ::close(writer);
        writer = -1;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(sim->runningCommands().filter(path).isEmpty(), qPrintable(sim->runningCommands().join('\n')),
                              patience);
}

// The remote log's local copy (File > Analyze proxy statistics log..., "Local copy placement")
// onto what stands under its name: a FIFO or a device is refused before anything is opened,
// an existing file is replaced only when the user says so and only once the whole log came;
// a failed download (the log missing, a full disk, the session cut while it comes) leaves
// the old file byte for byte and nothing beside it.
void TestAdminActions::remoteLogsLocalCopy_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("a FIFO") << "fifo" << "/var/log/copied.log" << "" << false;
    QTest::newRow("a device") << "device" << "/var/log/copied.log" << "" << false;
    QTest::newRow("an existing file, kept") << "file" << "/var/log/copied.log" << "No" << false;
    QTest::newRow("an existing file, replaced") << "file" << "/var/log/copied.log" << "Yes" << true;
    QTest::newRow("an existing file, the log missing") << "file" << "/var/log/missing.log" << "Yes" << false;
    QTest::newRow("an existing file, the session cut") << "file" << "/var/log/growing.log" << "Yes" << false;
    QTest::newRow("a full disk") << "full" << "/var/log/copied.log" << "Yes" << false;
}

void TestAdminActions::remoteLogsLocalCopy()
{
    QFETCH(QString, target);
    QFETCH(QString, remote);
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    const QByteArray lines = "Dec 15 10:00:01 fw1 proxy[1]: first\nDec 15 10:00:02 fw1 proxy[1]: second\n";
    sim->writeFile("/var/log/copied.log", lines);
    // A log that never ends: the appliance's log tool (a day chosen) sends what the test
    // writes into the pipe.
    const bool cut = remote.endsWith("growing.log");
    int writer = -1;
    const QString pipe = sim->hostPath("/var/log/growing.log");
    if (cut) {
        QFile::remove(pipe);
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0);
        writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(writer >= 0);
        QVERIFY(::write(writer, lines.constData(), size_t(lines.size())) == lines.size());
    }
    const auto closePipe = qScopeGuard([&] {
        if (writer >= 0)
            ::close(writer);
        if (cut)
            QFile::remove(pipe);
    });
    const QByteArray old = "the old local file\n";
    LocalTarget place(target, "old.txt", old);
    if (place.unmountable())
        QSKIP("no private mount namespace here");
    QVERIFY(place.ready);
    const QString name = place.path;
    const QStringList before = place.entries();
    ScriptedAnswers boxes(answer.isEmpty() ? QStringList() : QStringList{answer, "No"});
    ShownDialogs dialog([](QWidget *w) { return qobject_cast<OpenRemoteVelkorLogDialog *>(w) != nullptr; },
                        [&](QWidget *w) {
                            auto *d = static_cast<OpenRemoteVelkorLogDialog *>(w);
                            d->Ui_OpenRemoteVelkorLogDialog::myFileNameCombo->setEditText(remote);
                            if (cut)
                                d->dateCombo->setEditText("15");
                            d->Ui_OpenRemoteVelkorLogDialog::myLocalCopySpecified->setChecked(true);
                            d->Ui_OpenRemoteVelkorLogDialog::myLocalFileName->setText(name);
                            d->accept();
                            // Refused or not replaced: the dialog stays for another name.
                            if (d->isVisible())
                                d->reject();
                        });
    menuAction(window, "&Analyze proxy statistics log...")->trigger();
    QPointer<ListViewWidgetFromSSHOffline> list = topLevel<ListViewWidgetFromSSHOffline>();
    if (target == "fifo" || target == "device") {
        QCOMPARE(boxes.texts, QStringList{nonRegularFileText(name)});
        QVERIFY(!list);
    } else {
        QVERIFY2(!boxes.texts.isEmpty(), "no question");
        QCOMPARE(boxes.texts.first(), "File '" + name + "' already exists.\nDo you want to replace it?");
        QCOMPARE(bool(list), answer == "Yes");
    }
    if (list) {
        if (cut) {
            QTRY_VERIFY_WITH_TIMEOUT(list->listModel() && list->listModel()->rowCount() == 2, patience);
            sim->cutConnections();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!list->download() || list->download()->state() == QProcess::NotRunning, patience);
        QTRY_VERIFY_WITH_TIMEOUT(boxes.texts.size() >= (replaced ? 1 : 2), patience);
        QVERIFY2(boxes.texts.size() == (replaced ? 1 : 2), qPrintable(boxes.texts.join('|')));
        if (!replaced) {
            const QString said = boxes.texts.last();
            QVERIFY2(cut ? said.startsWith("The connection to the host was lost.") : said.startsWith("Command failed:"),
                     qPrintable(said));
            if (place.disk)
                QVERIFY2(said.contains(QString::fromLocal8Bit(strerror(ENOSPC))), qPrintable(said));
        }
        // What came stays shown.
        QTRY_COMPARE_WITH_TIMEOUT(list->listModel()->rowCount(), remote.endsWith("missing.log") || place.disk ? 0 : 2,
                                  patience);
    }
    if (place.fifo) {
        QVERIFY2(!place.fifo->released, "the FIFO was opened");
        QVERIFY(place.fifo->stands());
    } else if (target != "device") {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), replaced ? lines : old);
        if (replaced)
            QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Nothing beside it.
    QCOMPARE(place.entries(), before);
    if (list) {
        list->close();
        QTRY_VERIFY_WITH_TIMEOUT(list.isNull(), patience);
    }
    // The user's file stays after the window: no removal was asked for.
    if (target == "file")
        QVERIFY(QFile::exists(name));
}

// A cluster master with a member in its synchronisation list: the history shows a tab per
// system, and only the connected appliance's revisions load; agreeing versions ask nothing.
void TestAdminActions::clusterHistoryAndVersions()
{
    delete window.data();
    sim->setAnswer("service zidur enabled", 0, QByteArray());
    sim->setAnswer("service zidur status", 0, "Connected to slave fw2 (since 10:00)\n");
    const QByteArray apply = sim->readFile("/etc/.velkor-apply.conf");
    sim->writeFile("/etc/.velkor-apply.conf", "SYSTEM_NAME=fw1\nCONFIG_SYNC=\"fw2\"\n");
    sim->setClusterStatus("header\n0M-fw1,1B-fw2,\n");
    sim->writeFile(conf, header + "system gw {\n  hostname gw;\n}\n");
    sim->writeFile(conf + ",v", rcsFile(2));
    CapabilityRegistry::clear();
    sim->setCapabilities({"CMLK-811-I CML_FILE_LOCKS", "CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT",
                          "CAPA PS_OUT_UNIFIED", "CAPA HAS_ZIDUR_VUZUV"});
    {
        ModalAnswerer trust(QMessageBox::Yes);
        window = new RUVOWidget(nullptr);
        const SSHConnectionParameters parameters(QStringLiteral("127.0.0.1"), QString::number(sim->port()), QString(),
                                                 true);
        QVERIFY(window->connectToFW(&parameters));
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->systemItems(false).size(), 2, patience);
    const QList<TIRUVOSystem *> systems = window->systemItems(false);
    QTRY_VERIFY_WITH_TIMEOUT(!systems.at(0)->version.isEmpty() && !systems.at(1)->version.isEmpty(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!systems.at(1)->hostName.isEmpty(), patience);

    QVERIFY(QMetaObject::invokeMethod(window, "openRCS", Q_ARG(QVariant, true)));
    RCSCMLWidget *rcs = topLevel<RCSCMLWidget>();
    QVERIFY(rcs);
    QCOMPARE(rcs->tabWidget->count(), 2);
    auto *own = qobject_cast<RCS1File *>(rcs->tabWidget->widget(0));
    auto *member = qobject_cast<RCS1File *>(rcs->tabWidget->widget(1));
    QVERIFY(own && member);
    QCOMPARE(own->systemName, QString());
    QCOMPARE(member->systemName, QString("fw2"));
    QCOMPARE(member->hostName, systems.at(1)->hostName);
    QTRY_COMPARE_WITH_TIMEOUT(member->versionList->topLevelItemCount(), 2, patience);
    QTRY_COMPARE_WITH_TIMEOUT(own->versionList->topLevelItemCount(), 2, patience);
    QVERIFY(sim->commandLog().contains("fw2.sh -T bash"));
    member->versionList->setCurrentItem(member->versionList->topLevelItem(1));
    QVERIFY(!rcs->btnLoadToCml->isEnabled());
    own->versionList->setCurrentItem(own->versionList->topLevelItem(1));
    QVERIFY(rcs->btnLoadToCml->isEnabled());
    rcs->close();

    // The members run the same version: one question, then the editor.
    {
        ScriptedAnswers boxes({"Yes"});
        QVERIFY(QMetaObject::invokeMethod(window, "remoteCML", Q_ARG(QVariant, false)));
        QCOMPARE(boxes.texts.size(), 1);
        QPointer<GCMLWidget> editor;
        QVERIFY(waitEditor(editor));
        closeEditor(editor);
    }
    sim->clearAnswer("service zidur status");
    sim->clearAnswer("service zidur enabled");
    sim->writeFile("/etc/.velkor-apply.conf", apply);
    sim->setClusterStatus(QByteArray());
}

void TestAdminActions::rulesUsageStatistics()
{
    QString proposed;
    QCOMPARE(RUVOWidget::rurSavedFile("Generating\nFile '/tmp/rur/stats-20211007.xml' saved\n", &proposed),
             QString("/tmp/rur/stats-20211007.xml"));
    QCOMPARE(proposed, QString("stats-20211007.xls"));
    QCOMPARE(RUVOWidget::rurSavedFile("File 'stats.xml.gz' saved", &proposed), QString("stats.xml.gz"));
    QCOMPARE(proposed, QString("stats.xml.gz"));
    QVERIFY(RUVOWidget::rurSavedFile("nothing saved", &proposed).isNull());

    const QByteArray report = "<?xml version=\"1.0\"?><rules days=\"7\"/>\n";
    sim->writeFile("/var/log/rur/stats-20211007.xml", report);
    sim->setAnswer("uvo rur xmlgen", 0, "Collecting 7 days\nFile '/var/log/rur/stats-20211007.xml' saved\n");
    QStringList asked;
    ShownDialogs days([](QWidget *w) { return qobject_cast<QInputDialog *>(w) != nullptr; },
                      [&asked](QWidget *w) {
                          auto *dialog = static_cast<QInputDialog *>(w);
                          asked << dialog->labelText() << QString::number(dialog->intValue())
                                << QString::number(dialog->intMinimum()) << QString::number(dialog->intMaximum());
                          dialog->setIntValue(7);
                          dialog->accept();
                      });
    const QString target = local.filePath("stats-20211007.xls");
    ChooserAnswers save({target});
    ScriptedAnswers boxes({"OK"});
    window->downloadRURStats();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), patience);
    QCOMPARE(asked, (QStringList{"The Rules usage statistics will be generated and saved.\nHow many days:", "30", "1",
                                 "9999"}));
    QCOMPARE(boxes.texts.first(), "Rules usage statistics have been saved:\n\n" + target);
    QCOMPARE(save.asked, QStringList{"local Download file"});
    QVERIFY(ofCommands(sim->commandLog(), "uvo").contains("uvo rur xmlgen 7"));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), report);

    // A failing generator: its whole output, and the progress window hidden.
    sim->setAnswer("uvo rur xmlgen", 3, "File '/var/log/rur/x.xml' saved\nbut it failed\n");
    ScriptedAnswers failed({"OK"});
    ShownDialogs again([](QWidget *w) { return qobject_cast<QInputDialog *>(w) != nullptr; },
                       [](QWidget *w) { static_cast<QInputDialog *>(w)->accept(); });
    window->downloadRURStats();
    QTRY_VERIFY_WITH_TIMEOUT(!failed.texts.isEmpty(), patience);
    QCOMPARE(failed.texts.first(),
             QString("Cannot generate rules usage statistics: \n\nFile '/var/log/rur/x.xml' saved\nbut it failed"));
    for (QProgressDialog *progress : window->findChildren<QProgressDialog *>())
        QVERIFY(!progress->isVisible() || progress->labelText() != "Preparing the Rules Usage Statistics...");
    sim->clearAnswer("uvo rur xmlgen");
}

void TestAdminActions::logFromTheAppliance()
{
    const QByteArray lines = "Dec 15 10:00:01 fw1 sshd[101]: Accepted publickey for root\n"
                             "Dec 15 10:00:02 fw1 named[202]: zone loaded\n"
                             "Dec 15 10:00:03 fw1 cron[303]: job started\n";
    QProcess bzip;
    bzip.start("bzip2", {"-c"});
    bzip.write(lines);
    bzip.closeWriteChannel();
    QVERIFY(bzip.waitForFinished(patience));
    sim->writeFile("/var/log/velkor-stats.0.bz2", bzip.readAllStandardOutput());
    // A name the shell would take apart: it reaches cat as it is.
    const QString odd = QStringLiteral("we$HOME\"ird `x` 'log'");
    sim->writeFile("/var/log/" + odd, lines.left(lines.indexOf('\n') + 1));

    // The compressed log reads through bzcat: cat would give no syslog row.
    for (const auto &[name, rows] : {std::pair{QString("velkor-stats.0.bz2"), 3}, std::pair{odd, 1}}) {
        ChooserAnswers choose({}, {"/var/log|" + name});
        window->openRemoteSyslog();
        QCOMPARE(choose.titles, QStringList{"Select the log file"});
        QCOMPARE(choose.starts, QStringList{"/var/log/messages"});
        QPointer<ListViewWidgetFromSSHOffline> list = topLevel<ListViewWidgetFromSSHOffline>();
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->listModel()->rowCount(), rows, patience);
        QStringList cells;
        for (int column = 0; column < list->listModel()->columnCount(); ++column)
            cells << list->listModel()->index(0, column).data().toString();
        QVERIFY2(cells.contains("Accepted publickey for root"), qPrintable(cells.join('|')));
        list->close();
        QTRY_VERIFY_WITH_TIMEOUT(list.isNull(), patience);
    }
}

void TestAdminActions::transferFiles()
{
    DebugLines debug;
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.remove("DirsFiles");
    const QByteArray contents = "hosts 127.0.0.1\n";
    sim->writeFile("/var/log/etc/odd $name.conf", contents);

    // Download: the chosen file to the chosen place, the choice remembered.
    {
        const QString target = local.filePath("copy.conf");
        ChooserAnswers answers({target}, {"/var/log/etc|odd $name.conf"});
        ScriptedAnswers boxes;
        window->downloadFile();
        QCOMPARE(answers.titles, QStringList{"Select file to be downloaded"});
        QCOMPARE(answers.starts, QStringList{"/usr/local/etc"});
        QVERIFY(boxes.texts.isEmpty());
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), contents);
        QCOMPARE(settings.value("DirsFiles/downloadRemoteFile").toString(), QString("/var/log/etc/odd $name.conf"));
    }

    // Upload: first proposed in /tmp, then beside the last destination.
    const QString file = local.filePath("a.txt");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("uploaded\n");
    }
    {
        ChooserAnswers answers({file}, {"/var/log/etc|b.conf"});
        ScriptedAnswers boxes;
        window->uploadFile();
        QCOMPARE(answers.starts.value(0), QString("/tmp/a.txt"));
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(sim->readFile("/var/log/etc/b.conf"), QByteArray("uploaded\n"));
        QCOMPARE(settings.value("DirsFiles/uploadRemoteFile").toString(), QString("/var/log/etc/b.conf"));
    }
    {
        ChooserAnswers answers({file}, {});
        window->uploadFile();
        QCOMPARE(answers.starts.value(0), QString("/var/log/etc/a.txt"));
    }
    QCOMPARE(DebugLines::lines(), QStringList());

    // A typed path to an existing file elsewhere, absolute or relative, gets the question;
    // No keeps the file as it was.
    sim->writeFile("/usr/local/velkor/conf/victim.cfg", contents);
    sim->writeFile("/usr/local/velkor/etc/http.cfg", contents);
    for (const QString &typed : {QString("/usr/local/velkor/conf/victim.cfg"), QString("../etc/http.cfg")}) {
        settings.remove("DirsFiles");
        const QString dir = typed.startsWith('/') ? QString("/tmp") : QString("/usr/local/velkor/conf");
        ChooserAnswers answers({file}, {dir + "|" + typed});
        ScriptedAnswers boxes({"No"});
        window->uploadFile();
        QCOMPARE(answers.keptOpen, QStringList{dir + "|" + typed});
        QCOMPARE(boxes.texts, QStringList{"Selected file '" + typed
                                          + "' already exists on Velkor.<br>Do you really want to overwrite it?"});
    }
    QCOMPARE(sim->readFile("/usr/local/velkor/conf/victim.cfg"), contents);
    QCOMPARE(sim->readFile("/usr/local/velkor/etc/http.cfg"), contents);

    // pscp meets another host key than the cached one: the boxes give its reason.
    ForgedHostKeys forged(sim->home());
    QVERIFY(forged.isValid());
    {
        ChooserAnswers answers({local.filePath("refused.conf")}, {"/var/log/etc|odd $name.conf"});
        ScriptedAnswers boxes;
        window->downloadFile();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith("Download failed.\n\n") &&
                     boxes.texts.first().contains("host key", Qt::CaseInsensitive),
                 qPrintable(boxes.texts.first()));
        QCOMPARE(boxes.formats.value(0), Qt::PlainText);
    }
    {
        ChooserAnswers answers({file}, {"/var/log/etc|b.conf"});
        // The upload's door looks on a session of its own first: the key is asked about
        // there, No abandons it, and the upload fails with nothing started.
        ScriptedAnswers boxes({"Yes", "No"});
        window->uploadFile();
        QVERIFY2(boxes.texts.last().startsWith("Upload failed.\n\n") &&
                     !boxes.texts.filter("host key", Qt::CaseInsensitive).isEmpty(),
                 qPrintable(boxes.texts.join('|')));
    }
    QVERIFY(forged.restore());
    QVERIFY(!QFile::exists(local.filePath("refused.conf")));
}

void TestAdminActions::uploadsOfNamesBeyondTheSet_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");      // the chooser's answer, "dir|name"
    QTest::addColumn<QByteArray>("arrives");  // the appliance path's bytes; empty: refused
    const QString cyrillic = QString::fromUtf8("кириллица.txt");
    const QString latin = QString::fromUtf8("café up.txt");
    // The local name is a proposal only: to a plain name the bytes go there.
    QTest::newRow("cyrillic to a plain name") << cyrillic << "/var/log/etc|cyr.txt" << QByteArray("/var/log/etc/cyr.txt");
    QTest::newRow("latin to a plain name") << latin << "/var/log/etc|plain.txt" << QByteArray("/var/log/etc/plain.txt");
    // The proposal taken: the name travels in the bytes the workstation gives it.
    QTest::newRow("cyrillic as proposed") << cyrillic << "/tmp|" + applianceNameOfLocalFile(cyrillic)
                                          << "/tmp/" + cyrillic.toUtf8();
    QTest::newRow("latin as proposed") << latin << "/tmp|" + applianceNameOfLocalFile(latin) << "/tmp/" + latin.toUtf8();
    // A byte's mark makes the typed name one of the 8-bit set, which has no Cyrillic.
    QTest::newRow("typed beyond the set") << cyrillic << QString::fromUtf8("/tmp|‹E9›к.txt")
                                          << QByteArray();
}

void TestAdminActions::uploadsOfNamesBeyondTheSet()
{
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(QByteArray, arrives);
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).remove("DirsFiles");
    sim->writeFile("/var/log/etc/.keep", "");
    const QString file = this->local.filePath(local);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(local.toUtf8());
    }
    ChooserAnswers answers({file}, {remote});
    ScriptedAnswers boxes;
    const qsizetype before = sim->commandLog().size();
    window->uploadFile();
    QCOMPARE(answers.starts.value(0), "/tmp/" + applianceNameOfLocalFile(local));
    if (arrives.isEmpty()) {
        QCOMPARE(answers.keptOpen, QStringList{remote});
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("Velkor GUI cannot send the name '‹E9›к.txt' "
                                                            "to Velkor: its character \"к\" (U+043A) is outside the "
                                                            "ISO-8859-2 character set.")});
        // Only the chooser's listings ran: nothing of the upload.
        QCOMPARE(ofCommands(sim->commandLog().mid(before), "rm"), QStringList());
        QCOMPARE(ofCommands(sim->commandLog().mid(before), "mv"), QStringList());
        return;
    }
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    QCOMPARE(sim->readFileBytes(arrives), local.toUtf8());
}

void TestAdminActions::exampleWithTheApplianceStopped()
{
    sim->stopServer();
    ChooserAnswers choose;
    ScriptedAnswers boxes;
    window->remoteExample(false);
    QVERIFY(choose.asked.isEmpty());
    QVERIFY(!boxes.texts.isEmpty());
    QVERIFY2(boxes.texts.last().startsWith("Connection failed:\n\n"), qPrintable(boxes.texts.join('|')));
    QVERIFY(!GCMLWidget::instance());
}

QTEST_MAIN(TestAdminActions)
#include "test_adminactions.moc"
