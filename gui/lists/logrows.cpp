/*
 * Splits an appliance log line into seven cells and supplies the descriptor that names those
 * cells, creates the parser and builds the help actions for a message code. A line enters through
 * setLine(), which copies it and lets parse() record where the fields begin; columnData() then
 * cuts cells from the copy by those offsets, so they must stem from the same line. On the help
 * side, the code in the current row becomes a key stored in the actions, and msgHelp() checks that
 * key before it opens a page.
 */
#include "gui/lists/logrows.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTableView>
#include <QUrl>

#include <cstring>

#include "gui/kit/appdir.h"
#include "gui/kit/browser.h"
#include "gui/lists/detailwidget.h"
#include "gui/lists/listview.h"
#include "gui/kit/tableview.h"
#include "runtime/qt/codec.h"

namespace {

// Both tables are indexed by LogRowDescriptor::Column, so their order and length must follow that
// enum.
const char *const columnNames[] = {"Date", "Fw", "Proxy", "SID", "PID", "MsgID", "Message"};
const char *const longNames[] = {"Date", "Fw", "Proxy", "SessionID", "ProcessID", "MsgID", "Message"};

// The display text of the current row's cell in a list window's table.
QString currentCellText(ListViewWidget *window, int modelColumn)
{
    // Without a table, a model or a current row the text is empty, and the help actions are then
    // built with an empty key.
    if (!window || !window->table() || !window->table()->model())
        return QString();
    const QModelIndex current = window->table()->currentIndex();
    if (!current.isValid())
        return QString();
    return window->table()->model()->index(current.row(), modelColumn).data(Qt::DisplayRole).toString();
}

}  // namespace

LogRowDescriptor::LogRowDescriptor(QObject *parent) : RowDescriptor(parent)
{
}

QString LogRowDescriptor::columnName(int column) const
{
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(columnNames[column]) : QStringLiteral("Unknown");
}

QString LogRowDescriptor::columnLongName(int column) const
{
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(longNames[column]) : QStringLiteral("Unknown");
}

RowParser *LogRowDescriptor::createRowParser()
{
    return new LogRowParser(this);
}

RowDescriptor *LogRowDescriptor::clone(QObject *parent)
{
    return new LogRowDescriptor(parent);
}

DetailWidget *LogRowDescriptor::createDetailWidget(QWidget *parent)
{
    auto *pane = new LogDetailWidget(parent);
    // The connection belongs to this descriptor object; a clone starts without it and needs its
    // own detail widget.
    connect(this, &LogRowDescriptor::displayEmbeddedHelpRequested, pane, &LogDetailWidget::displayEmbeddedHelp);
    return pane;
}

QString LogRowDescriptor::helpKey(const QString &code)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Z]{4}-[0-9]{3}$"));
    // Drops the last two characters, the severity suffix: "SMTP-710-I" becomes "SMTP-710". The
    // pattern is anchored, so a key with a slash or dots gives an empty result.
    const QString key = code.size() < 2 ? code : code.left(code.size() - 2);
    return valid.match(key).hasMatch() ? key : QString();
}

QList<QObject *> LogRowDescriptor::rowContextActions(QObject *parent, ListViewWidget *window)
{
    // Model column 6 is descriptor column 5: the row-number column comes first.
    return helpActions(parent, currentCellText(window, MsgID + 1));
}

QList<QObject *> LogRowDescriptor::helpActions(QObject *parent, const QString &code)
{
    auto *separator = new QAction(parent);
    separator->setSeparator(true);
    const QString key = code.size() < 2 ? code : code.left(code.size() - 2);
    auto *embedded = new QAction(QIcon(QStringLiteral(":/res/help.svg")), tr("Help to ") + code, parent);
    embedded->setData(key);
    connect(embedded, &QAction::triggered, this, &LogRowDescriptor::msgHelpEmbedded);
    auto *window = new QAction(QIcon(QStringLiteral(":/res/help.svg")), tr("Help to ") + code + tr(" in new window"),
                               parent);
    window->setData(key);
    connect(window, &QAction::triggered, this, &LogRowDescriptor::msgHelp);
    return {separator, embedded, window};
}

void LogRowDescriptor::msgHelp()
{
    // sender() is null when the slot is called directly rather than by a signal; nothing opens
    // then.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The key names a file: only a module and a number may do that.
    const QString key = action->data().toString();
    // helpKey() cuts two characters, so a two-character filler is added to have the stored key
    // itself tested.
    if (helpKey(key + QStringLiteral("-X")).isEmpty())
        return;
    openDocument(QUrl::fromLocalFile(applicationDir() + QStringLiteral("/doc/html/") + key + QStringLiteral(".6.html")),
                 nullptr, true);
}

void LogRowDescriptor::msgHelpEmbedded()
{
    emit displayEmbeddedHelpRequested();
}

// ---- LogRowParser ----------------------------------------------------------------------

LogRowParser::LogRowParser(QObject *parent) : RowParser(parent)
{
    line[0] = 0;
    // The parse of the empty line replaces these -1 marks, so columnData() gives empty cells even
    // before the first setLine().
    std::fill(std::begin(starts), std::end(starts), -1);
    parse();
}

void LogRowParser::setLine(const char *text, int textLength, int rowNumber)
{
    // Longer lines are cut to leave room for the terminating zero, and a negative length counts as
    // empty. The copy means the caller's buffer may go away afterwards.
    const size_t n = size_t(std::clamp(textLength, 0, lineBufferSize - 1));
    std::memcpy(line, text, n);
    line[n] = 0;
    length = int(n);
    row = rowNumber;
    parse();
}

void LogRowParser::parse()
{
    const int n = length;
    // One past the first position from k holding a byte of `set` or the end.
    auto after = [&](int k, char separator) {
        int j = k;
        while (j < n && line[j] != separator)
            ++j;
        return j + 1;
    };
    std::fill(std::begin(starts), std::end(starts), -1);
    starts[0] = 0;
    // The date is three words; the first two may be parted by several blanks.
    // At the end every step stands still and after() gives one past it.
    int i = 0;
    // Skips two words with their blanks, so "Dec  4" and "Dec 14" both leave i at the time of day.
    for (int word = 0; word < 2; ++word) {
        while (i < n && line[i] != ' ')
            ++i;
        while (i < n && line[i] == ' ')
            ++i;
    }
    starts[1] = after(i, ' ');
    starts[2] = after(starts[1], ' ');
    starts[3] = after(starts[2], '[');
    int j = starts[3];
    // Stops at the dot after the process number, or at the colon when the brackets hold a single
    // number.
    while (j < n && line[j] != '.' && line[j] != ':')
        ++j;
    starts[4] = j;
    starts[5] = after(starts[4], ':');
    // The inner call passes the blank behind the colon, the outer one the message code, leaving
    // the start of the message.
    starts[6] = after(after(starts[5], ' '), ' ');
    starts[7] = after(starts[6], '\n');
}

// Most starts lie one past a separator, hence the subtractions. For "Dec 14 02:18:33 fw1
// smtp-proxy[61070.2037.1]: SMTP-710-I msg" starts[3] is 31 and starts[5] is 45, so SID has 45 -
// 31 - 2 = 12 characters, without "]:". The result points into the parser's buffer, is not
// zero-terminated at the cell's end and changes with the next setLine(). An unknown column yields
// the whole line.
const char *LogRowParser::columnData(int column, int *len)
{
    const int *s = starts;
    int start = 0;
    int size = length;
    switch (column) {
    case LogRowDescriptor::Date:
        start = s[0], size = s[1] - s[0] - 1;
        break;
    case LogRowDescriptor::Fw:
        start = s[1], size = s[2] - s[1] - 1;
        break;
    case LogRowDescriptor::Proxy:
        start = s[2], size = s[3] - s[2] - 1;
        break;
    case LogRowDescriptor::SID:
        start = s[3], size = s[5] - s[3] - 2;
        break;
    case LogRowDescriptor::PID:
        // At a dot the number ends right there; at a colon the closing bracket before it has to go
        // too.
        start = s[3], size = s[4] < length && line[s[4]] == '.' ? s[4] - s[3] : s[4] - s[3] - 1;
        break;
    case LogRowDescriptor::MsgID:
        start = s[5] + 1, size = s[6] - s[5] - 2;
        break;
    case LogRowDescriptor::Message:
        start = s[6], size = s[7] - s[6] - 1;
        break;
    default:
        break;
    }
    // Cells of missing fields start past the end; they are empty.
    start = std::min(start, length);
    // Must follow the limit on start, which keeps the upper bound from falling below zero.
    size = std::clamp(size, 0, length - start);
    *len = size;
    return line + start;
}

QString LogRowParser::columnText(int column, int)
{
    int len = 0;
    const char *data = columnData(column, &len);
    // The length is passed on because the cell runs straight into the rest of the line.
    return from8bit(data, len);
}

const QStringList &LogRowParser::months()
{
    static const QStringList list{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return list;
}

bool LogRowParser::isValidLine(const char *text)
{
    // The first three bytes decide, case-sensitively; the parsed line and its offsets are not
    // touched.
    for (const QString &month : months())
        if (std::strncmp(text, month.toUtf8().constData(), 3) == 0)
            return true;
    return false;
}
