// A save killed half way (SIGKILL, nothing of the client runs after it) leaves nothing beside
// its target, however much it wrote; the target stays as it was. The bytes on their way are
// reachable by name for a program that writes them itself (pscp) or reads them as they come.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The child's next line; empty when it ended first.
QString nextLine(QProcess &child)
{
    while (!child.canReadLine())
        if (!child.waitForReadyRead(-1))
            return QString();
    return QString::fromLocal8Bit(child.readLine()).trimmed();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)");
}

} // namespace

class TestKilledSave : public QObject
{
    Q_OBJECT

private slots:
    void aKilledSaveLeavesNothing_data();
    void aKilledSaveLeavesNothing();
    void anotherProgramWritesThePartialByName();
};

void TestKilledSave::aKilledSaveLeavesNothing_data()
{
    QTest::addColumn<bool>("old");
    QTest::addColumn<int>("megabytes");
    QTest::newRow("a new file, just opened") << false << 0;
    QTest::newRow("a new file, much written") << false << 16;
    QTest::newRow("over an old file, much written") << true << 16;
}

void TestKilledSave::aKilledSaveLeavesNothing()
{
    QFETCH(bool, old);
    QFETCH(int, megabytes);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("big.log"));
    if (old) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old\n") == 4);
    }
    const QStringList before = entries(dir.path());
    QProcess child;
    child.start(QStringLiteral(SAVE_CHILD), {target});
    const QString opened = nextLine(child);
    QVERIFY2(opened.startsWith(QLatin1String("open ")), qPrintable(opened));
    if (megabytes > 0) {
        child.write("write " + QByteArray::number(megabytes) + "\n");
        QCOMPARE(nextLine(child), QStringLiteral("written"));
        // What was written is there to read as it comes, under the name the save gives.
        QFile partial(opened.mid(5));
        QVERIFY(partial.open(QIODevice::ReadOnly));
        QCOMPARE(partial.size(), qint64(megabytes) << 20);
    }
    QCOMPARE(entries(dir.path()), before);
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(-1));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(entries(dir.path()), before);
    if (old)
        QCOMPARE(bytesOf(target), QByteArray("old\n"));
}

void TestKilledSave::anotherProgramWritesThePartialByName()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy.log"));
    QProcess child;
    child.start(QStringLiteral(SAVE_CHILD), {target});
    const QString opened = nextLine(child);
    QVERIFY2(opened.startsWith(QLatin1String("open ")), qPrintable(opened));
    {
        // As pscp writes its copy: by name, created and emptied.
        QFile writer(opened.mid(5));
        QVERIFY2(writer.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(writer.errorString()));
        QCOMPARE(writer.write("copied\n"), qint64(7));
    }
    QCOMPARE(entries(dir.path()), QStringList());
    child.write("commit\n");
    QCOMPARE(nextLine(child), QStringLiteral("committed"));
    QVERIFY(child.waitForFinished(-1));
    QCOMPARE(entries(dir.path()), QStringList{"copy.log"});
    QCOMPARE(bytesOf(target), QByteArray("copied\n"));
}

QTEST_MAIN(TestKilledSave)
#include "test_killedsave.moc"
