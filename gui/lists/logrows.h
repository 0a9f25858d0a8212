#pragma once

#include <QStringList>

#include "gui/kit/rowdescriptor.h"
#include "gui/lists/rowparser.h"
#include "gui/lists/filereader.h"

// The appliance's own log lines: 'Dec 14 02:18:33 fw1 smtp-proxy[61070.2037.1]: SMTP-710-I msg'.
class LogRowDescriptor : public RowDescriptor
{
    Q_OBJECT

public:
    enum Column { Date, Fw, Proxy, SID, PID, MsgID, Message, ColumnCount };

    explicit LogRowDescriptor(QObject *parent = nullptr);

    int columnCount() const override { return ColumnCount; }
    QString columnName(int column) const override;
    QString columnLongName(int column) const override;
    RowParser *createRowParser() override;
    RowDescriptor *clone(QObject *parent) override;
    DetailWidget *createDetailWidget(QWidget *parent) override;
    QString viewName() const override { return QStringLiteral("log"); }
    QString rowType() const override { return QStringLiteral("log"); }
    int messageColumn() const override { return Message; }
    QList<QObject *> rowContextActions(QObject *parent, ListViewWidget *window) override;

    // The separator and the two help actions for a message code.
    QList<QObject *> helpActions(QObject *parent, const QString &code);
    // The help page's name part of a code ('SMTP-710-I' gives 'SMTP-710'), empty when the
    // rest is no module and number: only such names are looked up as files.
    static QString helpKey(const QString &code);

signals:
    void displayEmbeddedHelpRequested();

public slots:
    void msgHelp();
    void msgHelpEmbedded();
};

// The log of one application.
class LogRowDescriptorAppl : public LogRowDescriptor
{
    Q_OBJECT

public:
    using LogRowDescriptor::LogRowDescriptor;
    QString viewName() const override { return QStringLiteral("logAppl"); }
};

// A downloaded log: it offers bookmarks.
class LogRowDescriptorOffl : public LogRowDescriptor
{
    Q_OBJECT

public:
    using LogRowDescriptor::LogRowDescriptor;
    QString viewName() const override { return QStringLiteral("logOffl"); }
    bool bookmarksEnabled() const override { return true; }
};

// Finds the cells by one scan for separators: it runs for every painted and filtered row.
class LogRowParser : public RowParser
{
    Q_OBJECT

public:
    explicit LogRowParser(QObject *parent = nullptr);

    using RowParser::setLine;
    void setLine(const char *text, int length, int row) override;
    int rowNumber() const override { return row; }
    const char *columnData(int column, int *length) override;
    QString columnText(int column, int role) override;
    bool isValidLine(const char *text) override;
    bool cellsAreSubstrings() const override { return true; }
    void parse();

    static const QStringList &months();

private:
    char line[lineBufferSize];
    int length = 0;
    int starts[10];
};
