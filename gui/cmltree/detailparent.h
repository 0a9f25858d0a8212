#pragma once

#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "ui_detailparent.h"

#include <QPointer>
#include <QWidget>

struct cml_node;
class QTimer;

// The base of every detail pane: header, constraints, error button and the delayed
// re-verification after an edit. A pane without form is a bare row of another pane.
class DetailParent : public QWidget, public Ui_DetailParent
{
    Q_OBJECT

public:
    DetailParent(TIGCMLCfg *item, QWidget *parent, bool withForm);
    DetailParent(cml_node *node, QWidget *parent, bool withForm);
    ~DetailParent() override;

    virtual bool leaveDetail();
    virtual void setupDetail();

    TIGCMLCfg *getTIGCMLCfg() const { return item; }
    // Disables the editors but not the scrolling of a read-only pane.
    Q_INVOKABLE void setContentsEnabled(bool enabled);
    bool isReadOnlyOrHidden();
    cml_node *paneNode() const { return node; }
    GCMLWidget *paneEditor() const { return editorWindow; }
    bool hasForm() const { return withForm; }
    // The delay from the last change to the refresh request.
    QTimer *refreshTimer() const { return timer; }

    // Gives an edit field the refused look, or takes it away.
    static void markRefused(QWidget *field, bool refused);

signals:
    void changed();
    void nodeContentChanged();

public slots:
    void refreshErrorList();
    void errorListRefreshed();
    void showErrorList();
    void focusTIGCMLCfg(TIGCMLCfg *target);
    void focusNode(cml_node *target);
    void setHidPalette();

protected:
    bool withForm;
    cml_node *node;
    QPointer<TIGCMLCfg> item;
    QPointer<GCMLWidget> editorWindow;

private:
    void setupBase();
    QTimer *timer = nullptr;
};

// The dotted path of an item as the pane headers show it.
QString paneHeaderPath(TIGCMLCfg *item);
