#include "gui/kit/rowdescriptor.h"

#include <QSettings>

RowDescriptor::RowDescriptor(const QString &viewName, int columnCount, QObject *parent)
    : QObject(parent), m_viewName(viewName), m_columnCount(columnCount)
{
}

void RowDescriptor::enterGroup(QSettings &settings, const QString &subGroup) const
{
    settings.beginGroup(QStringLiteral("view"));
    settings.beginGroup(m_viewName);
    settings.beginGroup(subGroup);
}

int RowDescriptor::columnWidth(const QString &column) const
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    enterGroup(settings, QStringLiteral("colWidth"));
    const QVariant stored = settings.value(column);
    return stored.isValid() ? stored.toInt() : -1;
}

void RowDescriptor::setColumnWidth(const QString &column, int width)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    enterGroup(settings, QStringLiteral("colWidth"));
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
    for (int i = 0; i <= m_columnCount; ++i)
        permutation.append(settings.value(QString::number(i), i).toInt());
    return permutation;
}

void RowDescriptor::setColumnPermutation(const QList<int> &permutation)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.beginGroup(QStringLiteral("view"));
    settings.beginGroup(m_viewName);
    settings.remove(QStringLiteral("colPermutation"));
    settings.beginGroup(QStringLiteral("colPermutation"));
    for (int i = 0; i < permutation.size(); ++i)
        settings.setValue(QString::number(i), permutation.at(i));
}
