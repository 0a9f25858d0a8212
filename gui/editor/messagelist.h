#pragma once

#include "ui_cmlerrwidget.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class GCMLWidget;
class QTreeWidgetItem;

// The verifier's messages, one row per line under a row per verified system; a row that
// names a node leads to it. In baseline mode (the wizards) the lines present at
// construction are greyed and not counted.
class CmlErrWidget : public QWidget, public Ui_CmlErrWidget
{
    Q_OBJECT
public:
    CmlErrWidget(QWidget *parent, GCMLWidget *owner, bool compareToBaseline);

    // Verifies at once and shows the lines; the library's result (0 all systems verified).
    int refresh();
    // Shows the lines of a run made elsewhere.
    void fill(const QStringList &lines);
    int count() const { return int(messages.size()); }
    // The path of the node a row names, empty when none.
    static QString rowPath(QTreeWidgetItem *row);

    QPointer<GCMLWidget> owner;
    QStringList messages;
    QStringList baseline;
    const bool compareToBaseline;

public slots:
    void nextErr();

protected slots:
    void itemActivated(QTreeWidgetItem *row, int column);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void jumpTo(const QString &path);
};
