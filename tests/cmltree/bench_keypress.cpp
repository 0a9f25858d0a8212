// A key press in the completing line editor at the root of a large tree: 9000 systems
// of a hostname and a domain each, 45,000 nodes. Prints the slowest of the key presses.
#include "cml/llcfg.h"
#include "gui/cmltree/c3heditor.h"
#include "tests/editor/editor_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

class BenchKeyPress : public QObject
{
    Q_OBJECT
private slots:
    void keyPressAtTheRootOfALargeTree();
};

void BenchKeyPress::keyPressAtTheRootOfALargeTree()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("large.cml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("version \"VELKOR-3_12_2-H3\";\n");
    // Each system makes five nodes: the section, its two items and a value under each, so 9000
    // systems give 45,000.
    for (int i = 0; i < 9000; ++i)
        file.write(QStringLiteral("system s%1 { hostname h%1; domain d.org; }\n").arg(i).toLatin1());
    file.close();
    OpenedEditor editor(file.fileName());
    QVERIFY2(editor.opened, qPrintable(editor.boxes.texts.join("\n")));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QListWidget list;
    auto *line = new C3HEditor(llcfg.root(), 1, 3, &list, QString());
    layout->addWidget(line);
    window.show();
    window.activateWindow();
    line->setFocus();
    QElapsedTimer timer;
    qint64 worst = 0;
    // Five rounds of three keys give 15 timed presses. The field is cleared outside the timed
    // part, so each round completes "s", "sy" and "sys" from an empty line.
    for (int round = 0; round < 5; ++round) {
        line->lineEditWidget()->clear();
        for (const char key : QByteArray("sys")) {
            timer.start();
            QTest::keyClick(line->lineEditWidget(), key);
            worst = std::max(worst, timer.nsecsElapsed());
        }
    }
    // Shows that completion really ran, since otherwise the time would be that of typing into a
    // plain field. The time itself is only printed; no limit makes the test fail.
    QCOMPARE(list.item(0)->text(), QStringLiteral("system"));
    qInfo("key press at the root of 45,000 nodes: %.2f ms at worst", double(worst) / 1e6);
}

QTEST_MAIN(BenchKeyPress)
#include "bench_keypress.moc"
