#pragma once

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QSortFilterProxyModel>
#include <QString>

// A checkable action whose icon tells its state.
class ActionTwoIcons : public QAction
{
    Q_OBJECT

public:
    ActionTwoIcons(const QString &text, const QIcon &checkedIcon, const QIcon &uncheckedIcon, bool checked,
                   QObject *parent);

public slots:
    void changeIcon(bool checked);

private:
    QIcon checkedIcon;
    QIcon uncheckedIcon;
};

// Tints the model's row backgrounds alternately darker and lighter; sorts by the sort key.
class AlternatingRowBackground : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit AlternatingRowBackground(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// An icon made of a base picture with an overlay painted over it.
class OverlayIcon : public QIcon
{
public:
    explicit OverlayIcon(const QString &fileName);
    OverlayIcon(const QString &baseFile, const QString &overlayFile, int size);
    OverlayIcon(const QIcon &base, const QIcon &overlay, int size);

private:
    void compose(QPixmap base, const QPixmap &overlay);
};

// A line edit that shows in green which default applies until the user types a value.
class LineEditDefault : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString realText READ realText NOTIFY realTextChanged)

public:
    explicit LineEditDefault(QWidget *parent = nullptr);
    LineEditDefault(const QString &text, QWidget *parent = nullptr);

    void setDefaultValue(const QString &value);
    void setDefaultFormat(const QString &format);
    const QString &defaultValue() const { return m_defaultValue; }
    bool isEdited() const { return edited; }
    QString realText() const;
    void showDefault();

public slots:
    void userEdit(const QString &text);

signals:
    void realTextChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void init();

    QString m_defaultValue;
    QString format;
    bool edited = false;
    QPalette normalPalette;
    QPalette defaultPalette;
};

// An action whose 32 x 32 icon is a colour gradient with a picture on top.
class PaintedAction : public QAction
{
    Q_OBJECT

public:
    PaintedAction(const QString &text, const QImage &image, QObject *parent);

    void paintDefault();
    void paint(const QColor &colour);

private:
    QImage image;
};
