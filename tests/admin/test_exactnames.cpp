// Remote names exactly as they are, through the administration window's own actions the
// real way (plink and pscp to an OpenSSH server on 127.0.0.1 whose sessions run in the
// simulated appliance): " lead" beside "lead", "café" in ISO-8859 and in UTF-8, a name with a
// line break. Each row downloads, takes an upload and opens as a log by its own bytes.
#include "gui/admin/ruvowidget.h"
#include "gui/kit/plaintext.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listvariants.h"
#include "gui/transport/remotefsmodel.h"
#include "gui/transport/remotename.h"
#include "runtime/qt/codec.h"
#include "tests/admin/connected_window.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"
#include "tests/transport/chooser_answers.h"
#include "tests/transport/scripted_answers.h"

#include <QSettings>
#include <QtTest>

#include <memory>

#include <dirent.h>

namespace {

const QByteArray dir = "/var/log/names";

// The names (as the appliance's bytes) and the form the chooser shows them in.
const QList<QPair<QByteArray, QString>> &names()
{
    static const QList<QPair<QByteArray, QString>> list{{" lead", QStringLiteral("\u2423lead")},
                                                        {"lead", QStringLiteral("lead")},
                                                        {"caf\xe9", QStringLiteral("caf\u00e9")},
                                                        {"caf\xc3\xa9", QStringLiteral("caf\u00e9")},
                                                        {"nl\nname", QStringLiteral("nl\u20390A\u203Aname")}};
    return list;
}

// A syslog line of its own for each file.
QByteArray contentsOf(const QByteArray &name)
{
    return "Dec 15 10:00:01 fw1 sshd[101]: file " + name.toHex() + "\n";
}

// The entries of a host directory, by their bytes.
int entries(const QByteArray &path)
{
    int n = 0;
    if (DIR *d = ::opendir(path.constData())) {
        while (const dirent *e = ::readdir(d))
            n += qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0;
        ::closedir(d);
    }
    return n;
}

QAction *action(QWidget *window, const QString &text)
{
    for (QAction *a : window->findChildren<QAction *>())
        if (a->text() == text)
            return a;
    return nullptr;
}

template <class T>
T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

} // namespace

class TestExactNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chooserShowsEachName();
    void downloadEachRow();
    void uploadOntoEachRow();
    void logChooserOpensEachRow();
    void cancelledSaveSaysNothing();

private:
    std::unique_ptr<ApplianceSimulator> sim;
    QPointer<RUVOWidget> window;
    QTemporaryDir local;
};

void TestExactNames::initTestCase()
{
    // The appliance's /var/log is there before its first session.
    START_SIMULATED_APPLIANCE(sim, sim->writeFile("/var/log/messages", ""));
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(QStringLiteral("refreshRates/ruvoApplList"), 400);
}

void TestExactNames::init()
{
    for (const auto &[name, shown] : names())
        sim->writeFileBytes(dir + "/" + name, contentsOf(name));
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).remove("DirsFiles");
    window = connectedWindow(*sim);
    QVERIFY(window);
}

void TestExactNames::cleanup()
{
    delete window.data();
}

// The chooser lists every file once, each shown so that none reads as another.
void TestExactNames::chooserShowsEachName()
{
    QStringList shown;
    ShownDialogs chooser([](QWidget *w) { return qobject_cast<SelectRemoteFile *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *dialog = static_cast<SelectRemoteFile *>(w);
                             connect(dialog, &SelectRemoteFile::listed, dialog, [&, dialog](const QString &path) {
                                 if (path != fromEightBit(dir)) {
                                     QTimer::singleShot(0, dialog, [dialog] { dialog->setPath(fromEightBit(dir)); });
                                     return;
                                 }
                                 RemoteFSModel *model = dialog->directoryModel();
                                 for (int row = 0; row < model->rowCount(); ++row)
                                     shown << model->index(row, 0).data().toString();
                                 QTimer::singleShot(0, dialog, &QDialog::reject);
                             });
                         });
    action(window, "&Download file...")->trigger();
    QStringList expected;
    for (const auto &[name, visible] : names())
        expected << visible;
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
}

void TestExactNames::downloadEachRow()
{
    for (const auto &[name, shown] : names()) {
        const QString target = local.filePath("got-" + QString::fromLatin1(name.toHex()));
        ChooserAnswers answers({target}, {fromEightBit(dir) + "|" + fromEightBit(name)});
        ScriptedAnswers boxes;
        action(window, "&Download file...")->trigger();
        QVERIFY2(answers.failed.isEmpty(), qPrintable(shown));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
        QFile got(target);
        QVERIFY2(got.open(QIODevice::ReadOnly), qPrintable(shown));
        QCOMPARE(got.readAll(), contentsOf(name));
    }
}

// Each row takes the upload itself; its twins keep their bytes.
void TestExactNames::uploadOntoEachRow()
{
    for (const auto &[name, shown] : names()) {
        const QString file = local.filePath("up.txt");
        QFile up(file);
        QVERIFY(up.open(QIODevice::WriteOnly | QIODevice::Truncate));
        up.write("uploaded onto " + name.toHex() + "\n");
        up.close();
        ChooserAnswers answers({file}, {fromEightBit(dir) + "|" + fromEightBit(name)});
        ScriptedAnswers boxes({"Yes"});
        action(window, "&Upload file...")->trigger();
        QVERIFY2(answers.failed.isEmpty() && answers.keptOpen.isEmpty(), qPrintable(shown));
        QCOMPARE(boxes.texts, QStringList{"Selected file '" + richEscaped(shown)
                                          + "' already exists on Velkor.<br>Do you really want to overwrite it?"});
        QCOMPARE(sim->readFileBytes(dir + "/" + name), "uploaded onto " + name.toHex() + "\n");
        for (const auto &[other, otherShown] : names())
            if (other != name)
                QCOMPARE(sim->readFileBytes(dir + "/" + other), contentsOf(other));
        sim->writeFileBytes(dir + "/" + name, contentsOf(name));
    }
    // No temporary of an upload is left beside them.
    QCOMPARE(entries(sim->hostPathBytes(dir)), int(names().size()));
}

void TestExactNames::logChooserOpensEachRow()
{
    for (const auto &[name, shown] : names()) {
        ChooserAnswers choose({}, {fromEightBit(dir) + "|" + fromEightBit(name)});
        action(window, "&Analyze system log...")->trigger();
        QCOMPARE(choose.titles, QStringList{"Select the log file"});
        QVERIFY2(choose.failed.isEmpty(), qPrintable(shown));
        QPointer<ListViewWidgetFromSSHOffline> list = topLevel<ListViewWidgetFromSSHOffline>();
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->listModel()->rowCount(), 1, patience);
        QStringList cells;
        for (int column = 0; column < list->listModel()->columnCount(); ++column)
            cells << list->listModel()->index(0, column).data().toString();
        QVERIFY2(cells.contains("file " + QString::fromLatin1(name.toHex())), qPrintable(cells.join('|')));
        list->close();
        QTRY_VERIFY_WITH_TIMEOUT(list.isNull(), patience);
    }
}

// Cancel in the download's save dialog ends the download without a failure box.
void TestExactNames::cancelledSaveSaysNothing()
{
    ChooserAnswers answers({QString()}, {fromEightBit(dir) + "|lead"});
    ScriptedAnswers boxes;
    action(window, "&Download file...")->trigger();
    QCOMPARE(answers.asked.size(), 2);
    QCOMPARE(boxes.texts, QStringList());
}

QTEST_MAIN(TestExactNames)
#include "test_exactnames.moc"
