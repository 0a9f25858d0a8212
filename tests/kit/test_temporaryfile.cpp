/*
 * Checks that fittedFileName() cuts a name from the front, by whole characters, until its encoded
 * bytes plus the given room stay within longestFileName.
 */
#include "gui/kit/temporaryfile.h"

#include <QTest>

class TestTemporaryFile : public QObject
{
    Q_OBJECT
private slots:
    void fittedFileName_data();
    void fittedFileName();
};

void TestTemporaryFile::fittedFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "a.txt" << 22 << "a.txt";
    QTest::newRow("exactly fits") << QString(233, 'n') << 22 << QString(233, 'n');
    // 250 bytes and a room of 22 make 272, which is 17 more than the 255 of the row above. So 17
    // letters go from the front and the ending survives.
    QTest::newRow("head cut") << QString(246, 'n') + ".txt" << 22 << QString(229, 'n') + ".txt";
    // Whole characters go: a two-byte letter is never halved, the name may come out shorter.
    QTest::newRow("two-byte letters") << QString(200, QChar(0xe9)) << 10 << QString(122, QChar(0xe9));
    QTest::newRow("letter across the edge") << QString(QChar(0xe9)) + QString(244, 'x') << 10 << QString(244, 'x');
    // A letter beyond the basic plane (two UTF-16 units) goes whole too.
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") + QString(243, 'x') << 10
                                    << QString(243, 'x');
    QTest::newRow("slashes") << "../a/b" << 0 << ".._a_b";
}

void TestTemporaryFile::fittedFileName()
{
    QFETCH(QString, name);
    QFETCH(int, room);
    QFETCH(QString, expected);
    // The leading :: is needed because inside the class the plain name finds the test slot, which
    // hides the free function.
    const QString fitted = ::fittedFileName(name, room);
    QCOMPARE(fitted, expected);
    QVERIFY(QFile::encodeName(fitted).size() + room <= longestFileName);
}

QTEST_MAIN(TestTemporaryFile)
#include "test_temporaryfile.moc"
