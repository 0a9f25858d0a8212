#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QScrollBar>
#include <QTreeView>

// A tree view that scrolls sideways only when the user asks, keeps the current column
// when moving up and down, and can follow the end of a growing model.
class NonAutoHScrollingTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit NonAutoHScrollingTreeView(QWidget *parent = nullptr);

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    void keepAtEndChanged(bool);
    void currentLineChanged(QString text);
    void currentCellChanged(QModelIndex current, QModelIndex old);

public slots:
    virtual void jumpToEnd(bool newState);
    virtual void jumpToBeginning();
    virtual void jumpToEnd();
    virtual void lineUpColumns();
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    bool keepAtEnd = false;
    int jumpingToEnd = 0;
};

inline size_t qHash(const QColor &colour, size_t seed = 0) noexcept
{
    return ::qHash(uint(colour.red() << 16 | colour.green() << 8 | colour.blue()), seed);
}

// Vertical scroll bar with coloured marks for rows, painted over its groove.
class ScrollBar : public QScrollBar
{
public:
    using Run = QPair<int, int>; // first row, number of further rows

    explicit ScrollBar(QWidget *parent = nullptr);

    void setTicks(const QColor &colour, QList<int> rows);
    const QHash<QColor, QList<Run>> &tickRuns() const { return ticks; }
    // Vertical span (top, bottom) of one run's mark within a usable length.
    static QPair<int, int> markSpan(int usable, const Run &run, int rowCount);

    int rowCount = -1;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QHash<QColor, QList<Run>> ticks;
};
