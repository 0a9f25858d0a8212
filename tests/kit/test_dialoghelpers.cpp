/*
 * Checks the free functions that dialogs share: size texts, HTML escaping, window flags,
 * remembered paths and the width of message boxes. Escaping and flag removal change their argument
 * and also return the result, so both are compared. Paths are kept in the settings under the
 * dialog's caption, and init() clears them so that no test sees another's path.
 */
#include "gui/kit/dialoghelpers.h"

#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QTest>

class TestDialogHelpers : public QObject
{
    Q_OBJECT
private slots:
    void init() { QSettings("zev", "gui").clear(); }

    void formatByteSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0B";
        QTest::newRow("999") << qint64(999) << "999B";
        // The unit changes at 1000, not 1024, and digits are cut off rather than rounded: 1000 /
        // 1024 is 0.976 and gives 0.9.
        QTest::newRow("1000") << qint64(1000) << "0.9K";
        QTest::newRow("1023") << qint64(1023) << "0.9K";
        QTest::newRow("1024") << qint64(1024) << "1K";
        // 1126 / 1024 is 1.0996, cut to 1.0 and written without the zero; one byte more gives
        // 1.1006 and so 1.1K.
        QTest::newRow("1126") << qint64(1126) << "1K";
        QTest::newRow("1127") << qint64(1127) << "1.1K";
        QTest::newRow("1536") << qint64(1536) << "1.5K";
        QTest::newRow("1000000") << qint64(1000000) << "976.5K";
        QTest::newRow("1048576") << qint64(1048576) << "1M";
        // One byte short of 8E, and cutting keeps it at 7.9.
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << "7.9E";
        QTest::newRow("negative") << qint64(-5000) << "-5000B";
    }
    void formatByteSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The leading :: is needed because this test method has the same name and would hide the
        // function.
        QCOMPARE(::formatByteSize(bytes), text);
    }

    void htmlEscapeEscapesInPlace()
    {
        QString text = "a < b && c > d";
        QCOMPARE(htmlEscape(text), QString("a &lt; b &amp;&amp; c &gt; d"));
        QCOMPARE(text, QString("a &lt; b &amp;&amp; c &gt; d"));
        // The second entry already looks escaped; its ampersand is escaped again all the same.
        QStringList list{"<x>", "&amp;"};
        QCOMPARE(htmlEscape(list), (QStringList{"&lt;x&gt;", "&amp;amp;"}));
        QCOMPARE(list.at(1), QString("&amp;amp;"));
    }

    void withoutHelpButtonClearsOnlyTheHint()
    {
        Qt::WindowFlags flags = Qt::Dialog | Qt::WindowContextHelpButtonHint | Qt::WindowTitleHint;
        QCOMPARE(withoutHelpButton(flags), Qt::Dialog | Qt::WindowTitleHint);
        QCOMPARE(flags, Qt::Dialog | Qt::WindowTitleHint);
        Qt::WindowFlags plain = Qt::Window;
        QCOMPARE(withoutHelpButton(plain), Qt::WindowFlags(Qt::Window));
    }

    void rememberedPathFollowsTheCaption()
    {
        QCOMPARE(rememberedPath("Open file", "?$home"), QDir::homePath());
        QCOMPARE(rememberedPath("Open file", "?$program/x"), QCoreApplication::applicationDirPath() + "/x");
        storeRememberedPath("Open file", "/tmp/chosen.cml");
        // The blank of the caption becomes an underscore in the key, so "Open file" and
        // "Open_file" share one entry.
        QCOMPARE(QSettings("zev", "gui").value("DirsFiles/Open_file").toString(), QString("/tmp/chosen.cml"));
        QCOMPARE(rememberedPath("Open file", "?$home"), QString("/tmp/chosen.cml"));
        QCOMPARE(rememberedPath("Open_file", "?$home"), QString("/tmp/chosen.cml"));
        storeRememberedPath("Open file", QString()); // cancelled
        QCOMPARE(rememberedPath("Open file", "?$home"), QString("/tmp/chosen.cml"));
        // Without the leading question mark the text is returned as it is: no stored path is
        // looked up and $home is not replaced.
        QCOMPARE(rememberedPath("Open file", "$home"), QString("$home"));
    }

    // A short text under the program's title: the box is still as wide as the title needs.
    void messageBoxesHoldTheirTitle()
    {
        fitMessageBoxesToTitles();
        // Called again to check that repeating it does no harm.
        fitMessageBoxesToTitles();
        for (const QString &text : {QString("Upload failed."), QString("x")}) {
            QMessageBox box(QMessageBox::Critical, "Velkor GUI", text, QMessageBox::Ok);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            QVERIFY2(box.width() >= messageBoxTitleWidth(&box),
                     qPrintable(QString("%1 < %2").arg(box.width()).arg(messageBoxTitleWidth(&box))));
            // Keeps the width check from passing on a title width that is far too small.
            QVERIFY(messageBoxTitleWidth(&box) > box.fontMetrics().horizontalAdvance("Velkor GUI") + 100);
        }
    }
};

QTEST_MAIN(TestDialogHelpers)
#include "test_dialoghelpers.moc"
