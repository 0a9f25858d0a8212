#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSettings;

// Describes the rows of one list window. For now it carries what the table header needs:
// per-view column state kept in the settings group "view/<view name>".
class RowDescriptor : public QObject
{
    Q_OBJECT

public:
    RowDescriptor(const QString &viewName, int columnCount, QObject *parent = nullptr);

    const QString &viewName() const { return m_viewName; }
    int columnCount() const { return m_columnCount; }

    int columnWidth(const QString &column) const;
    void setColumnWidth(const QString &column, int width);
    bool isColumnVisible(const QString &column) const;
    void setColumnVisible(const QString &column, bool visible);
    QList<int> columnPermutation() const;
    void setColumnPermutation(const QList<int> &permutation);

private:
    void enterGroup(QSettings &settings, const QString &subGroup) const;

    QString m_viewName;
    int m_columnCount;
};
