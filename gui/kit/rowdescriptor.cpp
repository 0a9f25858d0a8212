/*
 * Supplies the default behaviour of a list's row description and keeps the column widths,
 * visibility and order in QSettings. Each access opens its own settings object and nothing is
 * cached, so descriptors with the same view name share one stored layout. Widths and visibility
 * are keyed by the column string the caller passes, the order by column index.
 */
#include "gui/kit/rowdescriptor.h"

#include "gui/kit/columnmatcher.h"

#include <QSettings>

RowDescriptor::RowDescriptor(QObject *parent) : QObject(parent)
{
}

RowDescriptor::RowDescriptor(const QString &viewName, int columnCount, QObject *parent)
    : QObject(parent), m_viewName(viewName), m_columnCount(columnCount)
{
}

QString RowDescriptor::columnName(int column) const
{
    return QString::number(column);
}

ColumnMatcher *RowDescriptor::createColumnMatcher(int, QObject *parent)
{
    return new RegexColumnMatcher(parent);
}

RowDescriptor *RowDescriptor::clone(QObject *parent)
{
    // The copy has the same view name and therefore reads and writes the same stored layout.
    return new RowDescriptor(m_viewName, m_columnCount, parent);
}

void RowDescriptor::enterGroup(QSettings &settings, const QString &subGroup) const
{
    // The groups are left open; they end with the caller's local settings object.
    settings.beginGroup(QStringLiteral("view"));
    settings.beginGroup(viewName());
    settings.beginGroup(subGroup);
}

int RowDescriptor::columnWidth(const QString &column) const
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    enterGroup(settings, QStringLiteral("colWidth"));
    const QVariant stored = settings.value(column);
    // -1 means that no width was stored, which the header view takes as leaving the section alone.
    return stored.isValid() ? stored.toInt() : -1;
}

void RowDescriptor::setColumnWidth(const QString &column, int width)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    enterGroup(settings, QStringLiteral("colWidth"));
    // A hidden column reports width 0; keep the width it had.
    if (width != 0)
        settings.setValue(column, width);
}

bool RowDescriptor::isColumnVisible(const QString &column) const
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    enterGroup(settings, QStringLiteral("rowVisible"));
    return settings.value(column, true).toBool();
}

void RowDescriptor::setColumnVisible(const QString &column, bool visible)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    enterGroup(settings, QStringLiteral("rowVisible"));
    settings.setValue(column, visible);
}

QList<int> RowDescriptor::columnPermutation() const
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    enterGroup(settings, QStringLiteral("colPermutation"));
    QList<int> permutation;
    // One more than the descriptor's columns: the row-number column counts too.
    const int count = columnCount();
    // A missing key yields its own index, so an unsaved view gets the natural order. With three
    // columns the result is 0, 1, 2, 3.
    for (int i = 0; i <= count; ++i)
        permutation.append(settings.value(QString::number(i), i).toInt());
    return permutation;
}

void RowDescriptor::setColumnPermutation(const QList<int> &permutation)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.beginGroup(QStringLiteral("view"));
    settings.beginGroup(viewName());
    // Old entries go first, or a shorter list would leave some behind: after five positions,
    // saving three would keep keys 3 and 4. The removal is relative to the view's group, so it
    // must precede entering the subgroup.
    settings.remove(QStringLiteral("colPermutation"));
    settings.beginGroup(QStringLiteral("colPermutation"));
    for (int i = 0; i < permutation.size(); ++i)
        settings.setValue(QString::number(i), permutation.at(i));
}
