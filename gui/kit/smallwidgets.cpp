/*
 * Small Qt helpers that derive what they show from a little state: actions that choose or paint
 * their icon, a proxy model that tints rows, an icon composed of two pictures, and a line edit
 * that displays its default. The line edit has the most state: its edited flag decides whether the
 * text is a real value or just the hint, and the focus events swap hint and palette accordingly.
 */
#include "gui/kit/smallwidgets.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

ActionTwoIcons::ActionTwoIcons(const QString &text, const QIcon &checkedIcon, const QIcon &uncheckedIcon,
                               bool checked, QObject *parent)
    : QAction(text, parent), checkedIcon(checkedIcon), uncheckedIcon(uncheckedIcon)
{
    connect(this, &QAction::toggled, this, &ActionTwoIcons::changeIcon);
    setCheckable(true);
    setChecked(checked);
    // A new action is already unchecked, so setChecked(false) emits no toggled and the icon would
    // stay unset without this call.
    changeIcon(checked);
}

void ActionTwoIcons::changeIcon(bool checked)
{
    setIcon(checked ? checkedIcon : uncheckedIcon);
}

AlternatingRowBackground::AlternatingRowBackground(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::UserRole + 1);
}

QVariant AlternatingRowBackground::data(const QModelIndex &index, int role) const
{
    const QVariant value = QSortFilterProxyModel::data(index, role);
    if (role != Qt::BackgroundRole)
        return value;
    // A row without a background of its own stays untinted.
    if (!value.isValid())
        return QVariant();
    const QColor colour = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    // A factor below 100 makes darker() lighten. A brightness of 200 becomes about 185 on even
    // rows and about 216 on odd ones. The row is the proxy's, so the stripes still alternate after
    // sorting.
    return colour.darker(index.row() % 2 == 0 ? 108 : 92);
}

OverlayIcon::OverlayIcon(const QString &fileName) : QIcon(fileName)
{
}

OverlayIcon::OverlayIcon(const QString &baseFile, const QString &overlayFile, int size)
{
    const auto scaled = [size](const QString &file) {
        const QImage image(file);
        // A file that cannot be read gives a null pixmap, which compose() treats as an absent
        // layer.
        return image.isNull() ? QPixmap()
                              : QPixmap::fromImage(image).scaled(size, size, Qt::IgnoreAspectRatio,
                                                                 Qt::FastTransformation);
    };
    compose(scaled(baseFile), scaled(overlayFile));
}

OverlayIcon::OverlayIcon(const QIcon &base, const QIcon &overlay, int size)
{
    compose(base.pixmap(size, size, QIcon::Normal, QIcon::On), overlay.pixmap(size, size, QIcon::Normal, QIcon::On));
}

void OverlayIcon::compose(QPixmap base, const QPixmap &overlay)
{
    if (base.isNull()) {
        if (overlay.isNull())
            return;
        // With no base, the overlay gets a transparent canvas of its own size; with neither
        // picture the icon stays empty.
        base = QPixmap(overlay.size());
        base.fill(Qt::transparent);
    }
    if (!overlay.isNull()) {
        QPainter painter(&base);
        painter.drawPixmap(0, 0, overlay);
    }
    addPixmap(base, QIcon::Normal, QIcon::On);
}

LineEditDefault::LineEditDefault(QWidget *parent) : QLineEdit(parent)
{
    init();
}

LineEditDefault::LineEditDefault(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    init();
}

void LineEditDefault::init()
{
    m_defaultValue = QString();
    format = QStringLiteral("Using default (%1)");
    normalPalette = palette();
    defaultPalette = normalPalette;
    defaultPalette.setColor(QPalette::All, QPalette::Text, QColor(70, 140, 0));
    // A text given to the constructor counts as a real value, not as the default hint.
    if (!text().isEmpty()) {
        edited = true;
        emit realTextChanged();
    } else {
        edited = false;
        setPalette(defaultPalette);
    }
    // textEdited is emitted for user input but not for setText() or clear(), so showing or
    // removing the hint never marks the field as edited.
    connect(this, &QLineEdit::textEdited, this, &LineEditDefault::userEdit);
    showDefault();
}

void LineEditDefault::setDefaultValue(const QString &value)
{
    m_defaultValue = value;
    showDefault();
}

void LineEditDefault::setDefaultFormat(const QString &newFormat)
{
    format = newFormat;
    showDefault();
}

QString LineEditDefault::realText() const
{
    return edited ? text() : QString();
}

void LineEditDefault::showDefault()
{
    // With the initial format and a default of 80 the field reads "Using default (80)". A real
    // value is left untouched.
    if (!edited)
        setText(format.arg(m_defaultValue, 0, QLatin1Char(' ')));
}

void LineEditDefault::userEdit(const QString &newText)
{
    // Deleting all the text returns the field to its default; the hint reappears when the focus
    // leaves.
    edited = !newText.isEmpty();
    emit realTextChanged();
}

void LineEditDefault::focusInEvent(QFocusEvent *)
{
    if (edited)
        return;
    // The hint is removed on entry so that typing starts in an empty field with normal colours.
    setPalette(normalPalette);
    clear();
}

void LineEditDefault::focusOutEvent(QFocusEvent *)
{
    if (edited)
        return;
    setPalette(defaultPalette);
    showDefault();
}

PaintedAction::PaintedAction(const QString &text, const QImage &image, QObject *parent)
    : QAction(text, parent), image(image)
{
    paintDefault();
}

void PaintedAction::paintDefault()
{
    paint(QColor(200, 200, 200, 255));
}

void PaintedAction::paint(const QColor &colour)
{
    QPixmap pixmap(32, 32);
    {
        // The inner block ends the painter before the pixmap is made into an icon.
        QPainter painter(&pixmap);
        QLinearGradient gradient(QPointF(0, 0), QPointF(32, 32));
        // 80 lightens and 120 darkens, so the gradient runs from a lighter top left to a darker
        // bottom right.
        gradient.setColorAt(0, colour.darker(80));
        gradient.setColorAt(1, colour.darker(120));
        painter.setBrush(gradient);
        painter.setPen(QColor(255, 255, 255, 0));
        painter.drawRect(QRect(QPoint(0, 0), QPoint(31, 31)));
        if (!image.isNull())
            painter.drawImage(QRect(0, 0, 31, 31), image);
    }
    setIcon(QIcon(pixmap));
}
