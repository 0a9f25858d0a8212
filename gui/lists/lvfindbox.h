#pragma once

#include <QDialog>

#include "ui_lvfindbox.h"

class ListViewWidget;
class RowDescriptor;
class TIMatcherMarkerRoot;

// The find dialog of a list window: each new condition becomes a marker, then the window
// finds the next line that the selected marker marks.
class LVFindBox : public QDialog, public Ui_LVFindBox
{
    Q_OBJECT

public:
    LVFindBox(QWidget *parent, ListViewWidget *listView, RowDescriptor *rowDescriptor, TIMatcherMarkerRoot *markerRoot);

public slots:
    void find(bool next);
    void find() { find(true); }
    void findPrev() { find(false); }
    void changed();
    void focusText();

private:
    RowDescriptor *rowDescriptor;
    TIMatcherMarkerRoot *markerRoot;
    ListViewWidget *listView;
    QString lastCondition;
};
