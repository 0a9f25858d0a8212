#pragma once
#include <QProxyStyle>

// The application style: Fusion with tighter header margins and the sort arrow drawn by
// a second, shared Fusion style a little lower in the section.
class MyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    MyStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
