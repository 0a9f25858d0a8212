// The statistics browser's Save onto a local disk that is full: a file it would replace
// keeps its bytes, nothing is left beside it, and the box names the reason. The disk is a
// small file system of the test, in a mount namespace of its own.
#include "gui/monitor/statbrowser.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/page_text.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/small_disk.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString isolationProblem;
QTemporaryDir *smallDisk = nullptr;

// A 64 KiB file system at a folder of the test's.
void mountSmallDisk()
{
    if (::geteuid() != 0) {
        isolationProblem = QStringLiteral("a file system of the test's needs root");
        return;
    }
    smallDisk = new QTemporaryDir;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", QFile::encodeName(smallDisk->path()).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        isolationProblem = QStringLiteral("no small file system: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
}

QAction *toolAction(QMainWindow *window, const QString &text)
{
    for (QAction *action : window->findChild<QToolBar *>("toolBar")->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestStatsExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    SSHConnectionParameters parameters;

private slots:
    void initTestCase()
    {
        if (!isolationProblem.isEmpty())
            QSKIP(qPrintable(isolationProblem));
        START_SIMULATED_APPLIANCE(sim);
        parameters = applianceParameters(*sim);
        const auto first = connectTrusting(*sim, patience);
        QVERIFY(first);
        first->close(false, 0);
    }

    // A large report fails at a write; one of ordinary size onto a disk already full
    // fails only where the bytes reach the disk.
    void exportOntoAFullDiskKeepsTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("filled");
        QTest::newRow("large") << "big" << 200 * 1024 << false;
        QTest::newRow("small onto a full disk") << "small" << 100 << true;
    }

    void exportOntoAFullDiskKeepsTheFile()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, filled);
        const QString report = "/data/statistics/" + name + "/20251101/" + name + ".html";
        sim->writeFile(report, "<html><body><p>" + name.toUtf8() + " report</p>" + QByteArray(size, 'x') + "</body></html>");
        const QString target = smallDisk->filePath("saved.html");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the old export\n") > 0);
        old.close();
        const QString filler = smallDisk->filePath("filler");
        if (filled)
            fillDisk(filler);

        std::unique_ptr<StatBrowser> browser(new StatBrowser(parameters, nullptr));
        browser->show();
        QTRY_VERIFY_WITH_TIMEOUT(browser->treeWidget->topLevelItemCount() > 0, patience);
        for (QTreeWidgetItemIterator it(browser->treeWidget); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == report)
                browser->treeWidget->setCurrentItem(*it);
        const QString shown = name + " report";
        QVERIFY(pageText(browser.get(), [&](const QString &t) { return t.contains(shown); }).contains(shown));

        // Yes to the dialog's question whether to replace the file, then the outcome.
        ModalAnswerer boxes(QMessageBox::Yes);
        ShownDialogs chooser([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                             [&](QWidget *w) {
                                 static_cast<QFileDialog *>(w)->selectFile(target);
                                 static_cast<QDialog *>(w)->accept();
                             });
        toolAction(browser.get(), "Save")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, patience);
        QCOMPARE(boxes.texts.first(), QString("saved.html already exists.\nDo you want to replace it?"));
        QCOMPARE(boxes.texts.last(), QString("Cannot save the statistics: No space left on device"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old export\n"));
        QCOMPARE(QDir(smallDisk->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 filled ? (QStringList{"filler", "saved.html"}) : QStringList{"saved.html"});
        QFile::remove(filler);
        QFile::remove(target);
    }
};

int main(int argc, char **argv)
{
    // Before any thread: the namespace is the whole process's.
    mountSmallDisk();
    QApplication app(argc, argv);
    TestStatsExport test;
    const int code = QTest::qExec(&test, argc, argv);
    if (smallDisk)
        ::umount2(QFile::encodeName(smallDisk->path()).constData(), MNT_DETACH);
    delete smallDisk;
    return code;
}

#include "test_statsexport.moc"
