// The appliance tools/try-appliance.sh starts, set up as it sets it up, on an administrator's
// road through the real plink and sshd: the editor opens its configuration with the lock, a
// commit checks in a new revision, the history shows it; and its sessions list and write
// the appliance's own tree, never the workstation's.
#include "gui/admin/ruvowidget.h"
#include "gui/editor/commitdialog.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/editor/rcshistory.h"
#include "gui/editor/rcsrevisions.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"
#include "tests/admin/connected_window.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/editor/editor_fixture.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/scripted_answers.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");

// The head revision and its log message of the host's RCS file.
QStringList headOf(const QString &file)
{
    QProcess rlog;
    rlog.start(QStringLiteral("rlog"), {QStringLiteral("-r"), file});
    if (!rlog.waitForFinished(60000))
        return {};
    const QStringList lines = QString::fromUtf8(rlog.readAllStandardOutput()).split(QLatin1Char('\n'));
    QStringList found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("head: ")))
            found << lines.at(i).mid(6);
        if (lines.at(i).startsWith(QLatin1String("date: ")) && i + 1 < lines.size())
            found << lines.at(i + 1);
    }
    return found;
}

} // namespace

class TestTryAppliance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editCommitAndHistory();
    void sessionsKeepToTheAppliance();
    void cleanupTestCase();

private:
    std::unique_ptr<ApplianceSimulator> sim;
};

void TestTryAppliance::initTestCase()
{
    initialiseEditorLibrary();
    QString why;
    START_SIMULATED_APPLIANCE(sim, QVERIFY2(sim->prepareTrial(&why), qPrintable(why)));
}

void TestTryAppliance::cleanupTestCase()
{
    sim.reset();
}

void TestTryAppliance::editCommitAndHistory()
{
    QPointer<RUVOWidget> window = connectedWindow(*sim);
    QVERIFY(window);
    const auto closeWindow = qScopeGuard([&window] { delete window.data(); });
    QTRY_VERIFY_WITH_TIMEOUT(window->property("remoteCMLIsEnabled").toBool(), patience);

    // Configuration > Edit Velkor configuration, Yes: the checked-in sample opens, locked, with
    // no question about RCS.
    QPointer<GCMLWidget> editor;
    {
        ScriptedAnswers opening({"Yes"});
        QVERIFY(QMetaObject::invokeMethod(window, "remoteCML", Q_ARG(QVariant, true)));
        QVERIFY(QTest::qWaitFor([] { return GCMLWidget::instance() != nullptr; }, patience));
        editor = GCMLWidget::instance();
        bool opened = false;
        connect(editor, &GCMLWidget::openedChanged, this, [&opened](bool on) { opened = on; });
        QVERIFY(QTest::qWaitFor([&] { return editor.isNull() || opened; }, patience));
        QVERIFY(editor);
        QCOMPARE(opening.texts, QStringList{"Do you really want to download and edit the Velkor configuration?"});
    }
    QVERIFY(GCMLWidget::isEditable());
    QVERIFY(sim->configLockOwner().startsWith(QLatin1String("root@127.0.0.1")));
    editor->resize(1100, 760);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QDir().mkpath(QStringLiteral(VELKOR_ARTEFACTS));
    editor->grab().save(QStringLiteral(VELKOR_ARTEFACTS "/try_appliance_editor.png"));

    // The editor's Commit, the configuration alone (no generation): a new revision with the
    // message typed.
    const QString message = QStringLiteral("Tried on the simulated appliance");
    ShownDialogs committing([](QWidget *w) { return qobject_cast<CommitConfigurationDialog *>(w) != nullptr; },
                            [](QWidget *w) {
                                auto *dialog = static_cast<CommitConfigurationDialog *>(w);
                                dialog->cbGenerate->setChecked(false);
                                dialog->btnCommit->click();
                                dialog->cancelButton->click();
                            });
    {
        ScriptedAnswers boxes({"Yes", message, "OK"});
        editor->commitAction->trigger();
        QVERIFY2(boxes.texts.filter("ailed").isEmpty(), qPrintable(boxes.texts.join('|')));
    }
    QCOMPARE(headOf(sim->hostPath(conf) + ",v"), (QStringList{"1.2", message}));
    editor->close();
    QVERIFY(QTest::qWaitFor([&] { return editor.isNull(); }, patience));
    QVERIFY(QTest::qWaitFor([&] { return sim->configLockOwner().isEmpty(); }, patience));

    // Configuration > Recent versions: both revisions, the new one first.
    QVERIFY(QMetaObject::invokeMethod(window, "openRCS", Q_ARG(QVariant, true)));
    RCSCMLWidget *rcs = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<RCSCMLWidget *>(w))
            rcs = found;
    QVERIFY(rcs);
    auto *tab = qobject_cast<RCS1File *>(rcs->tabWidget->widget(0));
    QVERIFY(tab);
    QTRY_COMPARE_WITH_TIMEOUT(tab->versionList->topLevelItemCount(), 2, patience);
    QStringList texts;
    for (int c = 0; c < tab->versionList->columnCount(); ++c)
        texts << tab->versionList->topLevelItem(0)->text(c);
    QVERIFY2(texts.contains("1.2") && texts.join('|').contains(message), qPrintable(texts.join('|')));
    rcs->close();
}

// The appliance's sessions see its own logs, and what they write (a login's record, a file
// anywhere, in shared memory too) stays in its tree.
void TestTryAppliance::sessionsKeepToTheAppliance()
{
    std::unique_ptr<SSHConnection> connection = connectTrusting(*sim, patience);
    QVERIFY(connection);
    SSHTaskEnBlock logs(QString(), QStringLiteral("ls -A /var/log"), nullptr, false);
    logs.exec(connection.get());
    QVERIFY(logs.exited());
    QStringList own = QDir(sim->hostPath(QStringLiteral("/var/log")))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    own.sort();
    QStringList listed = logs.output();
    listed.sort();
    QCOMPARE(listed, own);

    const QString mark = QStringLiteral("velkor-try-%1").arg(QCoreApplication::applicationPid());
    // The shared writable places too: the workstation's shared memory, message queues and
    // run-time folders, where it has them.
    QStringList outside{"/opt/" + mark, "/var/tmp/" + mark, "/usr/share/" + mark, "/etc/" + mark, "/dev/" + mark,
                        "/dev/shm/" + mark, "/run/" + mark, QDir::currentPath() + "/" + mark};
    for (const QString &place : {QStringLiteral("/dev/mqueue"), QStringLiteral("/run/user"), QStringLiteral("/run/lock")})
        if (QFileInfo(place).isDir())
            outside << place + "/" + mark;
    // Where the tree failed, the marks written on the workstation go again.
    const auto tidy = qScopeGuard([&outside] {
        for (const QString &path : outside)
            QFile::remove(path);
    });
    QStringList words;
    QList<Touched> touched;
    for (const QString &path : outside) {
        words << shellQuote(path);
        touched << Touched::file(path);
    }
    ChangingCommand write(connection.get(), QString(), QStringLiteral("touch ") + words.join(' '),
                          QStringLiteral("touch ") + outside.join(' '), touched, nullptr);
    const CommandEnd end = write.exec();
    QVERIFY2(end.succeeded(), qPrintable(end.text() + end.output().join('\n')));
    SSHTaskEnBlock seen(QString(), QStringLiteral("ls ") + words.join(' '), nullptr, false);
    seen.exec(connection.get());
    QCOMPARE(seen.resultCode, 0);
    for (const QString &path : outside)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    connection->close(false, 0);
}

QTEST_MAIN(TestTryAppliance)
#include "test_tryappliance.moc"
