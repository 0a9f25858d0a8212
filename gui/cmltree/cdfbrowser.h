#pragma once

#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/treeview.h"

#include <QIcon>

struct cdf_node;

// One schema record in the schema browser; its children are the record's sub-records.
class TIGCMLCdf : public TIGCMLBase
{
    Q_OBJECT

public:
    // The record belongs to the static schema and is never freed.
    TIGCMLCdf(cdf_node *record, TIGCMLCdf *parent);

    QVariant data(int column, int role) override;
    static QIcon recordIcon(const cdf_node *record);

    cdf_node *record;
};

// The schema record of a node with all its sub-records, for developers; titled with the
// dotted keyword path of the current record.
class CdfBrowser : public TreeView
{
    Q_OBJECT

public:
    using TreeView::TreeView;

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};
