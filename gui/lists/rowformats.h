#pragma once

#include <QList>
#include <QRegExp>
#include <QStringList>
#include <QVariant>

#include "gui/kit/rowdescriptor.h"
#include "gui/lists/rowparser.h"

// A format whose cells are the capture groups (or fixed texts) of the first of its
// patterns that matches a line.
class RowDescriptorREList : public RowDescriptor
{
    Q_OBJECT

public:
    RowDescriptorREList(QObject *parent, const QString &viewName, const QString &rowType, const QStringList &columnNames,
                        const QStringList &patterns, const QList<QList<QVariant>> &captureMaps,
                        const QStringList &longNames, const QList<int> &sortTypes);
    RowDescriptorREList(QObject *parent, const QString &viewName, const QString &rowType, const QStringList &columnNames,
                        const QString &pattern, const QList<int> &captureGroups, const QStringList &longNames,
                        const QList<int> &sortTypes);

    int columnCount() const override { return int(columnNames.size()); }
    QString columnName(int column) const override { return columnNames.value(column); }
    QString columnLongName(int column) const override;
    int columnSortType(int column) const override;
    RowParser *createRowParser() override;
    RowDescriptor *clone(QObject *parent) override;
    QString viewName() const override { return viewText; }
    QString rowType() const override { return rowTypeText; }
    bool bookmarksEnabled() const override { return bookmarks; }
    void setBookmarksEnabled(bool on) { bookmarks = on; }
    // A line no pattern reads says so in this column, whole, rather than leave an empty row.
    void setUnreadLineColumn(int column) { unreadColumn = column; }

    const QStringList &patternTexts() const { return patterns; }
    const QList<QList<QVariant>> &maps() const { return captureMaps; }
    const QList<int> &sorts() const { return sortTypes; }

protected:
    bool bookmarks = false;
    QStringList columnNames;
    QString rowTypeText;
    QString viewText;
    QStringList patterns;
    QStringList longNames;
    QList<QList<QVariant>> captureMaps;
    QList<int> sortTypes;
    int unreadColumn = -1;
};

class RowParserREList : public RowParser
{
    Q_OBJECT

public:
    RowParserREList(const QStringList &patterns, const QList<QList<QVariant>> &captureMaps, QObject *parent,
                    int unreadColumn = -1);

    using RowParser::setLine;
    void setLine(const char *text, int length, int row) override;
    int rowNumber() const override { return row; }
    const char *columnData(int column, int *length) override;
    QString columnText(int column, int role) override;
    void parse();

private:
    QList<QList<QVariant>> captureMaps;
    QList<QRegExp> expressions;
    int current = -1;
    int unreadColumn;
    QString line;
    QByteArray lineBytes;
    QByteArray cellBytes;
};

// One proxy session per line of the appliance's session monitor.
class RowDescriptorMonitor : public RowDescriptorREList
{
    Q_OBJECT

public:
    RowDescriptorMonitor(QObject *parent, const QString &viewName, const QString &rowType);
    RowDescriptor *clone(QObject *parent) override;

    static const QString columnsOption;
    // The monitor command for one proxy: the name is one literal shell word and a fixed
    // text in the line pattern.
    static QString command(const QString &proxyName);
};

// Refused TCP and UDP connection attempts in the system log.
class LogInVainRowDescriptor : public RowDescriptorREList
{
    Q_OBJECT

public:
    LogInVainRowDescriptor(QObject *parent, const QString &viewName, const QString &rowType);
    static const QString command;
};

// Alerts of the intrusion detection agent, one JSON object per line.
class RowDescriptorSnort : public RowDescriptorREList
{
    Q_OBJECT

public:
    RowDescriptorSnort(QObject *parent, const QString &viewName, const QString &rowType);
};

// Plain system-log lines.
class SyslogRowDescriptor : public RowDescriptorREList
{
    Q_OBJECT

public:
    SyslogRowDescriptor(QObject *parent, const QString &viewName, const QString &rowType);
};

// A format that cuts a line at every match of a separator.
class RowDescriptorSplit : public RowDescriptor
{
    Q_OBJECT

public:
    struct ColumnDef
    {
        QString name;
        int sortType = 1;
        QString longName;
    };

    RowDescriptorSplit(QObject *parent, const QString &viewName, const QString &rowType,
                       const QList<ColumnDef> &columns, const QRegExp &separator);

    int columnCount() const override { return int(columns.size()); }
    QString columnName(int column) const override;
    QString columnLongName(int column) const override;
    int columnSortType(int column) const override;
    RowParser *createRowParser() override;
    RowDescriptor *clone(QObject *parent) override;
    QString viewName() const override { return viewText; }
    QString rowType() const override { return rowTypeText; }

private:
    QList<ColumnDef> columns;
    QString viewText;
    QString rowTypeText;
    QRegExp separator;
};

class RowParserSplit : public RowParser
{
    Q_OBJECT

public:
    RowParserSplit(const QRegExp &separator, QObject *parent);

    using RowParser::setLine;
    void setLine(const char *text, int length, int row) override;
    int rowNumber() const override { return row; }
    const char *columnData(int column, int *length) override;
    QString columnText(int column, int role) override;
    bool cellsAreSubstrings() const override { return true; }

private:
    QStringList cells;
    QByteArray lineBytes;
    QByteArray cellBytes;
    QRegExp separator;
};

// The DHCP server's lease list.
class RowDescriptorDHCPDList : public RowDescriptorSplit
{
    Q_OBJECT

public:
    explicit RowDescriptorDHCPDList(QObject *parent);
};

// The host monitor's status lines.
class RowDescriptorMonitorHostmon : public RowDescriptorSplit
{
    Q_OBJECT

public:
    explicit RowDescriptorMonitorHostmon(QObject *parent);
    static const QStringList fieldNames;
};

// The cluster peer monitor's status lines; its own view and row type, since its columns
// are not the host monitor's.
class RowDescriptorMonitorDoderoz : public RowDescriptorSplit
{
    Q_OBJECT

public:
    explicit RowDescriptorMonitorDoderoz(QObject *parent);
    static const QStringList fieldNames;
};
