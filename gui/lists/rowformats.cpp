/*
 * Turns lines of text into table cells. A descriptor holds the columns of one format and makes the
 * matching parser: one family tries regular expressions and maps their captures to columns, the
 * other splits the line at a separator. A parser is given a line with setLine and then asked for
 * cells with columnText or columnData, where a negative column means the whole line. Pointers from
 * columnData lead into the parser's buffers and must not be used after the next cell or line is
 * requested.
 */
#include "gui/lists/rowformats.h"

#include "gui/transport/boundedread.h"
#include "gui/transport/shellquote.h"
#include "runtime/qt/codec.h"

// ---- RowDescriptorREList ---------------------------------------------------------------

RowDescriptorREList::RowDescriptorREList(QObject *parent, const QString &viewName, const QString &rowType,
                                         const QStringList &columnNames, const QStringList &patterns,
                                         const QList<QList<QVariant>> &maps, const QStringList &longNames,
                                         const QList<int> &sortTypes)
    : RowDescriptor(parent), columnNames(columnNames), rowTypeText(rowType), viewText(viewName), patterns(patterns),
      longNames(longNames), captureMaps(maps), sortTypes(sortTypes)
{
    // One entry per column in every map: missing entries are empty cells, extra ones go.
    for (QList<QVariant> &map : captureMaps) {
        map.resize(columnNames.size());
    }
    // Pairs map i with pattern i: 3 patterns with 1 map get 2 more of invalid entries, and a line
    // matched by such a pattern shows empty cells.
    while (captureMaps.size() < this->patterns.size())
        captureMaps.append(QList<QVariant>(columnNames.size()));
}

RowDescriptorREList::RowDescriptorREList(QObject *parent, const QString &viewName, const QString &rowType,
                                         const QStringList &columnNames, const QString &pattern,
                                         const QList<int> &captureGroups, const QStringList &longNames,
                                         const QList<int> &sortTypes)
    : RowDescriptor(parent), columnNames(columnNames), rowTypeText(rowType), viewText(viewName), patterns{pattern},
      longNames(longNames), sortTypes(sortTypes)
{
    // Column i shows capture captureGroups[i]. The list is not padded here; columnText returns an
    // empty cell for a column beyond its end.
    QList<QVariant> map;
    for (int group : captureGroups)
        map.append(group);
    captureMaps.append(map);
}

QString RowDescriptorREList::columnLongName(int column) const
{
    return column >= 0 && column < longNames.size() ? longNames.at(column) : columnName(column);
}

int RowDescriptorREList::columnSortType(int column) const
{
    return column >= 0 && column < sortTypes.size() ? sortTypes.at(column) : 1;
}

RowParser *RowDescriptorREList::createRowParser()
{
    return new RowParserREList(patterns, captureMaps, this, unreadColumn);
}

RowDescriptor *RowDescriptorREList::clone(QObject *parent)
{
    auto *copy = new RowDescriptorREList(parent, viewText, rowTypeText, columnNames, patterns, captureMaps, longNames,
                                         sortTypes);
    // Not a constructor argument, so it has to be carried over by hand.
    copy->unreadColumn = unreadColumn;
    return copy;
}

RowParserREList::RowParserREList(const QStringList &patterns, const QList<QList<QVariant>> &maps, QObject *parent,
                                 int unreadColumn)
    : RowParser(parent), captureMaps(maps), unreadColumn(unreadColumn)
{
    // Compiled once per parser rather than per line. Each parser needs its own expressions,
    // because a QRegExp also stores the captures of its last match, which columnText reads.
    for (const QString &p : patterns)
        expressions.append(QRegExp(p, Qt::CaseSensitive, QRegExp::RegExp));
}

void RowParserREList::setLine(const char *text, int length, int rowNumber)
{
    row = rowNumber;
    line = from8bit(text, length);
    lineBytes = rowBytes(line);
    // Comes last because it matches against the line stored above; the captures then serve the
    // columnText calls for this row.
    parse();
}

void RowParserREList::parse()
{
    current = -1;
    // The first match wins, so special patterns must stand before general ones:
    // LogInVainRowDescriptor lists its UDP and TCP forms before a catch-all that accepts other
    // lines.
    for (int i = 0; i < expressions.size(); ++i) {
        if (expressions[i].indexIn(line, 0) >= 0) {
            current = i;
            return;
        }
    }
    // Without a match, current stays at the last expression, whose matchedLength() is then -1;
    // columnText recognises an unread line by that. An empty pattern list leaves current at -1.
    current = int(expressions.size()) - 1;
    if (current >= 0)
        expressions[current].indexIn(line, 0);
}

QString RowParserREList::columnText(int column, int)
{
    if (column < 0)
        return line;
    if (captureMaps.isEmpty() || current < 0 || current >= captureMaps.size())
        return QString();
    const QList<QVariant> &map = captureMaps.at(current);
    if (column >= map.size())
        return QString();
    const QVariant &entry = map.at(column);
    QRegExp &rx = expressions[current];
    // With unreadColumn set, an unmatched line puts its whole text in that one cell and empties
    // the others, fixed texts included.
    if (unreadColumn >= 0 && rx.matchedLength() < 0)
        return column == unreadColumn ? tr("Line not understood: %1").arg(line) : QString();
    if (entry.typeId() == QMetaType::Int) {
        if (rx.matchedLength() < 0)
            return QString();
        // The map may reorder captures: the UDP form of LogInVainRowDescriptor has the destination
        // first in the message, so its map takes the source from groups 11 and 12 and the
        // destination from 9 and 10.
        return rx.cap(entry.toInt());
    }
    if (entry.typeId() == QMetaType::QString) {
        // A string entry replaces the match. Where the pattern spans the whole line, as for "UDP"
        // in LogInVainRowDescriptor, the cell is just that text. Working on a copy leaves the
        // captures in rx for the other columns.
        QRegExp copy = rx;
        return copy.replaceIn(line, entry.toString());
    }
    return QString();
}

const char *RowParserREList::columnData(int column, int *length)
{
    if (column < 0) {
        *length = int(lineBytes.size());
        return lineBytes.constData();
    }
    const qsizetype entries = current >= 0 && current < captureMaps.size() ? captureMaps.at(current).size() : 0;
    if (column >= entries) {
        *length = 0;
        return "";
    }
    // The member keeps the bytes alive after the return, but the next cell overwrites them, so a
    // caller must copy what it wants to keep.
    cellBytes = rowBytes(columnText(column, Qt::DisplayRole));
    *length = int(cellBytes.size());
    return cellBytes.constData();
}

// ---- Ready-made expression formats -----------------------------------------------------

namespace {

// The optional system-log prefix: time (2), host (3), program (5), process id (7); message 8.
const QString syslogPrefix = QStringLiteral("^(([^:]*:[^ ]*) ([^ ]*) (([^[:]*)(\\[([^:]*)\\])?): )?");

QList<QVariant> groups(std::initializer_list<QVariant> entries)
{
    return QList<QVariant>(entries);
}

}  // namespace

// Asks for 20 fields in the order of the constructor's columns. The pattern there counts on that
// order, so both must change together.
const QString RowDescriptorMonitor::columnsOption = QStringLiteral(
    "-c name,prog,pid,start,time,cname,sname,cout,sout,sin,cin,int,cos,sos,sis,cis,trunc,user,auser,file");

QString RowDescriptorMonitor::command(const QString &proxyName)
{
    // Escaped for the extended expression of grep, then quoted for the shell.
    QString escaped;
    // Characters special to the expression get a backslash and stand for themselves: http.in
    // becomes http\.in and no longer matches httpXin.
    for (const QChar c : proxyName) {
        if (QStringLiteral("\\.[]()*+?{}|^$").contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // The anchored name must be followed by blanks and a letter, so for http.in a row of http.in2
    // is dropped. One arg() call fills in all three values without rescanning them: a name holding
    // %3 is not taken for a placeholder.
    return QStringLiteral("uvo monitor %1 %2 2>/dev/null | grep -E %3")
        .arg(columnsOption, shellQuoteOperand(proxyName), shellQuote(QLatin1Char('^') + escaped + QStringLiteral(" +[a-z]+")));
}

// Group 4 is the start with or without a date; 5 and 6 are its parts, which the map skips, so TIME
// takes group 7. The later groups follow column by column up to 22 for FILE. Names, map, long
// names and sort types each have 20 entries in the same order.
RowDescriptorMonitor::RowDescriptorMonitor(QObject *parent, const QString &viewName, const QString &rowType)
    : RowDescriptorREList(
          parent, viewName, rowType,
          {"Name", "Prog", "PID", "START", "TIME", "CNAME", "SNAME", "COUT", "SOUT", "SIN", "CIN", "INT", "COS", "SOS",
           "SIS", "CIS", "TRUNC", "USER", "AUSER", "FILE"},
          {QStringLiteral("^([^ ]+) +([^ ]+) +([^ ]+) +(([0-9]+\\/[0-9]+\\/[0-9]+ +)?([^ ]+)) +([^ ]+) +([^ ]+) +([^ ]+) "
                          "+([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) +([^ ]+) "
                          "+([^ ]+) +([^ ]+) +([^ ]+).*$")},
          {groups({1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22})},
          {"Proxy name, the name of section *-proxy in configuration",
           "Proxy type, the name fo the proxy executable",
           "PID of the prcess handling the session",
           "Session start date and time (YYYY/MM/DD hour:min:sec)",
           "Current session duration time (hour:min:sec)",
           "Client address and port",
           "Server address and port",
           "Bytes received from the client",
           "Bytes sent to the server",
           "Bytes received from the server",
           "Bytes sent to the client",
           "Measurement interval (in seconds) for communication speed evaluation",
           "Current speed of receiving data from the client (bytes per second)",
           "Current speed of sending data to the server (bytes per second)",
           "Current speed of receiving data from the server (bytes per second)",
           "Current speed of sending data to the client (bytes per second)",
           "Flag indicating truncation of additional variable-length data (user, auser, file)",
           "User name as authenticated by the proxy (not the user on the final server)",
           "AProxy user name authenticated by http-proxy",
           "Name of the file being currently downloaded/uploaded by ftp-proxy or the current request URI ini "
           "http-proxy"},
          {1, 1, 0, 1, 3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1})
{
}

RowDescriptor *RowDescriptorMonitor::clone(QObject *parent)
{
    return new RowDescriptorMonitor(parent, viewText, rowTypeText);
}

// arg() applies to the second literal only, so percent signs in the follow command stay untouched.
// Without --line-buffered, fgrep would hold its output back in a pipe until a block is full, and
// single attempts would show late.
const QString LogInVainRowDescriptor::command =
    BoundedRead::followCommand(QStringLiteral("/var/log/messages"), 10) +
    QStringLiteral(" | fgrep --line-buffered -e '%1' -e '%2'")
        .arg(QStringLiteral("kernel: Connection attempt to UDP "), QStringLiteral("tcp_input: Connection attempt to closed port"));

// The addresses are whole runs of non-blanks (or of digits and dots): a bare ".*" before
// a group would leave the group a single character.
LogInVainRowDescriptor::LogInVainRowDescriptor(QObject *parent, const QString &viewName, const QString &rowType)
    : RowDescriptorREList(
          parent, viewName, rowType,
          {"Time", "Host", "Appl", "PROTO", "Src IP", "Src Port", "Dst IP", "Dst Port", "Raw Message"},
          {syslogPrefix + QStringLiteral("(Connection attempt to UDP (\\S+):(\\S+).*\\s(\\S+):(\\S+))$"),
           syslogPrefix + QStringLiteral("(.*TCP.*[^\\d\\.]([\\d\\.]+)(\\])?:(\\d+).*[^\\d\\.]([\\d\\.]+)(\\])?:(\\d+)"
                                         ".*Connection attempt to closed port.*)$"),
           syslogPrefix + QStringLiteral("(.*)$")},
          {groups({2, 3, 5, QStringLiteral("UDP"), 11, 12, 9, 10, 8}),
           groups({2, 3, 5, QStringLiteral("TCP"), 9, 11, 12, 14, 8}),
           groups({2, 3, 5, QStringLiteral("N/A"), QStringLiteral("N/A"), QString(""), QStringLiteral("N/A"),
                   QString(""), 8})},
          {}, {})
{
}

namespace {

QString snortPattern()
{
    struct Key
    {
        const char *name;
        bool number;
    };
    // A line must contain all of these keys in this order, or the pattern fails. Each gives one
    // capture, so the 11 keys are groups 1 to 11, which RowDescriptorSnort maps to its columns one
    // to one.
    const Key keys[] = {{"timestamp", false}, {"event_type", false}, {"src_ip", false},       {"src_port", true},
                        {"dest_ip", false},   {"dest_port", true},   {"proto", false},        {"signature_id", true},
                        {"rev", true},        {"signature", false},  {"category", false}};
    QStringList pieces;
    // The closing quote after the name keeps signature from matching signature_id. "src_port": 443
    // yields 443, a string value yields its text up to the next quote. The outer group does not
    // capture, which keeps the numbering.
    for (const Key &k : keys)
        pieces << QStringLiteral("(?:\"") + QLatin1String(k.name) +
                      (k.number ? QStringLiteral("\":\\s*(\\d+))") : QStringLiteral("\":\\s*\"([^\"]*))"));
    return QStringLiteral("^.*") + pieces.join(QStringLiteral(".*")) + QStringLiteral(".*$");
}

}  // namespace

RowDescriptorSnort::RowDescriptorSnort(QObject *parent, const QString &viewName, const QString &rowType)
    : RowDescriptorREList(parent, viewName, rowType,
                          {"Timestamp", "Event type", "Src address", "Src port", "Dst address", "Dst port", "Protocol",
                           "SID", "Revision", "Signature", "Category"},
                          {snortPattern()}, {groups({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}, {}, {})
{
}

// The prefix is optional: "10:20:30 fw sshd[812]: ready" gives time 10:20:30, host fw, program
// sshd, PID 812 and message ready, while a line without such a prefix lands whole in Message and
// leaves the other cells empty.
SyslogRowDescriptor::SyslogRowDescriptor(QObject *parent, const QString &viewName, const QString &rowType)
    : RowDescriptorREList(parent, viewName, rowType, {"Time", "Host", "Appl", "PID", "Message"},
                          {syslogPrefix + QStringLiteral("(.*)$")}, {groups({2, 3, 5, 7, 8})}, {}, {})
{
}

// ---- Split formats ---------------------------------------------------------------------

RowDescriptorSplit::RowDescriptorSplit(QObject *parent, const QString &viewName, const QString &rowType,
                                       const QList<ColumnDef> &columns, const QRegExp &separator)
    : RowDescriptor(parent), columns(columns), viewText(viewName), rowTypeText(rowType), separator(separator)
{
}

QString RowDescriptorSplit::columnName(int column) const
{
    return column >= 0 && column < columns.size() ? columns.at(column).name : QString();
}

QString RowDescriptorSplit::columnLongName(int column) const
{
    // The test is isNull, not isEmpty: a column declared with QString(), such as MAC Address in
    // the DHCP list, shows its short name, while an empty but non-null long name is returned as it
    // is.
    if (column < 0 || column >= columns.size() || columns.at(column).longName.isNull())
        return columnName(column);
    return columns.at(column).longName;
}

int RowDescriptorSplit::columnSortType(int column) const
{
    return column >= 0 && column < columns.size() ? columns.at(column).sortType : 1;
}

RowParser *RowDescriptorSplit::createRowParser()
{
    return new RowParserSplit(separator, this);
}

RowDescriptor *RowDescriptorSplit::clone(QObject *parent)
{
    return new RowDescriptorSplit(parent, viewText, rowTypeText, columns, separator);
}

RowParserSplit::RowParserSplit(const QRegExp &separator, QObject *parent) : RowParser(parent), separator(separator)
{
}

void RowParserSplit::setLine(const char *text, int length, int rowNumber)
{
    row = rowNumber;
    lineBytes = QByteArray(text, length);
    // Empty parts are kept: two tabs in a row around a missing value give an empty cell, and the
    // later columns stay in place.
    cells = separator.splitString(from8bit(text, length));
}

QString RowParserSplit::columnText(int column, int)
{
    // The separators are gone by now, so the line is rebuilt with single blanks; it can differ
    // from the original bytes that columnData returns for the same column.
    if (column < 0)
        return cells.join(QLatin1Char(' '));
    return column < cells.size() ? cells.at(column) : QString();
}

const char *RowParserSplit::columnData(int column, int *length)
{
    if (column < 0) {
        *length = int(lineBytes.size());
        return lineBytes.constData();
    }
    if (column >= cells.size()) {
        *length = 0;
        return "";
    }
    cellBytes = rowBytes(cells.at(column));
    *length = int(cellBytes.size());
    return cellBytes.constData();
}

namespace {

using Def = RowDescriptorSplit::ColumnDef;

}  // namespace

// Splits at single tabs, so a value may itself contain blanks.
RowDescriptorDHCPDList::RowDescriptorDHCPDList(QObject *parent)
    : RowDescriptorSplit(parent, QStringLiteral("dhcpList"), QStringLiteral("dhcpList"),
                         {Def{"IP Address", 2, "IP Address"}, Def{"Start", 1, "Start time of lease"},
                          Def{"End", 1, "End time of lease"}, Def{"State", 1, "Binding state"},
                          Def{"MAC Address", 1, QString()}, Def{"Hostname", 1, "Client Hostname"}},
                         QRegExp(QStringLiteral("\\t")))
{
}

// The 13 names stand in the order of the constructor's columns; a new field must go into both at
// the same place.
const QStringList RowDescriptorMonitorHostmon::fieldNames{"name",     "entity", "group",  "target_ip", "err_tot",
                                                          "sent_tot", "rtt_tot", "age1",  "rtt1",      "period",
                                                          "errp",     "sentp",  "rttp"};

// Splitting at runs of blanks allows padded lines, but no value may contain a blank, and a line
// starting with one would get an empty first cell that shifts the rest.
RowDescriptorMonitorHostmon::RowDescriptorMonitorHostmon(QObject *parent)
    : RowDescriptorSplit(parent, QStringLiteral("pingMonitorAppl"), QStringLiteral("pingMonitor"),
                         {Def{"Name", 1, "Component name"}, Def{"Entity", 1, QString()}, Def{"Group", 1, QString()},
                          Def{"Target IP", 2, QString()}, Def{"ERR Tot", 0, "Total errors"},
                          Def{"Sent Tot", 0, "Total attempts"}, Def{"RTT Tot", 1, "Total Average RTT"},
                          Def{"Age1", 0, "Age of last success"}, Def{"RTT1", 1, "RTT of the last success"},
                          Def{"Period", 0, "Time Period, refers to the next 3 columns"},
                          Def{"ErrP", 0, "Errors within time period"}, Def{"SentP", 0, "Sent PINGs within time period"},
                          Def{"RTTP", 1, "Average RTT within the time period"}},
                         QRegExp(QStringLiteral("\\s+")))
{
}

const QStringList RowDescriptorMonitorDoderoz::fieldNames{"name",      "vcname",     "host_prio",  "host_state",
                                                          "host_ready", "host_sensors", "peer_prio", "peer_state",
                                                          "peer_ready", "last_hello"};

// The blank separator binds the sensors field too: 3/4 is one cell, whereas 3 / 4 would fill three
// and push the peer's columns out of place.
RowDescriptorMonitorDoderoz::RowDescriptorMonitorDoderoz(QObject *parent)
    : RowDescriptorSplit(parent, QStringLiteral("clusterMonitorAppl"), QStringLiteral("clusterMonitor"),
                         {Def{"Name", 1, "Component name"}, Def{"ID", 1, "Virtual Cluster ID"},
                          Def{"Prio", 1, "This Peer Priority"}, Def{"State", 1, "This Peer State"},
                          Def{"Ready", 1, "This Peer Ready"}, Def{"Sensors", 1, "This Peer Sensors:\n[ OK / TOTAL ]"},
                          Def{"Prio2", 1, "Other Peer Priority"}, Def{"State2", 1, "Other Peer State"},
                          Def{"Ready2", 1, "Other Peer Ready"}, Def{"Age", 0, "Age of last hello"}},
                         QRegExp(QStringLiteral("\\s+")))
{
}
