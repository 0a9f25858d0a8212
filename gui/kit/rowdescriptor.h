#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class QSettings;
class QWidget;
class ColumnMatcher;
class DetailWidget;
class ListViewWidget;
class RowParser;

// Describes the rows of one list window: the columns, how they sort, the parser that cuts
// a line into cells, and the per-view column state kept in the settings group
// "view/<view name>". The list viewers derive their row formats from it; a plain
// descriptor (view name and column count) serves tables that only need the layout.
class RowDescriptor : public QObject
{
    Q_OBJECT

public:
    explicit RowDescriptor(QObject *parent = nullptr);
    RowDescriptor(const QString &viewName, int columnCount, QObject *parent = nullptr);

    // A cell whose whole text is a key is shown as the mapped text; null by default.
    QSharedPointer<QMap<QString, QString>> displayTexts;

    virtual int columnCount() const { return m_columnCount; }
    virtual QString columnName(int column) const;
    virtual QString columnLongName(int column) const { return columnName(column); }
    // 0 integer, 1 text, 2 IPv4 address with optional port or prefix, 3 time H:M:S.
    virtual int columnSortType(int) const { return 1; }
    // A new text matcher (RegexColumnMatcher); formats with matchers of their own override it.
    virtual ColumnMatcher *createColumnMatcher(int column, QObject *parent);
    virtual RowParser *createRowParser() { return nullptr; }
    virtual RowDescriptor *clone(QObject *parent);
    virtual DetailWidget *createDetailWidget(QWidget *) { return nullptr; }
    virtual QString viewName() const { return m_viewName; }
    virtual QString rowType() const { return viewName(); }

    virtual int columnWidth(const QString &column) const;
    virtual void setColumnWidth(const QString &column, int width);
    virtual bool isColumnVisible(const QString &column) const;
    virtual void setColumnVisible(const QString &column, bool visible);
    virtual QList<int> columnPermutation() const;
    virtual void setColumnPermutation(const QList<int> &permutation);

    virtual int messageColumn() const { return 0; }
    virtual QList<QObject *> rowContextActions(QObject *, ListViewWidget *) { return {}; }
    virtual bool bookmarksEnabled() const { return false; }

private:
    void enterGroup(QSettings &settings, const QString &subGroup) const;

    QString m_viewName;
    int m_columnCount = 0;
};
