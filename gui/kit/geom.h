#pragma once

#include <QDockWidget>
#include <QList>
#include <QSplitter>
#include <QString>
#include <QToolBar>

class QMainWindow;

// Mix-in of top-level windows: listed behind the Qt widget base, so the window is
// still a complete widget when ~Geom reads its state.
class Geom
{
public:
    Geom(const QString &name, QWidget *window);
    virtual ~Geom();

    void restoreGeom(int defaultWidth, int defaultHeight);
    QString geometryKey() const;
    QString maximizedKey() const;

private:
    QString name;
    QWidget *window;
};

class Splitter : public QSplitter
{
    Q_OBJECT
public:
    Splitter(QWidget *parent, const QString &name);
    void restorePos();

public slots:
    void storePos(int pos, int index);

private:
    QString name;
};

class DockWidget : public QDockWidget
{
public:
    DockWidget(const QString &title, QMainWindow *parent);
    DockWidget(const QString &title, QWidget *parent);
    void setVisible(bool visible) override;
};

class ToolBar : public QToolBar
{
public:
    ToolBar(const QString &title, QWidget *parent);
};

void fillToolBar(QToolBar *toolBar, const QList<QObject *> &items);
