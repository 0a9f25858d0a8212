#pragma once

#include "gui/kit/autotarget.h"
#include "gui/kit/treeitembase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

struct cml_node;
class GCMLWidget;
class QAction;
class QStackedWidget;
class TIGCMLCfg;

// Common base of the configuration-tree items.
class TIGCMLBase : public TreeItemBase
{
    Q_OBJECT

public:
    TIGCMLBase() = default;
};

class TIGCMLNode : public TIGCMLBase
{
    Q_OBJECT

public:
    explicit TIGCMLNode(int value) : value(value) {}
    int value;
};

// Builds the detail pane of the current item. The panes come with their own subsystem;
// until one is installed an item shows no pane.
class DetailPaneFactory
{
public:
    virtual ~DetailPaneFactory() = default;
    // The pane for the item's node, or null when that kind of node has none.
    virtual QWidget *createPane(TIGCMLCfg *item) = 0;
    // Asked before another item becomes current; false keeps the current one.
    virtual bool leavePane(QWidget *pane) = 0;

    static DetailPaneFactory *instance();
    static void install(DetailPaneFactory *factory);
};

// The GUI item of one configuration node. Element nodes get no item; a run of plain
// comment lines is one item standing for nodeLength nodes.
class TIGCMLCfg : public TIGCMLBase, public AutoTargetActionTarget
{
    Q_OBJECT

public:
    TIGCMLCfg(TIGCMLCfg *parent, QStackedWidget *detailStack, cml_node *node, bool single);
    ~TIGCMLCfg() override;

    QVariant data(int column, int role) override;
    void showDetail() override;
    void hideDetail() override;
    bool leaveDetail() override;
    bool skipDetailOnSearch() override;

    virtual QString path(bool nameOnly = false);

    // The resource of the item's icon, empty when it has none.
    QString iconName();

    bool isOfType(const char *type);
    bool isProxy() { return isOfType("proxy"); }
    bool isInterface() { return isOfType("interface"); }
    bool isRoutes() { return isOfType("routes"); }
    bool isOpenvpn() { return isOfType("openvpn"); }
    bool isIpsec() { return isOfType("ipsec"); }
    bool isIpsecGlobal() { return isOfType("ipsec-global"); }
    bool isAcl() { return isOfType("acl"); }
    bool isFilterAcl();
    bool isRelevantsComponent() { return isProxy() || isOpenvpn() || isIpsec(); }

    TIGCMLCfg *childOfType(const char *type, bool previous = false);
    TIGCMLCfg *childOfTypes(const QStringList &types);
    cml_node *findChildNode(const char *name);
    void findNodesByPath(QList<cml_node *> &nodes, QStringList types, const QString &element);
    QString sharedFilePath();
    TIGCMLCfg *aclDefinition();
    int aclState();
    int filterAclState();

    bool isHidden();
    bool isInInclude();
    bool isReadOnly(bool ofParent = false);
    GCMLWidget *editorWindow();
    bool treeHasFocus();
    QModelIndexList selectedRows(int mode);
    cml_node *lastNode(cml_node *first);
    void refreshAfterChange();
    TIGCMLCfg *parentCfg();

    static bool isCommentGroup(cml_node *node);

    cml_node *node;
    int nodeLength = 1;
    int relevanceMark = 0;
    bool inVariableApplication = false;
    QAction *dbgDumpAction;
    QAction *cdfDumpAction;
    QStackedWidget *detailStack;
    QPointer<QWidget> detail;

public slots:
    void nodeLengthChanged(int length);
    void showDbg() {}

private:
    QString headText();
    QString commentText(bool toolTip);
};

// Makes the tree's icons available; the items and the editor window call it.
void initTreeResources();

// Same as isCommentGroup, for the other subsystems.
bool isStructuredComment(cml_node *node);
