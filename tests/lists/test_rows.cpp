// Row formats of appliance logs, the column matchers, the stored layout and the detail pane.
#include "tests/kit/appliance_bytes.h"
#include "gui/kit/appdir.h"
#include "gui/kit/columnmatcher.h"
#include "gui/lists/detailwidget.h"
#include "gui/lists/logrows.h"
#include "gui/lists/rowformats.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QSettings>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>

#include "runtime/qt/codec.h"

// Checks how a raw log line is cut into cells, how a cell is matched against a pattern, and how a
// line and its help page appear in the detail pane. Each slot builds its own parser, descriptor,
// matcher or pane. The two slots ending in _data fill tables from which the slot of the same name
// fetches one row per run. The settings stored under "zev" and "gui" outlive a slot and even the
// program, so init() clears them before each run.
class TestRows : public QObject
{
    Q_OBJECT

private slots:
    // Without this, the width of 40 that storedLayout() writes would still be there on the next
    // run, and its check for the default of -1 would fail.
    void init() { QSettings("zev", "gui").clear(); }

    void logCells_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        // The fifth cell is not a field of the line: it is the part of the session cell before the
        // first dot, so 61070.2037.1 gives 61070, and a session without dots such as 123 appears
        // twice.
        QTest::newRow("full") << "Dec 14 02:18:33 fw1 smtp-proxy[61070.2037.1]: SMTP-710-I msg"
                              << QStringList{"Dec 14 02:18:33", "fw1", "smtp-proxy", "61070.2037.1", "61070",
                                             "SMTP-710-I", "msg"};
        QTest::newRow("two blanks, colon in text")
            << "Dec  4 02:18:33 fw1 prog[123]: MSG-001-I text: with [colon]"
            << QStringList{"Dec  4 02:18:33", "fw1", "prog", "123", "123", "MSG-001-I", "text: with [colon]"};
        // Without a bracket nothing ends the process cell, so it takes the rest of the line and
        // the four cells after it stay empty.
        QTest::newRow("no brackets") << "Dec 14 02:18:33 fw1 ntpd: time was stepped"
                                     << QStringList{"Dec 14 02:18:33", "fw1", "ntpd: time was stepped", "", "", "",
                                                    ""};
        // The third run of blanks ends the date. A leading blank uses up the first run, so the
        // date stops after "Dec 14", the time lands in the host cell, and "fw1 x" up to the
        // bracket becomes the process.
        QTest::newRow("leading blank") << " Dec 14 02:18:33 fw1 x[1]: A-1-I m"
                                       << QStringList{" Dec 14", "02:18:33", "fw1 x", "1", "1", "A-1-I", "m"};
        // A line that ends early still yields seven cells, the missing ones empty.
        QTest::newRow("month only") << "Dec" << QStringList{"Dec", "", "", "", "", "", ""};
        QTest::newRow("empty") << "" << QStringList{"", "", "", "", "", "", ""};
    }

    void logCells()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        LogRowParser parser;
        parser.setLine(line.toLatin1().constData(), 4);
        QCOMPARE(parser.rowNumber(), 4);
        QStringList got;
        for (int c = 0; c < LogRowDescriptor::ColumnCount; ++c)
            got << parser.columnText(c, Qt::DisplayRole);
        QCOMPARE(got, cells);
        // An index outside the columns, below or above, gives back the whole raw line and not an
        // empty text.
        QCOMPARE(parser.columnText(-1, Qt::DisplayRole), line);
        QCOMPARE(parser.columnText(9, Qt::DisplayRole), line);
    }

    // Compares the three log descriptors: they share the columns and the row type but differ in
    // the view name, under which storedLayout() shows settings being kept.
    void logDescriptor()
    {
        LogRowDescriptor plain;
        LogRowDescriptorOffl offline;
        LogRowDescriptorAppl appl;
        QCOMPARE(plain.columnCount(), 7);
        QCOMPARE(plain.columnName(3), QString("SID"));
        QCOMPARE(plain.columnLongName(3), QString("SessionID"));
        QCOMPARE(plain.columnName(7), QString("Unknown"));
        QCOMPARE(plain.messageColumn(), 6);
        QCOMPARE((QStringList{plain.viewName(), appl.viewName(), offline.viewName()}),
                 (QStringList{"log", "logAppl", "logOffl"}));
        QCOMPARE(offline.rowType(), QString("log"));
        QVERIFY(offline.bookmarksEnabled());
        // The clone of the offline descriptor comes out as the plain kind, with the view name
        // "log" and no bookmarks. With no parent given, the caller owns it.
        std::unique_ptr<RowDescriptor> copy(offline.clone(nullptr));
        QCOMPARE(copy->viewName(), QString("log"));
        QVERIFY(!copy->bookmarksEnabled());
        LogRowParser parser;
        // The test for a valid line is much looser than the parser: "Dec 1" passes without host or
        // process, while a lower-case month or a leading blank fails.
        QVERIFY(parser.isValidLine("Dec 1"));
        QVERIFY(!parser.isValidLine("dec 1"));
        QVERIFY(!parser.isValidLine(" Dec"));
        // The key is the code without its last part, so SMTP-710-I and SMTP-710-W share one help
        // page. Text that is not an upper-case code gives an empty key, which names no page.
        QCOMPARE(LogRowDescriptor::helpKey("SMTP-710-I"), QString("SMTP-710"));
        QCOMPARE(LogRowDescriptor::helpKey("../x-I"), QString());
        QCOMPARE(LogRowDescriptor::helpKey("smtp-710-I"), QString());

        const QList<QObject *> items = plain.helpActions(this, "SMTP-710-I");
        QCOMPARE(items.size(), 3);
        QVERIFY(qobject_cast<QAction *>(items.at(0))->isSeparator());
        QCOMPARE(qobject_cast<QAction *>(items.at(1))->text(), QString("Help to SMTP-710-I"));
        QCOMPARE(qobject_cast<QAction *>(items.at(2))->text(), QString("Help to SMTP-710-I in new window"));
        // The label shows the full code but the action carries the shortened key, since that is
        // what finds the page.
        QCOMPARE(qobject_cast<QAction *>(items.at(2))->data().toString(), QString("SMTP-710"));
        qDeleteAll(items);
    }

    void storedLayout()
    {
        LogRowDescriptor rows;
        // Eight entries for seven columns: position 0 is the row number column "#", and the
        // descriptor's columns follow it shifted by one.
        QCOMPARE(rows.columnPermutation(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        QVERIFY(rows.isColumnVisible("Date"));
        QCOMPARE(rows.columnWidth("#"), -1);
        rows.setColumnPermutation({2, 0, 1, 5, 6});
        rows.setColumnPermutation({2, 0, 1});
        // The last call replaces the earlier one entirely, and columns it leaves out are added
        // behind in ascending order: {2, 0, 1} grows by 3 to 7, with no trace of the earlier 5, 6.
        QCOMPARE(rows.columnPermutation(), (QList<int>{2, 0, 1, 3, 4, 5, 6, 7}));
        rows.setColumnWidth("#", 40);
        // A width of 0 is ignored, so the stored 40 survives a column reported without width.
        rows.setColumnWidth("#", 0);
        QCOMPARE(rows.columnWidth("#"), 40);
        // A second settings object already sees the width, so it was written when it was set and
        // not when the descriptor goes away.
        QCOMPARE(QSettings("zev", "gui").value("view/log/colWidth/#").toInt(), 40);

        RowDescriptor base("plain", 2);
        QVERIFY(!base.createDetailWidget(nullptr));
        QVERIFY(base.rowContextActions(this, nullptr).isEmpty());
        QVERIFY(!base.bookmarksEnabled());
        QCOMPARE(base.messageColumn(), 0);
        QCOMPARE(base.columnSortType(1), 1);
        std::unique_ptr<ColumnMatcher> m(base.createColumnMatcher(0, nullptr));
        QVERIFY(qobject_cast<RegexColumnMatcher *>(m.get()));
    }

    // Every format's conditions get the text matcher from the descriptor itself.
    void everyFormatGivesTheTextMatcher()
    {
        LogRowDescriptor log;
        SyslogRowDescriptor syslog(nullptr, "syslog", "syslog");
        LogInVainRowDescriptor inVain(nullptr, "inv", "inv");
        RowDescriptorREList regex(nullptr, "re", "re", {"a", "b"}, "^(.)(.*)$", {1, 2}, {}, {1, 1});
        RowDescriptorSplit split(nullptr, "split", "split", {{"a", 1, "a"}, {"b", 1, "b"}}, QRegExp(" "));
        RowDescriptorDHCPDList dhcp(nullptr);
        RowDescriptor base("plain", 2);
        for (RowDescriptor *rows : std::initializer_list<RowDescriptor *>{&log, &syslog, &inVain, &regex, &split, &dhcp,
                                                                          &base}) {
            QObject owner;
            // The matcher is made through the base pointer, with a parent that lives for one round
            // of the loop and deletes the matcher at its end.
            ColumnMatcher *matcher = rows->createColumnMatcher(0, &owner);
            QVERIFY2(qobject_cast<RegexColumnMatcher *>(matcher), qPrintable(rows->viewName()));
            QCOMPARE(matcher->parent(), &owner);
        }
    }

    // The numbers are the operators in the matcher's order: 0 is, 1 is not, 2 contains, 3 does not
    // contain, 4 and 5 the regular expression and its negation, 6 starts with, 7 ends with.
    void matcher_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("result");
        const QString any = "abc";
        // An empty pattern is found in any text, so 2, 4, 6 and 7 hold for "abc" and the negations
        // 3 and 5 fail. Operator 0 compares the whole cell, so it holds only for an empty cell.
        QTest::newRow("empty is empty") << "" << 0 << "" << true;
        QTest::newRow("empty is text") << any << 0 << "" << false;
        QTest::newRow("empty is not") << any << 1 << "" << true;
        QTest::newRow("empty contains") << any << 2 << "" << true;
        QTest::newRow("empty not contain") << any << 3 << "" << false;
        QTest::newRow("empty regex") << any << 4 << "" << true;
        QTest::newRow("empty not regex") << any << 5 << "" << false;
        QTest::newRow("empty starts") << any << 6 << "" << true;
        QTest::newRow("empty ends") << any << 7 << "" << true;
        QTest::newRow("case contains") << "xABCx" << 2 << "abc" << false;
        QTest::newRow("contains") << "xABCx" << 2 << "ABC" << true;
        QTest::newRow("regex b+") << "abbc" << 4 << "b+" << true;
        QTest::newRow("regex ^b") << "abbc" << 4 << "^b" << false;
        // An expression that does not compile matches nothing, not even a cell with the same
        // character. Its negation therefore holds, as the next row shows.
        QTest::newRow("invalid regex") << "(" << 4 << "(" << false;
        QTest::newRow("invalid not regex") << "abc" << 5 << "(" << true;
        QTest::newRow("starts") << "abc" << 6 << "ab" << true;
        QTest::newRow("ends") << "abc" << 7 << "bc" << true;
        QTest::newRow("ends longer") << "bc" << 7 << "abc" << false;
        QTest::newRow("accented is") << QString::fromUtf8("Žluť") << 0 << QString::fromUtf8("Žluť") << true;
        // Each accented letter must count as one character for the dots to match: four letters, of
        // which "lu" are the middle two.
        QTest::newRow("accented regex") << QString::fromUtf8("Žluť") << 4 << QString::fromUtf8("^.lu.$") << true;
        // Numbers outside 0 to 7 never match, though cell and pattern are equal here.
        QTest::newRow("bad operator") << "abc" << 8 << "abc" << false;
        QTest::newRow("negative operator") << "abc" << -1 << "abc" << false;
    }

    void matcher()
    {
        QFETCH(QString, cell);
        QFETCH(int, op);
        QFETCH(QString, pattern);
        QFETCH(bool, result);
        RegexColumnMatcher m;
        // Both texts are turned into the appliance's encoding first, because the matcher compares
        // bytes. The temporaries live until the end of the full expression, so the pointers stay
        // valid during the call.
        QCOMPARE(m.match(applianceBytes(cell).constData(), op, applianceBytes(pattern).constData()), result);
    }

    void matcherNames()
    {
        RegexColumnMatcher m;
        QCOMPARE(m.operatorCount(), 8);
        QCOMPARE(m.operatorName(5), QString("Does not match regexp"));
        QCOMPARE(m.operatorName(42), QString("?"));
        QCOMPARE(m.defaultOperator(), 2);
        QCOMPARE(m.valueOperator(), 0);
    }

    void paneEscapesAndTabulates()
    {
        LogDetailWidget pane;
        QCOMPARE(pane.tabWidget()->currentWidget(), pane.contextHelpView());
        // The row comes back as the same plain text, so its markup was escaped. Without a
        // name=value pair in the message no table is built.
        pane.setRow("Dec 14 02:18:33 fw1 p[1.2]: SMTP-100-E <b>bold</b> & more");
        QCOMPARE(pane.rowDetailView()->toPlainText(), QString("Dec 14 02:18:33 fw1 p[1.2]: SMTP-100-E <b>bold</b> & more"));
        QVERIFY(!pane.rowDetailView()->toHtml().contains("<table"));

        pane.setRow("Dec 14 02:18:33 fw1 p[1.2]: SMTP-100-I user=alice size= 12 flag");
        const QString html = pane.rowDetailView()->toHtml();
        QVERIFY(html.contains(">alice<"));
        QCOMPARE(html.count("<tr>"), 4);
        // The first equals sign divides name and value, so c=d=e gives the name c and a value that
        // begins with d.
        pane.setRow("Dec 14 02:18:33 fw1 p[1.2]: SMTP-100-I a=1  b=2 c=d=e");
        QCOMPARE(pane.rowDetailView()->toHtml().count("<tr>"), 4);
        QVERIFY(pane.rowDetailView()->toPlainText().contains("c\nd"));
    }

    // The pane stands in a real dock here, because it puts off rendering while its dock is hidden
    // and can bring the dock back.
    void paneHelpPages()
    {
        QMainWindow window;
        auto *dock = new QDockWidget("Details", &window);
        auto *pane = new LogDetailWidget(dock);
        dock->setWidget(pane);
        window.addDockWidget(Qt::BottomDockWidgetArea, dock);
        window.show();
        QCOMPARE(LogDetailWidget::helpDirectory(), applicationDir() + "/doc/html/");
        QCOMPARE(LogDetailWidget::helpDirectory(), LogDetailWidget::helpDirectory());
        pane->setRow("Dec 14 02:18:33 fw1 smtp-proxy[1.2]: SMTP-600-I x=1");
        QVERIFY(pane->contextHelpView()->toPlainText().contains("refused a message"));
        // Cleared so that the text found below must have been loaded again, this time for the same
        // code with another last letter.
        pane->contextHelpView()->clear();
        pane->setRow("Dec 14 02:18:33 fw1 smtp-proxy[1.2]: SMTP-600-W careful");
        QVERIFY(pane->contextHelpView()->toPlainText().contains("refused a message"));
        // Missing pages and names that are no code leave the page as it was.
        for (const char *line : {"Dec 14 02:18:33 fw1 p[1.2]: SMTP-601-W x", "Dec 14 02:18:33 fw1 p[1.2]: ../x x",
                                 "Dec 14 02:18:33 fw1 p[1.2]: ../html/SMTP-600-I x"})
            pane->setRow(line);
        QVERIFY(pane->contextHelpView()->toPlainText().contains("refused a message"));

        // Hidden dock: nothing is rendered until it shows again.
        dock->hide();
        // The row is remembered although nothing is drawn; gotVisible() then renders this latest
        // one.
        pane->setRow("Dec 14 02:18:33 fw1 p[1.2]: A later row");
        QVERIFY(!pane->rowDetailView()->toPlainText().contains("later"));
        pane->gotVisible();
        QVERIFY(pane->rowDetailView()->toPlainText().contains("later"));
        pane->tabWidget()->setCurrentIndex(1);
        // Asking for help from the other tab, with the dock hidden, has to bring back both the
        // dock and the help tab.
        pane->displayEmbeddedHelp();
        QVERIFY(dock->isVisible());
        QCOMPARE(pane->tabWidget()->currentWidget(), pane->contextHelpView());
    }
};

QTEST_MAIN(TestRows)
#include "test_rows.moc"
