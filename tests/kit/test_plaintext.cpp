// Every program of the kit shows its texts as plain text unless the window marked them: a
// label, a message box, a tooltip (a widget's or an item view's) and a what's-this text that
// name a FIFO of the workstation in markup are shown as they are, and the FIFO is never
// opened; and no window's source asks for the automatic format.
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "tests/kit/fifo_guard.h"
#include "tests/kit/modal.h"
#include "tests/kit/tooltips.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWhatsThis>

class TestPlainText : public QObject
{
    Q_OBJECT

    FifoGuard fifo;

    QString hostile() const { return "sys.evil&lt;<img src=\"" + fifo.path + "\"> tip"; }

private slots:
    void initTestCase() { QVERIFY(fifo.isValid()); }

    void labelsAndBoxesArePlain()
    {
        QLabel label(hostile());
        label.show();
        label.grab();
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QLabel own("<b>own words</b>");
        own.setTextFormat(Qt::RichText);
        own.show();
        QCOMPARE(own.textFormat(), Qt::RichText);

        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            box->grab();
            shown = box->text();
            format = box->textFormat();
            box->accept();
        });
        OwnedMsgBox::warning(nullptr, "Velkor GUI", hostile());
        QCOMPARE(shown, hostile());
        QCOMPARE(format, Qt::PlainText);

        QCOMPARE(fifo.opened(), 0);
    }

    void tooltipsArePlainUnlessMarked()
    {
        QWidget plain;
        plain.setToolTip(hostile());
        plain.resize(120, 40);
        plain.show();
        QPushButton marked("own");
        marked.setToolTip("<b>own words</b>");
        markRichToolTips(&marked);
        marked.show();
        QListWidget view;
        auto *row = new QListWidgetItem("row", &view);
        row->setToolTip(hostile());
        view.show();

        QLabel *tip = restOn(&plain, {5, 5});
        QVERIFY(tip);
        QCOMPARE(tip->text(), hostile());
        QCOMPARE(tip->textFormat(), Qt::PlainText);
        // The tip Qt keeps while it moves on takes each widget's own format.
        tip = restOn(&marked, {5, 5});
        QVERIFY(tip);
        QCOMPARE(tip->text(), QString("<b>own words</b>"));
        QVERIFY(tip->textFormat() != Qt::PlainText);
        tip = restOn(view.viewport(), view.visualItemRect(row).center());
        QVERIFY(tip);
        QCOMPARE(tip->text(), hostile());
        QCOMPARE(tip->textFormat(), Qt::PlainText);

        plain.setWhatsThis(hostile());
        QHelpEvent help(QEvent::WhatsThis, {5, 5}, plain.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&plain, &help);
        QWidget *whatsThis = shownWindowOf("QWhatsThat");
        QVERIFY(whatsThis);
        whatsThis->grab();
        QWhatsThis::hideText();
        QCOMPARE(fifo.opened(), 0);
    }

    // A format set once a widget is polished would take the rule back: no window asks for the
    // automatic one.
    void noWindowAsksForTheAutomaticFormat()
    {
        const QString root = QStringLiteral(VELKOR_SOURCE_DIR "/gui/");
        QStringList found;
        QDirIterator it(root, {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path == root + "kit/plaintext.cpp")
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (int n = 0; n < lines.size(); ++n)
                if (lines.at(n).contains("AutoText"))
                    found << path.mid(root.size()) + ':' + QString::number(n + 1);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
    }
};

QTEST_MAIN(TestPlainText)
#include "test_plaintext.moc"
