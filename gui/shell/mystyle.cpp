/*
 * Adjusts the Fusion style for table headers and passes every other request on to QProxyStyle.
 */
#include "gui/shell/mystyle.h"

#include <QStyleFactory>

MyStyle::MyStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void MyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    // Made at the first drawing and shared by all instances for the rest of the run.
    static QStyle *arrows = QStyleFactory::create(QStringLiteral("Fusion"));
    if (element == PE_IndicatorHeaderArrow)
        arrows->drawPrimitive(element, option, painter, widget);
    else
        QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect MyStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    QRect r = QProxyStyle::subElementRect(element, option, widget);
    // Sets an absolute position and keeps the size: an arrow spanning y 1 to 8 then spans 4 to 11.
    if (element == SE_HeaderArrow)
        r.moveTop(4);
    return r;
}

int MyStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_HeaderMargin)
        return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
