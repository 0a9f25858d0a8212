#pragma once

#include <QWidget>

class QTabWidget;
class QTextBrowser;
class LogRowParser;

// A pane that shows the current row of a table window in full (the "Details" dock).
class DetailWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DetailWidget(QWidget *parent = nullptr);
    const QString &currentRow() const { return row; }

public slots:
    virtual void setRow(const QString &rowText, bool force = false);
    virtual void gotVisible();

protected:
    QString row;
};

// The appliance-log pane: the line, a table of the name=value fields of informational
// messages, and the manual's help page of the message code.
class LogDetailWidget : public DetailWidget
{
    Q_OBJECT

public:
    explicit LogDetailWidget(QWidget *parent = nullptr);

    static QString helpDirectory();
    QTextBrowser *rowDetailView() const { return rowDetail; }
    QTextBrowser *contextHelpView() const { return contextHelp; }
    QTabWidget *tabWidget() const { return tabs; }

public slots:
    void setRow(const QString &rowText, bool force = false) override;
    void displayEmbeddedHelp();

private:
    LogRowParser *parser;
    QTabWidget *tabs;
    QTextBrowser *contextHelp;
    QTextBrowser *rowDetail;
};
