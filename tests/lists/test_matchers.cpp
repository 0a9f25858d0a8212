// Filter and marker trees: evaluation, naming and colours, change reports, drops,
// storage in the settings and in files, and the set dialog.
#include "tests/kit/appliance_bytes.h"
#include "gui/kit/treeview.h"
#include "gui/kit/columnmatcher.h"
#include "gui/lists/logrows.h"
#include "gui/lists/matcherroots.h"
#include "gui/lists/storemultiplefilters.h"
#include "runtime/qt/codec.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/menus.h"
#include "tests/kit/small_disk.h"

#include <QHashSeed>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cells the tests expect from it: Fw "fw1", Proxy "smtp-proxy", PID "61070" (just the first of
// the dotted numbers) and MsgID "SMTP-710-I".
const char *const sampleLine = "Dec 14 02:18:33 fw1 smtp-proxy[61070.2037.1]: SMTP-710-I msg";

// The two containers, one for filters and one for markers, in a model with its view. The roots and
// the model are given the address of rows, so rows is declared first and destroyed last; the view
// is destroyed before the model it shows.
struct Tree
{
    Tree() : model(&rows, nullptr)
    {
        model.setHeaders({"", "", ""});
        filters = new TIMatcherFilterRoot(&rows, true);
        markers = new TIMatcherMarkerRoot(&rows, true, QColor());
        model.appendItem(filters);
        model.appendItem(markers);
        model.setView(&view);
        view.setModel(&model);
    }
    TIMatcherFilterRoot *addFilter()
    {
        // The new filter goes to the end of the container, so the last child is the one to return.
        // Its name comes from the static counter that init() resets.
        filters->appendFilterRoot();
        return static_cast<TIMatcherFilterRoot *>(filters->child(filters->childCount() - 1));
    }
    LogRowDescriptor rows;
    TreeModelFilterMarker model;
    TreeView view;
    TIMatcherFilterRoot *filters;
    TIMatcherMarkerRoot *markers;
};

// The caller owns the result until it passes it to insertChild. The check state is written
// straight into the field, not through the model.
TIMatcherAtom *atom(RowDescriptor *rows, int column, const QString &pattern, bool checked = true)
{
    auto *a = new TIMatcherAtom(rows, column, pattern);
    a->checkState = checked ? Qt::Checked : Qt::Unchecked;
    return a;
}

// The drag data of a table cell: an "Is" condition on its column.
QMimeData *cellData(RowDescriptor *rows, int column, const QString &text)
{
    // The cell is only a source for the data and ends with this function; the caller owns the
    // returned object.
    TIMatcherAtom cell(rows, column, text);
    return cell.mimeData();
}

// Returned by value although QSettings cannot be copied: the object is built directly in the
// caller's place. QSettings objects for the same names share their contents within a process, so a
// test sees what the code under test has just written through its own object.
QSettings store()
{
    return QSettings("zev", "gui");
}

}  // namespace

class TestMatchers : public QObject
{
    Q_OBJECT

private slots:
    // QDom keeps attributes in a hash, so their order in the written text depends on the hash
    // seed. Without a fixed seed the byte comparison in registryAndGoldenText() could change from
    // run to run.
    void initTestCase() { QHashSeed::setDeterministicGlobalSeed(); }
    // Runs before every test function and every data row. With the store empty and the counters at
    // zero, a test can count on the first filter being named "1" and the first stored definition
    // getting the key 0.
    void init()
    {
        store().clear();
        TIMatcherFilterRoot::nameCounter = 0;
        TIMatcherMarkerRoot::nameCounter = 0;
    }

    void evaluation_data()
    {
        // Children: kind of node, then for each child whether it is checked and whether it matches.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<bool>>("checked");
        QTest::addColumn<QList<bool>>("matching");
        QTest::addColumn<bool>("result");
        using L = QList<bool>;
        // The second child fails but is unchecked, so it takes no part and the first decides
        // alone.
        QTest::newRow("and: unchecked failing child passed over") << 0 << L{true, false} << L{true, false} << true;
        QTest::newRow("and: checked failing child") << 0 << L{true, true} << L{true, false} << false;
        // Nothing checked means no match, even where every child would match: an And over no
        // conditions is false here, not true as in logic.
        QTest::newRow("and: only unchecked children") << 0 << L{false, false} << L{true, true} << false;
        QTest::newRow("or: one matches") << 1 << L{true, true} << L{false, true} << true;
        QTest::newRow("or: all unchecked") << 1 << L{false, false} << L{true, true} << false;
        QTest::newRow("or: none matches") << 1 << L{true, true} << L{false, false} << false;
        // An unchecked child is not negated either. The result is false because nothing is
        // checked, not because the child matches; the next row shows a checked failing child
        // turned into true.
        QTest::newRow("not: unchecked child") << 2 << L{false} << L{true} << false;
        QTest::newRow("not: checked child fails") << 2 << L{true} << L{false} << true;
        QTest::newRow("not: checked child matches") << 2 << L{true} << L{true} << false;
        // Kind -1 stands for a filter root in place of a conjunction. These two rows expect what
        // And gives in the same situations.
        QTest::newRow("root: unchecked failing child") << -1 << L{true, false} << L{true, false} << true;
        QTest::newRow("root: no checked child") << -1 << L{false} << L{true} << false;
    }

    void evaluation()
    {
        QFETCH(int, kind);
        QFETCH(QList<bool>, checked);
        QFETCH(QList<bool>, matching);
        QFETCH(bool, result);
        LogRowDescriptor rows;
        LogRowParser parser;
        parser.setLine(sampleLine, 0);
        std::unique_ptr<TIMatcherBase> node;
        if (kind < 0)
            node = std::make_unique<TIMatcherFilterRoot>(&rows, false);
        else
            node = std::make_unique<TIMatcherConjunction>(&rows, kind);
        // The children are real conditions on the parsed sample line: one meant to match asks for
        // the line's own message ID, the other for "other", which is not that ID.
        for (int i = 0; i < checked.size(); ++i)
            node->insertChild(atom(&rows, LogRowDescriptor::MsgID, matching.at(i) ? "SMTP-710-I" : "other",
                                   checked.at(i)),
                              -1, false);
        QCOMPARE(node->matches(&parser), result);
    }

    void atomOperatorsAndCells()
    {
        LogRowDescriptor rows;
        LogRowParser parser;
        parser.setLine(sampleLine, 0);
        // Without a pattern the atom starts as "Contains" and shows the word "pattern" as a
        // placeholder. With one, as for PID below, it starts as "Is", whose number is 0.
        TIMatcherAtom contains(&rows, LogRowDescriptor::Proxy, QString());
        QCOMPARE(contains.data(0, Qt::DisplayRole).toString(), QString("Proxy"));
        QCOMPARE(contains.data(1, Qt::DisplayRole).toString(), QString("Contains"));
        QCOMPARE(contains.data(2, Qt::DisplayRole).toString(), QString("pattern"));
        contains.setPattern("proxy");
        QVERIFY(contains.matches(&parser));
        contains.setOperator(RegexColumnMatcher::MatchesRegex);
        // Anchored at both ends, so it also proves that the cell holds the bare proxy name without
        // the bracketed numbers after it.
        contains.setPattern("^smtp-[a-z]+$");
        QVERIFY(contains.matches(&parser));
        TIMatcherAtom is(&rows, LogRowDescriptor::PID, "61070");
        QCOMPARE(is.op(), 0);
        QVERIFY(is.matches(&parser));
        // The constructor accepts a column number it cannot use, here 9, and the atom then reports
        // itself invalid, so code that builds one from outside data has to ask isValid().
        TIMatcherAtom bad(&rows, 9, "x");
        QVERIFY(!bad.isValid());
    }

    // A cell holding a zero byte is matched whole, by every operator; the pattern too.
    void everyOperatorSeesPastAZeroByte_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("result");
        // The zero is added as a QChar because a string literal converted to QString would end at
        // it.
        const QString whole = QString("power") + QChar(0) + "lost here";
        QTest::newRow("is") << int(RegexColumnMatcher::Is) << whole << true;
        // This row is true only if the comparison goes past the zero: a cell cut off there would
        // equal "power" and IsNot would give false.
        QTest::newRow("is not the part before") << int(RegexColumnMatcher::IsNot) << "power" << true;
        QTest::newRow("contains") << int(RegexColumnMatcher::Contains) << "lost" << true;
        QTest::newRow("does not contain") << int(RegexColumnMatcher::DoesNotContain) << "lost" << false;
        QTest::newRow("matches regex") << int(RegexColumnMatcher::MatchesRegex) << "lo+st h" << true;
        QTest::newRow("does not match regex") << int(RegexColumnMatcher::DoesNotMatchRegex) << "here$" << false;
        // Here the pattern holds the zero byte too and goes one letter beyond it, so a pattern cut
        // short would not be noticed by this row alone; the "is" row needs the whole of it.
        QTest::newRow("starts with") << int(RegexColumnMatcher::StartsWith) << QString("power") + QChar(0) + "l" << true;
        QTest::newRow("ends with") << int(RegexColumnMatcher::EndsWith) << "here" << true;
    }

    void everyOperatorSeesPastAZeroByte()
    {
        QFETCH(int, op);
        QFETCH(QString, pattern);
        QFETCH(bool, result);
        LogRowDescriptor rows;
        LogRowParser parser;
        // Put together in three steps, since a QByteArray made from a C string stops at the first
        // zero. Appending a single char keeps it, and setLine gets the length with the array.
        QByteArray line = "Dec 14 02:18:33 fw1 smtp-proxy[1.9]: SMTP-710-I power";
        line += '\0';
        line += "lost here";
        parser.setLine(line, 0);
        TIMatcherAtom condition(&rows, LogRowDescriptor::Message, pattern);
        condition.setOperator(op);
        QCOMPARE(condition.matches(&parser), result);
    }

    void namesAndColours()
    {
        Tree t;
        QCOMPARE(t.addFilter()->name, QString("1"));
        QCOMPARE(t.addFilter()->name, QString("2"));
        // Cloning the container with its two filters uses up the numbers 3 and 4, and they are not
        // given back, so the next filter is "5".
        std::unique_ptr<TreeItemBase> taken(t.filters->clone());
        QCOMPARE(t.addFilter()->name, QString("5"));

        QStringList colours;
        // Thirteen markers go one past the end of the run of colours: index 12 is yellow again,
        // like index 0.
        for (int i = 0; i < 13; ++i) {
            t.markers->appendMarkerRoot();
            auto *m = static_cast<TIMatcherMarkerRoot *>(t.markers->child(i));
            colours << TIMatcherMarkerRoot::intToColor(m->color).name();
        }
        QCOMPARE(static_cast<TIMatcherMarkerRoot *>(t.markers->child(0))->name, QString("1"));
        QCOMPARE(colours.first(), QColor("yellow").name());
        QCOMPARE(colours.at(2), QColor("dodgerblue").name());
        QCOMPARE(colours.at(12), QColor("yellow").name());

        auto *m = static_cast<TIMatcherMarkerRoot *>(t.markers->child(0));
        // The text colour is worked out from the marker's colour at each request. Writing the
        // field alone is enough to turn the text white for 0x404040 and black for 0x0000ff.
        m->color = 0x404040;
        QCOMPARE(m->data(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        m->color = 0x0000ff;
        QCOMPARE(m->data(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QCOMPARE(m->data(1, Qt::DisplayRole).toString(), QString("Mark all columns"));
    }

    void changeReports()
    {
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        t.markers->appendMarkerRoot();
        auto *m = static_cast<TIMatcherMarkerRoot *>(t.markers->child(0));
        // The marker appended above has already changed the container. Clearing the flag, and
        // attaching the spies only afterwards, makes the counts below start from the edits under
        // test.
        t.markers->setDirty(false);
        QSignalSpy markerSpy(t.markers, &TIMatcherRootBase::dirtied);
        QSignalSpy filterSpy(t.filters, &TIMatcherRootBase::dirtied);
        m->changeColor(0xff0000);
        m->insertChild(atom(&t.rows, 0, "x"), -1, true);
        // Recolouring the marker and giving it a condition make one report together, while the two
        // edits of the filter below make two.
        QCOMPARE(markerSpy.count(), 1);
        f->insertChild(atom(&t.rows, 0, "x"), -1, true);
        static_cast<TIMatcherAtom *>(f->child(0))->setOperator(3);
        QCOMPARE(filterSpy.count(), 2);
        // Editing a filter does not put it to work; only applyFilter() makes the container active,
        // and it also clears the dirty flag that the checks below start from.
        QVERIFY(!t.filters->isActive());
        t.filters->applyFilter();
        QVERIFY(t.filters->isActive());
        // Renaming is no change; unchecking a condition is.
        f->name = "renamed";
        QVERIFY(!t.filters->isDirty());
        // Goes through the model, as a click on the check box does. The report is the third: two
        // from the edits above and this one.
        t.model.setData(t.model.indexForItem(f->child(0), 0), Qt::Unchecked, Qt::CheckStateRole);
        QVERIFY(t.filters->isDirty());
        QCOMPARE(filterSpy.count(), 3);
    }

    void cellDroppedWithOr()
    {
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        f->insertChild(atom(&t.rows, LogRowDescriptor::Fw, "fw1"), -1, true);
        // Answers the drop menu in place of the user. The entry is found by its text and its data
        // is returned; -1 means that no such entry was offered, so a changed label makes the test
        // fail.
        TIMatcherAtom::chooseDropEntry = [](QMenu *menu) {
            for (QAction *a : menu->actions())
                if (a->text() == "...or with this node")
                    return a->data().toInt();
            return -1;
        };
        std::unique_ptr<QMimeData> cell(cellData(&t.rows, LogRowDescriptor::MsgID, "SMTP-710-I"));
        // Row -1 with the atom's index as parent is how Qt says that the drop landed on the item
        // itself, not between rows.
        QVERIFY(t.model.dropMimeData(cell.get(), Qt::CopyAction, -1, 0, t.model.indexForItem(f->child(0), 0)));
        // The junction has taken the atom's place at child 0. The old condition moves into it as
        // the first child and the dropped cell becomes the second.
        auto *junction = qobject_cast<TIMatcherConjunction *>(f->child(0));
        QVERIFY(junction);
        QCOMPARE(junction->kind, int(TIMatcherConjunction::Or));
        QCOMPARE(junction->childCount(), 2);
        auto *first = qobject_cast<TIMatcherAtom *>(junction->child(0));
        auto *second = qobject_cast<TIMatcherAtom *>(junction->child(1));
        QCOMPARE(first->pattern(), QString("fw1"));
        QCOMPARE(second->column(), int(LogRowDescriptor::MsgID));
        QCOMPARE(second->data(1, Qt::DisplayRole).toString(), QString("Is"));
        QCOMPARE(second->pattern(), QString("SMTP-710-I"));

        // A cell on "Markers" gives a marker of that column.
        QVERIFY(t.model.dropMimeData(cell.get(), Qt::CopyAction, -1, 0, t.model.indexForItem(t.markers, 0)));
        // The same drag data is used for a second drop, this time on the marker container, which
        // builds a whole marker from the single cell.
        auto *m = static_cast<TIMatcherMarkerRoot *>(t.markers->child(0));
        QCOMPARE(m->data(1, Qt::DisplayRole).toString(), QString("Mark column 'MsgID'"));
    }

    // Every byte value comes back from the settings store, from a file and from a drop,
    // control bytes included (XML itself holds none of them); a table cell holds no zero byte.
    void everyPatternByteComesBack()
    {
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        QStringList lost;
        for (int b = 0; b < 256; ++b) {
            // The byte stands between two letters, so both a cut at it and a trimmed end show up:
            // 0x09 gives "a", a tab, "z", and losing the tab leaves "az".
            const QByteArray bytes = QByteArray("a") + char(b) + "z";
            // The length is passed explicitly; without it the text for byte 0 would end after "a".
            const QString text = from8bit(bytes.constData(), int(bytes.size()));
            // This atom is never inserted into a tree, so the test has to delete it itself.
            std::unique_ptr<TIMatcherAtom> original(atom(&t.rows, LogRowDescriptor::MsgID, text));
            QDomDocument doc("FilterMatcher");
            doc.appendChild(original->toDomElement(doc));
            auto back = [&](const QDomDocument &read) {
                std::unique_ptr<TIMatcherBase> node(f->fromDomElement(read.documentElement(), f));
                auto *a = qobject_cast<TIMatcherAtom *>(node.get());
                return a ? applianceBytes(a->pattern()) : QByteArray("<none>");
            };
            QSettings settings = store();
            settings.setValue("roundtrip", doc.toString(1));
            QDomDocument stored;
            stored.setContent(settings.value("roundtrip").toString());
            QDomDocument filed;
            // The byte form is the one used for drag data too, as refusedMoveKeepsTheSource()
            // shows; the settings store above holds the document as a string.
            TIMatcherBase::parseBytes(TIMatcherBase::documentBytes(doc), &filed);
            // Each accepted drop adds a condition at the end of f, so the new one sits at this
            // index. A count that did not grow by one means that the drop was refused.
            const int before = f->childCount();
            if (b != 0) {  // a table cell is a C string
                std::unique_ptr<QMimeData> cell(cellData(&t.rows, LogRowDescriptor::MsgID, text));
                ModalAnswerer answerer;
                t.model.dropMimeData(cell.get(), Qt::CopyAction, -1, 0, t.model.indexForItem(f, 0));
            }
            const QByteArray dropped = b == 0 ? QByteArray()
                                       : f->childCount() == before + 1
                                           ? applianceBytes(static_cast<TIMatcherAtom *>(f->child(before))->pattern())
                                           : QByteArray("<none>");
            const QByteArray &kept = bytes;
            if (applianceBytes(original->pattern()) != kept || back(stored) != kept || back(filed) != kept ||
                (b != 0 && dropped != kept))
                lost << QString::number(b, 16);
        }
        // The bytes that failed are collected in hex, so one run names them all: bytes 13 and 27
        // would give "d 1b".
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(' ')));
    }

    void refusedMoveKeepsTheSource()
    {
        Tree t;
        TIMatcherFilterRoot *source = t.addFilter();
        source->insertChild(atom(&t.rows, 0, "kept"), -1, true);
        TIMatcherFilterRoot *target = t.addFilter();
        QDomDocument doc("FilterMatcher");
        // An atom definition made by hand with column 77, which the log rows do not have. It is
        // well-formed XML, so the refusal has to come from reading the definition and not from
        // parsing the text.
        QDomElement e = doc.createElement("atom");
        e.setAttribute("columnNum", 77);
        doc.appendChild(e);
        QMimeData data;
        data.setData(rowMimeType("log"), TIMatcherBase::documentBytes(doc));
        ModalAnswerer answerer;
        // Tried once on a filter and once on the container, since one would take a condition and
        // the other would have to make a new filter for it. Each refusal returns false and shows
        // one box.
        QVERIFY(!t.model.dropMimeData(&data, Qt::MoveAction, -1, 0, t.model.indexForItem(target, 0)));
        QVERIFY(!t.model.dropMimeData(&data, Qt::MoveAction, -1, 0, t.model.indexForItem(t.filters, 0)));
        QCOMPARE(answerer.texts, (QStringList{"The filter/marker definition is corrupted.",
                                              "The filter/marker definition is corrupted."}));
        QCOMPARE(target->childCount(), 0);
        QCOMPARE(t.filters->childCount(), 2);
        // The counts show that a refused move neither leaves half a filter behind nor takes the
        // condition out of the source.
        QCOMPARE(source->childCount(), 1);
    }

    void registryAndGoldenText()
    {
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        // An And inside the filter with two conditions. The second pattern holds <, & and quotes,
        // so the stored text and the golden file cover their escaping.
        auto *both = new TIMatcherConjunction(&t.rows, TIMatcherConjunction::And);
        f->insertChild(both, -1, true);
        both->insertChild(atom(&t.rows, 5, "SMTP-710-I"), -1, true);
        both->insertChild(atom(&t.rows, 1, "a<b&\"c\""), -1, true);
        {
            ModalAnswerer answerer;
            answerer.inputText = "errors";
            // Emits the signal by name, which runs the connected code even when the action is
            // disabled; trigger() would then do nothing.
            QMetaObject::invokeMethod(f->saveToRegistryAct, "triggered");
            QCOMPARE(answerer.inputLabels, QStringList{"Enter the name for the filter/marker:"});
        }
        // The name typed in goes to the stored copy only; the filter in the tree keeps its own.
        QCOMPARE(f->name, QString("1"));
        QSettings s = store();
        // Definitions are stored under running numbers, and nextName holds the next one to use: 1
        // after the first was stored under 0.
        QCOMPARE(s.value("filtermarkers/log/nextName").toInt(), 1);
        const QString text = s.value("filtermarkers/log/0").toString();
        QVERIFY(text.contains("name=\"errors\""));

        QFile golden(QStringLiteral(VELKOR_LISTS_FIXTURES "/filter-errors.xml"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QDomDocument doc("FilterMatcher");
        // The filter is still named "1" in the tree, so the name of the golden file is set on the
        // element before the two are compared byte by byte.
        QDomElement e = f->toDomElement(doc);
        e.setAttribute("name", "errors");
        doc.appendChild(e);
        QCOMPARE(TIMatcherBase::documentBytes(doc), golden.readAll());

        // The stored definition loads into the markers as a marker.
        QMenu *load = t.markers->createLoadMenu();
        QCOMPARE(load->actions().first()->text(), QString("errors (filter)"));
        load->actions().first()->trigger();
        QCOMPARE(t.markers->childCount(), 1);
        auto *m = static_cast<TIMatcherMarkerRoot *>(t.markers->child(0));
        QCOMPARE(m->name, QString("errors"));
        // -1 stands for all columns, as a filter definition names no column to mark. The And
        // arrives as one child with both its conditions.
        QCOMPARE(m->markedColumn, -1);
        QCOMPARE(m->child(0)->childCount(), 2);
        delete load;
    }

    // A saved name and a recent file are the user's words: the menus that offer them show
    // each "&" as typed, with no mnemonic.
    void savedNamesAndRecentFilesShowAsTyped_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("shows");
        QTest::newRow("load") << "load" << "a && b (filter)";
        QTest::newRow("delete") << "delete" << "a && b (filter)";
        QTest::newRow("automatically loaded") << "auto" << "a && b (filter)";
        // This row names only the end of the text: the menu shows the full path, which is not
        // known before the test makes its directory.
        QTest::newRow("recent file") << "recent" << "R&D.xml";
    }

    void savedNamesAndRecentFilesShowAsTyped()
    {
        QFETCH(QString, menu);
        QFETCH(QString, shows);
        QTemporaryDir dir;
        const QString path = dir.filePath("R&D.xml");
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        f->insertChild(atom(&t.rows, 5, "SMTP-710-I"), -1, true);
        {
            ModalAnswerer answerer;
            answerer.inputText = "a && b";
            QMetaObject::invokeMethod(f->saveToRegistryAct, "triggered");
        }
        const auto asked = TIMatcherBase::askFileName;
        TIMatcherBase::askFileName = [&](QWidget *, const QString &, bool) { return path; };
        {
            ModalAnswerer answerer;
            QMetaObject::invokeMethod(f->saveToFileAct, "triggered");
        }
        TIMatcherBase::askFileName = asked;
        // The recent files are a submenu of the load menu, so "load" and "recent" both use that
        // one.
        std::unique_ptr<QMenu> shown(menu == "delete" ? t.filters->createDeleteMenu()
                                     : menu == "auto" ? t.markers->createAutoLoadMenu()
                                                      : t.filters->createLoadMenu());
        QList<QAction *> entries = shown->actions();
        if (menu == "recent") {
            // The submenu is expected last. For an empty menu value(-1) gives a null pointer, so
            // the check below fails cleanly instead of reading past the list.
            QAction *recent = entries.value(entries.size() - 1);
            QVERIFY(recent && recent->menu());
            QCOMPARE(recent->menu()->title(), QString("Recent Files"));
            entries = recent->menu()->actions();
            QVERIFY(path.endsWith(shows));
            shows = path;
        }
        QVERIFY(!entries.isEmpty());
        QCOMPARE(shownText(entries.first()->text()), shows);
        // A lone "&" in an action's text marks a shortcut letter: an unescaped "R&D.xml" would
        // give Alt+D.
        QVERIFY(QKeySequence::mnemonic(entries.first()->text()).isEmpty());
    }

    void filesRoundTrip()
    {
        QTemporaryDir dir;
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        f->name = QString::fromUtf8("Žluťoučký");
        f->insertChild(atom(&t.rows, 6, QString::fromUtf8("kůň úpěl")), -1, true);
        const QString path = dir.filePath("f.xml");
        TIMatcherBase::askFileName = [&](QWidget *, const QString &, bool) { return path; };
        // The second pass writes over the file of the first. Both must report success, and the
        // path must still be listed once among the recent files.
        for (int i = 0; i < 2; ++i) {
            ModalAnswerer answerer;
            QMetaObject::invokeMethod(f->saveToFileAct, "triggered");
            QCOMPARE(answerer.texts, QStringList{"Filter/Marker has been successfully written to the file " + path + "."});
        }
        QCOMPARE(store().value("filtermarkers/logRecentFiles").toStringList(), QStringList{path});
        {
            ModalAnswerer answerer;
            t.filters->doDeserialize(path);
            QVERIFY(answerer.texts.isEmpty());
        }
        // Child 0 is the filter that was saved, so the loaded copy is child 1. Loading does not
        // list the path a second time either.
        auto *back = static_cast<TIMatcherFilterRoot *>(t.filters->child(1));
        QCOMPARE(back->name, QString::fromUtf8("Žluťoučký"));
        QCOMPARE(static_cast<TIMatcherAtom *>(back->child(0))->pattern(), QString::fromUtf8("kůň úpěl"));
        QCOMPARE(store().value("filtermarkers/logRecentFiles").toStringList(), QStringList{path});

        // An 8-bit file without a declaration still reads.
        const QString old = dir.filePath("old.xml");
        QFile legacy(old);
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        // The bytes a9, bb and e8 are not valid UTF-8 where they stand, and no declaration names
        // an encoding, so the reader has to fall back to the 8-bit one, in which the name reads
        // "Šluť".
        legacy.write("<!DOCTYPE FilterMatcher>\n<filter type=\"log\" name=\"\xa9lu\xbb\">\n <atom columnNum=\"1\" "
                     "opNum=\"0\" val=\"\xe8\"/>\n</filter>\n");
        legacy.close();
        t.filters->doDeserialize(old);
        QCOMPARE(static_cast<TIMatcherFilterRoot *>(t.filters->child(2))->name, QString::fromUtf8("Šluť"));

        // Another row type asks; No loads nothing.
        QFile other(dir.filePath("other.xml"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<!DOCTYPE FilterMatcher>\n<filter type=\"ps\" name=\"x\"/>\n");
        other.close();
        {
            ModalAnswerer answerer(QMessageBox::No);
            t.filters->doDeserialize(other.fileName());
            QCOMPARE(answerer.texts.size(), 1);
            QVERIFY(answerer.texts.first().startsWith("Filter/Markser descriptor stored in file"));
        }
        // The saved filter and the two loaded ones; the refused "ps" file added nothing.
        QCOMPARE(t.filters->childCount(), 3);
    }

    void failedWritesAreReported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // /proc takes no new files even from root, so the open fails whichever user runs the
        // tests.
        QTest::newRow("read-only directory") << "/proc/velkor-filter.xml"
                                             << "Failed to open the given file (/proc/velkor-filter.xml) for writing.";
        // A device is never replaced by a file.
        QTest::newRow("full device") << "/dev/full" << "File '/dev/full' is a device, not a regular file";
    }

    void failedWritesAreReported()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        TIMatcherBase::askFileName = [&](QWidget *, const QString &, bool) { return path; };
        ModalAnswerer answerer;
        QMetaObject::invokeMethod(f->saveToFileAct, "triggered");
        QCOMPARE(answerer.texts.size(), 1);
        // Only the start is compared, so the text may go on after it.
        QVERIFY2(answerer.texts.first().startsWith(message), qPrintable(answerer.texts.first()));
        // A path enters the recent files only once something was written there.
        QVERIFY(store().value("filtermarkers/logRecentFiles").toStringList().isEmpty());
    }

    // A full disk: the box names the reason, the old file keeps its bytes, nothing is left
    // beside it. A large filter fails at a write; a small one onto a disk already full
    // where its bytes reach the disk.
    void aSaveOnAFullDiskKeepsTheFile_data()
    {
        QTest::addColumn<int>("atoms");
        QTest::addColumn<bool>("filled");
        QTest::newRow("large") << 2000 << false;
        QTest::newRow("small onto a full disk") << 1 << true;
    }

    void aSaveOnAFullDiskKeepsTheFile()
    {
        QFETCH(int, atoms);
        QFETCH(bool, filled);
        QTemporaryDir dir;
        SmallDisk disk(dir.path());
        // Mounting may not be allowed where the tests run; the test is then skipped, since an
        // ordinary directory would have room.
        if (!disk.mounted)
            QSKIP("no private mount namespace here");
        // The old file has to be written before fill(), which leaves no room for it.
        const QString target = disk.keep("kept.xml", "old\n");
        QVERIFY(!target.isEmpty());
        if (filled)
            disk.fill();
        Tree t;
        TIMatcherFilterRoot *f = t.addFilter();
        for (int i = 0; i < atoms; ++i)
            f->insertChild(atom(&t.rows, LogRowDescriptor::MsgID, QString("SMTP-%1-E").arg(i)), -1, false);
        TIMatcherBase::askFileName = [&](QWidget *, const QString &, bool) { return target; };
        ModalAnswerer answerer;
        QMetaObject::invokeMethod(f->saveToFileAct, "triggered");
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray bytes = kept.readAll();
        const QStringList left = disk.files();
        // The reason is taken from strerror, so the comparison holds in any locale.
        QCOMPARE(answerer.texts, QStringList{"Failed to write the given file (" + target + "): " +
                                             QString::fromLocal8Bit(strerror(ENOSPC))});
        QCOMPARE(bytes, QByteArray("old\n"));
        // "filler" is what fill() leaves. Any further name would be a partly written file left
        // behind by the failed save.
        QCOMPARE(left, filled ? (QStringList{"filler", "kept.xml"}) : QStringList{"kept.xml"});
    }

    // Load filter/marker > From File... on a FIFO or a device: refused without an open that
    // waits (a FIFO with no writer would hold the whole process).
    void loadingFromAFifoOrADeviceIsRefused_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("device") << false;
    }

    void loadingFromAFifoOrADeviceIsRefused()
    {
        QFETCH(bool, fifo);
        QTemporaryDir dir;
        // Reading /dev/zero never reaches an end, so a load that did not refuse it could not
        // finish.
        QString path = "/dev/zero";
        if (fifo) {
            path = dir.filePath("pipe");
            // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the
            // test here and not fail it.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        Tree t;
        TIMatcherBase::askFileName = [&](QWidget *, const QString &, bool) { return path; };
        std::unique_ptr<QMenu> menu(t.filters->createLoadMenu());
        QAction *fromFile = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == "From File...")
                fromFile = a;
        QVERIFY(fromFile);
        ModalAnswerer answerer;
        // The box must appear during this call; the answerer above closes it, and its text is
        // compared next.
        fromFile->trigger();
        QCOMPARE(answerer.texts, QStringList{"File '" + path + "' is " + (fifo ? "a FIFO" : "a device") +
                                             ", not a regular file: it cannot be opened."});
        QCOMPARE(t.filters->childCount(), 0);
    }

    void setDialog()
    {
        Tree t;
        t.addFilter();
        t.addFilter();
        StoreMultipleFilters dialog(nullptr, t.filters);
        QCOMPARE(dialog.treeWidget->topLevelItemCount(), 2);
        QCOMPARE(dialog.treeWidget->topLevelItem(1)->text(0), QString("Filter '2'"));
        // The dialog lists the container's filters checked or not as it likes; clearing both makes
        // "nothing chosen" certain.
        for (int i = 0; i < 2; ++i)
            dialog.treeWidget->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        dialog.show();
        {
            ModalAnswerer answerer;
            dialog.ok();
            QCOMPARE(answerer.texts, QStringList{"Nothing to be stored."});
        }
        // After a refusal the dialog stays open, so the choice can be corrected; the same holds
        // for the blank name below.
        QVERIFY(dialog.isVisible());
        dialog.treeWidget->topLevelItem(1)->setCheckState(0, Qt::Checked);
        {
            ModalAnswerer answerer;
            // Blanks alone count as no name, because the name is trimmed before it is used.
            answerer.inputText = "   ";
            dialog.ok();
            QCOMPARE(answerer.texts, QStringList{"Failed to store the markers/filters to the registry: no name given."});
        }
        QVERIFY(dialog.isVisible());
        // Each accepted ok() closes the dialog, so it is shown again for the second name. " first
        // " is stored as "first", and the two sets take the keys 0 and 1.
        for (const char *name : {" first ", "second"}) {
            ModalAnswerer answerer;
            answerer.inputText = name;
            dialog.show();
            dialog.ok();
            QVERIFY(answerer.texts.isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QSettings s = store();
        QCOMPARE(s.value("filtermarkers/log/nextName").toInt(), 2);
        QVERIFY(s.value("filtermarkers/log/0").toString().contains("name=\"first\""));
        QVERIFY(s.value("filtermarkers/log/1").toString().contains("name=\"second\""));
        // A one-member set is listed like a single definition.
        std::unique_ptr<QMenu> menu(t.filters->createDeleteMenu());
        QCOMPARE(menu->actions().first()->text(), QString("first (filter)"));

        // Loaded back, the set appends its member.
        s.sync();
        std::unique_ptr<QMenu> load(t.filters->createLoadMenu());
        load->actions().first()->trigger();
        QCOMPARE(t.filters->childCount(), 3);
        // The loaded filter is called "2", its own name, and not "first", the name of the set.
        // This differs from saving a single filter, where the typed name replaces the filter's
        // own.
        QCOMPARE(static_cast<TIMatcherFilterRoot *>(t.filters->child(2))->name, QString("2"));
    }

    void emptyContainerRefusesToStore()
    {
        Tree t;
        ModalAnswerer answerer;
        // With nothing to choose from, the call ends with a box.
        t.markers->storeMultiple();
        QCOMPARE(answerer.texts, QStringList{"Create some filters/markers first."});
    }
};

// With Qt Widgets in the build this macro makes a QApplication, which the view, the menus and the
// dialog need. The moc file is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestMatchers)
#include "test_matchers.moc"
