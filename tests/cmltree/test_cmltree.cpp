// The configuration tree items of a configuration the editor loaded: texts, icons,
// fonts and node lengths, and the comment runs.
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "tests/editor/editor_fixture.h"

#include <QFile>
#include <QFont>
#include <QIcon>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString fixture(const QString &name)
{
    return qEnvironmentVariable("VELKOR_CMLTREE_FIXTURES") + QLatin1Char('/') + name;
}

// Writes one line for each item, parents before their children, indented by two spaces a level:
// text, icon file, font and node length, separated by " | ". The golden file has this very form,
// so a change here means writing it anew.
void dump(TIGCMLCfg *item, int depth, QStringList &lines)
{
    const QString icon = item->iconName();
    QString font = QStringLiteral("-");
    // An item without a font of its own is shown as "-". One that has a font counts as bold
    // whenever it is not italic.
    const QVariant f = item->data(0, Qt::FontRole);
    if (f.isValid())
        font = f.value<QFont>().italic() ? QStringLiteral("italic") : QStringLiteral("bold");
    const QVariant decoration = item->data(0, Qt::DecorationRole);
    // Every icon an item names is a resource that loads.
    if (!icon.isEmpty() && decoration.value<QIcon>().pixmap(16, 16).isNull())
        lines << QStringLiteral("MISSING ICON ") + icon;
    // Only the part after the last slash is kept, so ":/res/comment_section.svg" appears as
    // "comment_section.svg".
    lines << QString(depth * 2, QLatin1Char(' ')) + item->data(0, Qt::DisplayRole).toString() + QStringLiteral(" | ")
                 + icon.section(QLatin1Char('/'), -1) + QStringLiteral(" | ") + font + QStringLiteral(" | ")
                 + QString::number(item->nodeLength);
    for (int row = 0; row < item->childCount(); ++row)
        dump(qobject_cast<TIGCMLCfg *>(item->child(row)), depth + 1, lines);
}

// Compares the whole text, starting with the item itself, and returns the first match depth first,
// or null.
TIGCMLCfg *find(TIGCMLCfg *item, const QString &text)
{
    if (item->data(0, Qt::DisplayRole).toString() == text)
        return item;
    for (int row = 0; row < item->childCount(); ++row)
        if (TIGCMLCfg *found = find(qobject_cast<TIGCMLCfg *>(item->child(row)), text))
            return found;
    return nullptr;
}

}  // namespace

class TestCmlTree : public QObject
{
    Q_OBJECT

private slots:
    void dumpEqualsGolden();
    void commentRuns();
    void commentToolTipStopsAfter25Lines();
};

void TestCmlTree::dumpEqualsGolden()
{
    OpenedEditor e(fixture("fixture.cml"));
    QVERIFY(e.opened);
    QStringList lines;
    dump(e.window->rootItem(), 0, lines);
    QFile golden(fixture("fixture.golden"));
    // With the variable set, the present output becomes the golden file and is then compared with
    // itself, so such a run proves nothing about the tree. The file is closed again because a
    // QFile that is already open cannot be opened for reading.
    if (qEnvironmentVariableIsSet("VELKOR_WRITE_GOLDEN") && golden.open(QIODevice::WriteOnly)) {
        golden.write((lines.join('\n') + '\n').toUtf8());
        golden.close();
    }
    QVERIFY(golden.open(QIODevice::ReadOnly));
    // The file ends in a newline, which would leave an empty last part and make the lists differ
    // in length. No dumped line is empty, as each holds its separators.
    const QStringList expected = QString::fromUtf8(golden.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines == expected, qPrintable(e.boxes.texts.join("\n")));
    // The root has no background of its own.
    QVERIFY(!e.window->rootItem()->data(0, Qt::BackgroundRole).isValid());
}

void TestCmlTree::commentRuns()
{
    OpenedEditor e(fixture("fixture.cml"));
    QVERIFY(e.opened);
    TIGCMLCfg *root = e.window->rootItem();
    auto *first = qobject_cast<TIGCMLCfg *>(root->child(0));
    // Five comment nodes in a row share this one item, and its text comes from one of them.
    QCOMPARE(first->nodeLength, 5);
    QCOMPARE(first->data(0, Qt::DisplayRole).toString(), QString("line one"));
    // Every node of the run refers to its one item.
    cml_node *n = first->node;
    // The count ends the walk, not a null pointer: next leads on from the run to nodes that belong
    // to other items.
    for (int i = 0; i < 5; ++i, n = n->next)
        QCOMPARE(cml_host_item(n), static_cast<void *>(first));
    struct Case {
        int row;
        bool group;
        int length;
    };
    // "#{" and "##{" each start a group; a line beginning with "#{" and more is a plain line.
    for (const Case &c : {Case{1, true, 1}, Case{2, true, 1}}) {
        // Rows 1 and 2 come right after the five-line run of row 0. Each group counts as a single
        // node here, whatever it holds.
        auto *item = qobject_cast<TIGCMLCfg *>(root->child(c.row));
        QCOMPARE(TIGCMLCfg::isCommentGroup(item->node), c.group);
        QCOMPARE(item->nodeLength, c.length);
    }
    QCOMPARE(find(root, "grouped line")->iconName(), QString(":/res/comment_section.svg"));
    cml_node plain{};
    plain.type = cml_comm;
    char more[] = "#{ more";
    plain.string = more;
    // This node is in no tree and has only its type and text set, so the answer must come from
    // those two.
    QVERIFY(!TIGCMLCfg::isCommentGroup(&plain));
}

void TestCmlTree::commentToolTipStopsAfter25Lines()
{
    QTemporaryDir dir;
    QString text = QStringLiteral("#{\n");
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("# line %1\n").arg(i);
    // The closing "#}" separates the four comment lines after it from the group, so they form a
    // run of their own, the root's second child.
    text += QStringLiteral("#}\n# -----\n# ====\n# words\n# ++\nset a = 1;\n");
    QFile file(dir.filePath("c.cml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toLatin1());
    // Closing writes out what is still buffered, so the editor reads the complete file.
    file.close();
    OpenedEditor e(file.fileName());
    QVERIFY(e.opened);
    auto *group = qobject_cast<TIGCMLCfg *>(e.window->rootItem()->child(0));
    const QString tip = group->data(0, Qt::ToolTipRole).toString();
    QVERIFY(tip.startsWith("Comment:\n# line 1\n"));
    QVERIFY(tip.endsWith("# line 25\n..."));
    // A run of lines without words shows the first with a letter or digit.
    auto *run = qobject_cast<TIGCMLCfg *>(e.window->rootItem()->child(1));
    // All four lines belong to the run, but the first two are only dashes and equals signs, so the
    // third supplies the text, without its "# ".
    QCOMPARE(run->nodeLength, 4);
    QCOMPARE(run->data(0, Qt::DisplayRole).toString(), QString("words"));
}

QTEST_MAIN(TestCmlTree)
#include "test_cmltree.moc"
