#pragma once

#include "gui/editor/gcmlwidget.h"

class QMenu;

// The editor's actions, menus and toolbar, and its verification in the background.
class EditorActions : public EditorParts
{
public:
    void createActions(GCMLWidget *window, const QString &revision) override;
    void createDocks(GCMLWidget *window) override;
    void refreshErrors(GCMLWidget *window) override;
    void refreshRelevants(GCMLWidget *window) override;

    static EditorActions *standard();

    // The numbers of the insertion menus, in their order, for one place.
    static QList<int> insertionNumbers(int place);
};
