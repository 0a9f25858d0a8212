// The list model over local files, snapshots, tails and periodic commands, and the
// expression and split row formats.
#include "gui/transport/boundedread.h"
#include "gui/kit/columnmatcher.h"
#include "gui/lists/filereader.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/logrows.h"
#include "gui/lists/matcherroots.h"
#include "gui/lists/rowformats.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"

#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include "tests/kit/patience.h"

namespace {

// One filter tree and one marker tree over the same row format. The models are handed pointers to
// both, so each test declares its Trees before its model and the trees are destroyed after it.
struct Trees
{
    explicit Trees(RowDescriptor *rows) : filters(rows, true), markers(rows, true, QColor()) {}
    TIMatcherFilterRoot filters;
    TIMatcherMarkerRoot markers;
};

// Returns the full path. The QFile closes when it goes out of scope, so the data is on disk before
// a caller opens the file by that path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

// No row update is pending (they come at most every 500 ms).
bool settled(const ListModel &model)
{
    // The timer is recognised only by its traits: a direct child of the model, single shot, 500
    // ms, running. If the model's update interval or the timer's parent changes, nothing matches
    // here and this returns true at once, so the waits built on it would stop waiting.
    const QList<QTimer *> timers = model.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    return std::none_of(timers.cbegin(), timers.cend(),
                        [](QTimer *t) { return t->isSingleShot() && t->interval() == 500 && t->isActive(); });
}

// Runs the event loop until both hold. The row count alone could be reached while the load is
// still going on, and the load alone could end before the last rows are shown.
bool loaded(ListModel &model, int rows)
{
    return QTest::qWaitFor([&] { return model.rowCount() == rows && model.isLoadDone(); }, patience);
}

QByteArray logLines(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += "Dec 14 02:18:33 fw1 smtp-proxy[1." + QByteArray::number(i) + "]: " +
                (i % 400 == 7 ? "SMTP-999-E" : "SMTP-710-I") + " line " + QByteArray::number(i) + '\n';
    return data;
}

// A filter "column op pattern", applied.
void applyFilter(Trees &t, RowDescriptor *rows, int column, const QString &pattern, int op = 0)
{
    // Each call adds one more filter root and fills the last child, so a second call in the same
    // test would leave the first filter in place.
    t.filters.appendFilterRoot();
    auto *f = static_cast<TIMatcherFilterRoot *>(t.filters.child(t.filters.childCount() - 1));
    auto *condition = new TIMatcherAtom(rows, column, pattern);
    condition->setOperator(op);
    f->insertChild(condition, -1, false);
    t.filters.applyFilter();
}

// Cuts one line with a fresh parser and returns the display text of each column, in the numbering
// of the row format: without the row number column that the model puts in front.
QStringList cells(RowDescriptor &rows, const QString &line)
{
    std::unique_ptr<RowParser> parser(rows.createRowParser());
    parser->setLine(line.toLatin1().constData(), 0);
    QStringList out;
    for (int c = 0; c < rows.columnCount(); ++c)
        out << parser->columnText(c, Qt::DisplayRole);
    return out;
}

}  // namespace

// QtTest runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. Most tests follow one pattern: build a row format, its Trees and
// a model, then let the event loop run until the rows appear, since loading and filtering go on in
// the background.
class TestModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so settings stored by an earlier test or
    // run can't change a result.
    void init() { QSettings("zev", "gui").clear(); }

    void fixtureLog()
    {
        LogRowDescriptor rows;
        Trees t(&rows);
        ListModelFromFile model(&rows, &t.markers, &t.filters, QStringLiteral(VELKOR_LISTS_FIXTURES "/sample.log"), nullptr);
        QVERIFY(loaded(model, 5));
        // Column 0 of the model is the row number, so column n of the row format is column n + 1
        // here. Both numberings are used in this test: tree conditions and markedColumn use the
        // format's, index() uses the model's.
        QCOMPARE(model.columnCount(), 8);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("#"));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), QString("Row number"));
        QCOMPARE(model.headerData(4, Qt::Horizontal, Qt::ToolTipRole).toString(), QString("SessionID"));
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toInt(), 0);
        QCOMPARE(model.data(model.index(4, 0), Qt::DisplayRole).toInt(), 4);
        QCOMPARE(model.data(model.index(1, 6), Qt::DisplayRole).toString(), QString("SMTP-600-W"));
        // UserRole gives the whole line as it stands in the file, whichever column is asked, and
        // the markup characters in it stay unescaped.
        QCOMPARE(model.data(model.index(1, 3), Qt::UserRole).toString(),
                 QString("Dec 14 02:18:34 fw1 smtp-proxy[61070.2037.2]: SMTP-600-W refused <b>&"));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled));
        // The caller owns what mimeData returns. The cell dragged is model column 3, so the
        // condition that comes out names column 2 of the format.
        std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0, 3)}));
        QVERIFY(drag->hasFormat("application/x-velkor-ruvo-row-log"));
        // The dragged data is a filter condition in XML. The attributes are looked for one by one,
        // so their order in the element doesn't matter.
        const QByteArray dragged = drag->data("application/x-velkor-ruvo-row-log");
        QVERIFY(dragged.contains("<!DOCTYPE FilterMatcher>"));
        for (const char *attribute : {"columnNum=\"2\"", "opNum=\"0\"", "val=\"smtp-proxy\""})
            QVERIFY(dragged.contains(attribute));

        // Markers: the first matching one paints; a dark one gives white text.
        t.markers.appendMarkerRoot();
        t.markers.appendMarkerRoot();
        auto *yellow = static_cast<TIMatcherMarkerRoot *>(t.markers.child(0));
        auto *dark = static_cast<TIMatcherMarkerRoot *>(t.markers.child(1));
        // This marker sets neither a colour nor a marked column: it paints yellow, and also in
        // cells other than the one its condition looks at, as the check of model column 1 shows.
        yellow->insertChild(new TIMatcherAtom(&rows, 2, "smtp-proxy"), -1, false);
        dark->insertChild(new TIMatcherAtom(&rows, 2, "http-proxy"), -1, false);
        dark->color = 0x000064;
        // Limits the paint to one column of the format. Row 2 matches, yet its model column 1
        // stays plain and only model column 3 is coloured.
        dark->markedColumn = 2;
        QCOMPARE(model.data(model.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor("yellow"));
        // Yellow is light enough for the normal text colour, so no foreground is given; an invalid
        // value leaves the choice to the view.
        QVERIFY(!model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(model.index(2, 1), Qt::BackgroundRole).isValid());
        QCOMPARE(model.data(model.index(2, 3), Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 0x64));
        QCOMPARE(model.data(model.index(2, 3), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    }

    void sortKeys_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QVariant>("key");
        QTest::newRow("address and port") << 1 << "192.168.1.10:80" << QVariant("0c0a8010a:00050");
        QTest::newRow("brackets") << 1 << "[10.0.0.1]" << QVariant("00a000001:");
        QTest::newRow("prefix") << 1 << "10.0.0.1/24" << QVariant("00a000001:00018");
        QTest::newRow("any address") << 1 << "0.0.0.0" << QVariant("000000000:");
        // A host name stays as text while its port is still converted, 25 to 00019. A service name
        // in place of the port stays as text too.
        QTest::newRow("name") << 1 << "gateway:25" << QVariant("gateway:00019");
        QTest::newRow("service") << 1 << "1.2.3.4:ssh" << QVariant("001020304:ssh");
        // A time turns into seconds: 1 * 3600 + 2 * 60 + 3 = 3723. A cell with four parts isn't a
        // time and keeps its text as the key.
        QTest::newRow("time") << 2 << "01:02:03" << QVariant(3723u);
        QTest::newRow("not a time") << 2 << "1:2:3:4" << QVariant("1:2:3:4");
        // A number with trailing letters isn't read up to the letters: the key is 0, not 12.
        QTest::newRow("integer") << 0 << "12abc" << QVariant(0);
        QTest::newRow("number") << 0 << "42" << QVariant(42);
    }

    void sortKeys()
    {
        QFETCH(int, column);
        QFETCH(QString, cell);
        QFETCH(QVariant, key);
        QTemporaryDir dir;
        // The number after each column name is its sort type, the only thing that differs between
        // the three columns, so it alone decides which key a cell gets.
        RowDescriptorSplit rows(nullptr, "keys", "keys", {{"N", 0, {}}, {"A", 2, {}}, {"T", 3, {}}}, QRegExp("\\t"));
        Trees t(&rows);
        QStringList fields{"0", "0", "0"};
        // Only the column under test gets the cell; the others hold a harmless 0, so the line
        // still has its three fields.
        fields[column] = cell;
        ListModelFromFile model(&rows, &t.markers, &t.filters,
                                writeFile(dir, "k", fields.join('\t').toLatin1() + '\n'), nullptr);
        QVERIFY(loaded(model, 1));
        // UserRole + 1 is the role that carries the sort key, and the + 1 on the column steps over
        // the row number.
        QCOMPARE(model.data(model.index(0, column + 1), Qt::UserRole + 1), key);
    }

    // Yes keeps both lines, the unfitting first one included. No drops the whole load, not just
    // that line.
    void badFirstLineAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("yes") << int(QMessageBox::Yes) << 2;
        QTest::newRow("no") << int(QMessageBox::No) << 0;
    }

    void badFirstLineAsks()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        QTemporaryDir dir;
        LogRowDescriptor format;
        Trees t(&format);
        // Stands ready before the model is made, because the question comes up while the event
        // loop runs in the wait below and would otherwise block the test.
        ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
        ListModelFromFile model(&format, &t.markers, &t.filters,
                                writeFile(dir, "bad", "cat: /var/log/x: No such file\nDec 1 x\n"), nullptr);
        // Both answers bring the status to Accepted or beyond, so this waits for the answer
        // itself. Without it the "no" row could pass at once, as the model also has 0 rows before
        // anything is loaded.
        QVERIFY(QTest::qWaitFor([&] { return model.formatStatus() >= ListModel::Accepted; }, patience));
        QTRY_VERIFY_WITH_TIMEOUT(settled(model) && model.rowCount() == rows, patience);
        // One question for the whole load, not one for each line.
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(answerer.texts.first().startsWith("Error: either the source of data does not exist"));
        // Only the refused load counts as aborted.
        QCOMPARE(model.isLoadAborted(), rows == 0);
    }

    // Lines written to a local file after it was read are not this window's: loading and
    // a later filter still come to their end.
    void aGrownFileEndsItsLoadAndItsFilter()
    {
        QTemporaryDir dir;
        LogRowDescriptor rows;
        Trees t(&rows);
        const QString path = writeFile(dir, "grows.log", logLines(1000));
        ListModelFromFile model(&rows, &t.markers, &t.filters, path, nullptr);
        QVERIFY(loaded(model, 1000));
        {
            // The inner scope closes the file, so the 60 new lines are written out before the
            // model is asked anything.
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(logLines(60));
        }
        QVERIFY(model.isLoadDone());
        QCOMPARE(model.sourceProgress(), 1000);
        applyFilter(t, &rows, LogRowDescriptor::MsgID, "SMTP-999-E");
        QVERIFY(QTest::qWaitFor([&] { return model.isFilterActive() && model.rowCount() == 3; }, patience));
        QVERIFY(QTest::qWaitFor([&] { return model.isLoadComplete(); }, patience));
        QCOMPARE(model.filterProgress(), 1000);
    }

    void filterAndSnapshot()
    {
        QTemporaryDir dir;
        LogRowDescriptor rows;
        Trees t(&rows);
        ListModelFromFile model(&rows, &t.markers, &t.filters, writeFile(dir, "big", logLines(5000)), nullptr);
        QVERIFY(loaded(model, 5000));
        applyFilter(t, &rows, LogRowDescriptor::MsgID, "SMTP-999-E");
        // 5000 lines hold the rare id at 7 + 400 * k for k from 0 to 12, which makes 13 rows.
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 13; }, patience));
        QVERIFY(model.isFilterActive());
        for (int r = 0; r < 13; ++r)
            QCOMPARE(model.data(model.index(r, 6), Qt::DisplayRole).toString(), QString("SMTP-999-E"));
        // Row 12 is k = 12, so 12 * 400 + 7 = 4807. That the last row is right shows the matches
        // keep the order of the file.
        QCOMPARE(model.data(model.index(12, 7), Qt::DisplayRole).toString(), QString("line 4807"));

        // Applying with nothing checked shows every line again.
        static_cast<TIMatcherFilterRoot *>(t.filters.child(0))->checkState = Qt::Unchecked;
        t.filters.applyFilter();
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 5000; }, patience));
        // Checking the same root again brings back the same 13 rows, so unchecking didn't lose its
        // condition.
        static_cast<TIMatcherFilterRoot *>(t.filters.child(0))->checkState = Qt::Checked;
        t.filters.applyFilter();
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 13; }, patience));

        // A snapshot of 12 of them.
        model.abortFilter();
        // The snapshot is taken from the rows the model shows, so no update may be pending when it
        // is made.
        QTRY_VERIFY_WITH_TIMEOUT(settled(model), patience);
        // This constructor takes its lines and its row format from another model instead of a
        // file. It is given the same trees, and its 13 rows all match the filter in them.
        ListModelFromFile snapshot(&model, &t.markers, &t.filters, nullptr);
        QCOMPARE(snapshot.descriptor()->viewName(), QString("log"));
        QVERIFY(loaded(snapshot, 13));
        QCOMPARE(snapshot.data(snapshot.index(0, 0), Qt::UserRole).toString(),
                 model.data(model.index(0, 0), Qt::UserRole).toString());
    }

    void snapshotOfTwelve()
    {
        QTemporaryDir dir;
        LogRowDescriptor rows;
        Trees t(&rows);
        QByteArray data = logLines(5000);
        ListModelFromFile model(&rows, &t.markers, &t.filters, writeFile(dir, "big", data), nullptr);
        QVERIFY(loaded(model, 5000));
        // The condition made here is changed before the event loop runs again, so the first count
        // waited for is that of the regular expression.
        applyFilter(t, &rows, LogRowDescriptor::Message, "line 1");
        static_cast<TIMatcherAtom *>(t.filters.child(0)->child(0))->setOperator(RegexColumnMatcher::MatchesRegex);
        static_cast<TIMatcherAtom *>(t.filters.child(0)->child(0))->setPattern("^line (1|2)[0-9]?$");
        t.filters.applyFilter();
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 22 && model.isFilterActive(); }, patience));
        static_cast<TIMatcherAtom *>(t.filters.child(0)->child(0))->setPattern("^line 1[0-9]?$");
        t.filters.applyFilter();
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 11; }, patience));
        static_cast<TIMatcherAtom *>(t.filters.child(0)->child(0))->setPattern("^line (1[0-9]?|2)$");
        t.filters.applyFilter();
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 12; }, patience));
        ListModelFromFile snapshot(&model, &t.markers, &t.filters, nullptr);
        QVERIFY(loaded(snapshot, 12));
        // The reader behind the snapshot holds just these 12 lines, so the snapshot is a copy of
        // the filtered rows and not the 5000 lines with a filter on top.
        QCOMPARE(snapshot.sourceReader()->lineCount(), 12);
        QCOMPARE(snapshot.data(snapshot.index(1, 7), Qt::DisplayRole).toString(), QString("line 2"));
        QCOMPARE(snapshot.data(snapshot.index(11, 7), Qt::DisplayRole).toString(), QString("line 19"));
    }

    void periodicModelKeepsItsCap()
    {
        QString why;
        // The command runs on the simulated appliance; where that can't run, the test is skipped
        // and not failed.
        if (!canRunAppliance(&why))
            QSKIP(qPrintable(why));
        ApplianceSimulator sim;
        SSHConnection connection(nullptr, 5);
        connection.connectToHost(SSHConnectionParameters("fw1", QString(), QString(), false));
        RowDescriptorSplit rows(nullptr, "numbers", "numbers", {{"N", 0, {}}}, QRegExp("\\t"));
        Trees t(&rows);
        ListModelPeriodicCommand model(&rows, &t.markers, &t.filters, "seq 1 5000", QString(), 2000, nullptr);
        // Set up before the first run, so that its end can't be missed.
        QSignalSpy done(&model, &ListModelPeriodicCommand::taskDone);
        model.runTask(&connection);
        QVERIFY(done.wait(patience));
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 2000; }, patience));
        // Of 5000 lines the cap keeps the last 2000, so the first row shown is 5000 - 2000 + 1 =
        // 3001.
        QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QString("3001"));
        applyFilter(t, &rows, 0, "99", RegexColumnMatcher::Contains);
        // Between 3001 and 5000, each thousand has ten numbers ending in 99 and ten with 99 in the
        // middle, one of which is both, such as 3999. That makes 19 each and 38 together.
        QVERIFY(QTest::qWaitFor([&] { return model.isFilterActive() && model.rowCount() == 38; }, patience));
        // Every run replaces the lines of the last one under the active filter, so the count must
        // stay at 38 and not grow by 38 each time.
        for (int run = 0; run < 3; ++run) {
            model.runTask(&connection);
            QVERIFY(done.wait(patience));
            // The count is already 38 before the new lines are shown, so only the settled check
            // makes this look at the rows after the update.
            QTRY_VERIFY_WITH_TIMEOUT(settled(model) && model.rowCount() == 38, patience);
        }
        ListModelPeriodicCommand copy(&model, &rows, &t.markers, &t.filters, nullptr);
        // The copy takes over all 2000 lines of the source, though the model it is made from shows
        // only 38 of them.
        QVERIFY(QTest::qWaitFor([&] { return copy.rowCount() == 2000; }, patience));
        QCOMPARE(copy.relay(), model.relay());
    }

    void tailModel()
    {
        LogRowDescriptor rows;
        Trees t(&rows);
        // The command is never started, as no connection is given to it. The test plays the source
        // itself, by appending to the reader and sending its signal.
        ListModelFromSSH tail(&rows, &t.markers, &t.filters, "true", 10, nullptr);
        QVERIFY(tail.isClearEnabled());
        for (int i = 0; i < 25; ++i)
            tail.reader()->append(QByteArray("Dec 1 00:00:00 fw1 p[1]: A-001-I n" + QByteArray::number(i) + "\n"));
        // One signal covers all 25 lines; the model picks up what the reader holds by then.
        emit tail.reader()->dataAvilable();
        QVERIFY(QTest::qWaitFor([&] { return tail.rowCount() == 10; }, patience));
        // With a cap of 10, lines n0 to n14 have been pushed out and n15 is the oldest left.
        QCOMPARE(tail.data(tail.index(0, 7), Qt::DisplayRole).toString(), QString("n15"));
        tail.clear();
        QTRY_VERIFY_WITH_TIMEOUT(settled(tail) && tail.rowCount() == 0, patience);
    }

    // Each row gives a format, a line and the cells expected from it, one for each column of the
    // format, so a missing or extra column fails as well.
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("syslog") << "syslog" << "Jan 10 12:34:56 fw1 sshd[123]: Accepted password for root"
                                << QStringList{"Jan 10 12:34:56", "fw1", "sshd", "123", "Accepted password for root"};
        // A line without date, host and program isn't lost: its whole text lands in the last
        // column.
        QTest::newRow("syslog bare") << "syslog" << "last message repeated 3 times"
                                     << QStringList{"", "", "", "", "last message repeated 3 times"};
        // The text names the destination first and the source after "from", while the columns have
        // the source first, so the two addresses change places.
        QTest::newRow("udp") << "vain"
                             << "Jan 10 12:34:56 fw1 syslogd: Connection attempt to UDP 10.0.0.1:53 from 192.168.1.2:1234"
                             << QStringList{"Jan 10 12:34:56", "fw1", "syslogd", "UDP", "192.168.1.2", "1234",
                                            "10.0.0.1", "53",
                                            "Connection attempt to UDP 10.0.0.1:53 from 192.168.1.2:1234"};
        QTest::newRow("udp bare") << "vain" << "Connection attempt to UDP 10.0.0.1:53 from 192.168.1.2:1234"
                                  << QStringList{"", "", "", "UDP", "192.168.1.2", "1234", "10.0.0.1", "53",
                                                 "Connection attempt to UDP 10.0.0.1:53 from 192.168.1.2:1234"};
        // Here the text has the source first and puts brackets round the addresses. The cells drop
        // the brackets but the message column keeps the text unchanged.
        QTest::newRow("tcp") << "vain"
                             << "Jan 10 12:34:56 fw1 kernel: TCP: [192.168.1.2]:5555 to [10.0.0.1]:22 tcpflags 0x2; "
                                "tcp_input: Connection attempt to closed port"
                             << QStringList{"Jan 10 12:34:56", "fw1", "kernel", "TCP", "192.168.1.2", "5555",
                                            "10.0.0.1", "22",
                                            "TCP: [192.168.1.2]:5555 to [10.0.0.1]:22 tcpflags 0x2; tcp_input: "
                                            "Connection attempt to closed port"};
        // A line that reports no connection attempt still gets its date, host and program.
        // Protocol and addresses read N/A and the two ports stay empty.
        QTest::newRow("vain other") << "vain" << "Jan 10 12:34:56 fw1 sshd[9]: hello"
                                    << QStringList{"Jan 10 12:34:56", "fw1", "sshd", "N/A", "N/A", "", "N/A", "",
                                                   "hello"};
        const QString ids = "{\"timestamp\": \"2021-10-01T10:00:00\", \"event_type\": \"alert\", \"src_ip\": \"1.2.3.4\", "
                            "\"src_port\": 1000, \"dest_ip\": \"5.6.7.8\", \"dest_port\": 80, \"proto\": \"TCP\", "
                            "\"alert\": {\"signature_id\": 2001, \"rev\": 3, \"signature\": \"ET X\", \"category\": \"Bad\"}}";
        QTest::newRow("ids") << "ids" << ids
                             << QStringList{"2021-10-01T10:00:00", "alert", "1.2.3.4", "1000", "5.6.7.8", "80", "TCP",
                                            "2001", "3", "ET X", "Bad"};
        // Still valid JSON, but the keys come in another order and there is no inner alert object.
        // All 11 cells stay empty: the format goes by the layout of the line.
        QTest::newRow("ids other order")
            << "ids" << "{\"event_type\": \"alert\", \"timestamp\": \"t\", \"src_ip\": \"1.2.3.4\", \"src_port\": 1, "
                        "\"dest_ip\": \"5.6.7.8\", \"dest_port\": 2, \"proto\": \"TCP\", \"signature_id\": 1, \"rev\": "
                        "1, \"signature\": \"s\", \"category\": \"c\"}"
            << QStringList(11, QString());
        // The start time is one cell with a blank inside, so the line can't simply be cut at each
        // blank.
        QStringList monitor{"smtp", "smtp-proxy", "123", "2021/10/01 10:00:00", "0:00:05", "1.2.3.4:1000",
                            "5.6.7.8:25", "1", "2", "3", "4", "5", "6", "7", "8", "9", "N", "alice", "-", "x.txt"};
        // The word after the twentieth cell is dropped.
        QTest::newRow("monitor dated") << "monitor" << monitor.join(' ') + " extra" << monitor;
        monitor[3] = "10:00:00";
        // The start may also be a time without a date, and a run of several blanks separates like
        // a single one.
        QTest::newRow("monitor time") << "monitor" << monitor.join("   ") << monitor;
        // A line with too few words gives 20 empty cells and not three filled ones.
        QTest::newRow("monitor short") << "monitor" << "NAME PROG PID" << QStringList(20, QString());
        // The tab at the end opens a sixth field that is empty.
        QTest::newRow("dhcp empty last")
            << "dhcp" << "10.0.0.5\t2021/10/01 10:00:00\t2021/10/01 22:00:00\tactive\t00:11:22:33:44:55\t"
            << QStringList{"10.0.0.5", "2021/10/01 10:00:00", "2021/10/01 22:00:00", "active", "00:11:22:33:44:55", ""};
        // Two tabs in a row keep the empty field between them, so the later cells don't slide to
        // the left. Fields that the line doesn't reach are empty.
        QTest::newRow("dhcp adjacent tabs") << "dhcp" << "10.0.0.5\t\tend\tactive"
                                            << QStringList{"10.0.0.5", "", "end", "active", "", ""};
        // The three leading blanks count as one separator with an empty cell before it. That
        // shifts c1 to the second column and leaves no room for the final 9.
        QStringList host{"", "c1", "e", "g", "10.0.0.9", "1", "2", "3", "4", "5", "6", "7", "8"};
        QTest::newRow("hostmon leading blanks") << "hostmon" << "   c1 e g 10.0.0.9 1 2 3 4 5 6 7 8 9" << host;
        QTest::newRow("peers") << "peers" << "c1 v1 10 master yes 3/3 5 backup yes 2"
                               << QStringList{"c1", "v1", "10", "master", "yes", "3/3", "5", "backup", "yes", "2"};
    }

    void formats()
    {
        QFETCH(QString, format);
        QFETCH(QString, line);
        // This variable hides the helper of the same name, which is why the calls below are
        // written ::cells.
        QFETCH(QStringList, cells);
        std::unique_ptr<RowDescriptor> rows;
        if (format == "syslog")
            rows = std::make_unique<SyslogRowDescriptor>(nullptr, "syslog", "syslog");
        else if (format == "vain")
            rows = std::make_unique<LogInVainRowDescriptor>(nullptr, "log_in_vain", "log_in_vain");
        else if (format == "ids")
            rows = std::make_unique<RowDescriptorSnort>(nullptr, "ids", "ids");
        else if (format == "monitor")
            rows = std::make_unique<RowDescriptorMonitor>(nullptr, "monitorAppl", "monitor");
        else if (format == "dhcp")
            rows = std::make_unique<RowDescriptorDHCPDList>(nullptr);
        else if (format == "hostmon")
            rows = std::make_unique<RowDescriptorMonitorHostmon>(nullptr);
        else
            rows = std::make_unique<RowDescriptorMonitorDoderoz>(nullptr);
        // The last branch above takes any name not listed, so a new format needs its own branch or
        // it is cut as "peers".
        QCOMPARE(::cells(*rows, line), cells);
        // Copies cut the same way and keep the sort types.
        std::unique_ptr<RowDescriptor> copy(rows->clone(nullptr));
        QCOMPARE(::cells(*copy, line), cells);
        // Starts at -1, which is also a valid column: it stands for the line as a whole, as the
        // columnData call below shows.
        for (int c = -1; c < rows->columnCount(); ++c)
            QCOMPARE(copy->columnSortType(c), rows->columnSortType(c));
        QCOMPARE(copy->viewName(), rows->viewName());
        std::unique_ptr<RowParser> parser(rows->createRowParser());
        parser->setLine(line.toLatin1().constData(), 3);
        int length = 0;
        const char *whole = parser->columnData(-1, &length);
        // Compared by pointer and length, so the test doesn't depend on where a terminating zero
        // stands.
        QCOMPARE(QByteArray(whole, length), line.toLatin1());
        // A column past the end gives an empty string and no null pointer. The length still holds
        // that of the whole line from the call above, so the 0 checked next must have been written
        // by this call.
        QCOMPARE(parser->columnData(rows->columnCount() + 3, &length), "");
        QCOMPARE(length, 0);
    }

    void formatNames()
    {
        RowDescriptorMonitorHostmon host(nullptr);
        RowDescriptorMonitorDoderoz peers(nullptr);
        // The two formats come from the same family of commands, but must not share a view name or
        // a row type.
        QVERIFY(host.viewName() != peers.viewName());
        QVERIFY(host.rowType() != peers.rowType());
        QCOMPARE(host.columnLongName(3), QString("Target IP"));
        RowDescriptorDHCPDList dhcp(nullptr);
        QCOMPARE(dhcp.columnLongName(4), QString("MAC Address"));
        LogInVainRowDescriptor vain(nullptr, "log_in_vain", "log_in_vain");
        QCOMPARE(vain.columnLongName(4), QString("Src IP"));
        QCOMPARE(vain.columnSortType(-1), 1);
        RowDescriptorMonitor monitor(nullptr, "monitorAppl", "monitor");
        QCOMPARE(monitor.columnSortType(4), 3);
        std::unique_ptr<RowDescriptor> copy(monitor.clone(nullptr));
        // The clone has to be of the derived class; a plain base copy would fail this cast.
        QVERIFY(qobject_cast<RowDescriptorMonitor *>(copy.get()));
        // Three columns, but the map names a group for the first one only. The second group
        // matches "b" and yet shows up nowhere, as no column refers to it.
        RowDescriptorREList short_(nullptr, "v", "t", {"A", "B", "C"}, "^(a)(b)?", {1}, {}, {});
        QCOMPARE(cells(short_, "ab"), (QStringList{"a", "", ""}));
        std::unique_ptr<RowDescriptor> shortCopy(short_.clone(nullptr));
        // The map has been filled up to one entry for each of the three columns, and the copy has
        // it that way too.
        QCOMPARE(static_cast<RowDescriptorREList *>(shortCopy.get())->maps().first().size(), 3);
        // The two patterns are the texts that the UDP and TCP rows above are cut from. Without
        // line buffering, fgrep would hold its matches back until a block is full, and a quiet log
        // would seem to show nothing.
        QCOMPARE(BoundedRead::shown(LogInVainRowDescriptor::command),
                 QString("tail -f -n 10 '/var/log/messages' | fgrep --line-buffered -e 'kernel: Connection attempt to UDP ' "
                         "-e 'tcp_input: Connection attempt to closed port'"));
        // The name is quoted twice over. For the shell, the quote in it ends the string, is
        // escaped, and opens a new one; for grep, the dot is escaped as well, so that it matches
        // only a dot.
        QCOMPARE(RowDescriptorMonitor::command("a'b.c"),
                 "uvo monitor " + RowDescriptorMonitor::columnsOption +
                     " 'a'\\''b.c' 2>/dev/null | grep -E '^a'\\''b\\.c +[a-z]+'");
    }
};

// The moc output is included at the end because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestModel)
#include "test_model.moc"
