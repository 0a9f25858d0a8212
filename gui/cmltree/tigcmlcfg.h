#pragma once

#include "cml/llcfg.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/treeitembase.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

struct cml_node;
struct cdf_node;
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

// The editing operations behind the item actions (adding nodes, removing); they come
// with their own subsystem. Until they are installed the item refuses those actions.
class TreeEditing
{
public:
    virtual ~TreeEditing() = default;
    // appendType: 1 first son, 2 last son, 4 behind the item.
    virtual void addNode(TIGCMLCfg *item, int nodeType, int appendType) = 0;
    virtual void addDataVar(TIGCMLCfg *item, int appendType) = 0;
    virtual void addFor(TIGCMLCfg *item, int appendType) = 0;
    virtual void addInclude(TIGCMLCfg *item, int appendType) = 0;
    virtual void addComment(TIGCMLCfg *item, int appendType) = 0;
    virtual void addSwitchCase(TIGCMLCfg *item, int appendType) = 0;
    virtual void remove(TIGCMLCfg *item) = 0;
    virtual void setHide(TIGCMLCfg *item, bool hide) = 0;

    static TreeEditing *instance();
    static void install(TreeEditing *editing);
};

// The GUI item of one configuration node. Element nodes get no item; a run of plain
// comment lines is one item standing for nodeLength nodes.
class TIGCMLCfg : public TIGCMLBase, public AutoTargetActionTarget
{
    Q_OBJECT
    Q_PROPERTY(bool moveUpIsEnabled READ moveUpIsEnabled)
    Q_PROPERTY(bool moveDownIsEnabled READ moveDownIsEnabled)
    Q_PROPERTY(bool removeIsEnabled READ removeIsEnabled)
    Q_PROPERTY(bool undeleteIsEnabled READ undeleteIsEnabled)
    Q_PROPERTY(bool hideIsEnabled READ hideIsEnabled)
    Q_PROPERTY(bool hide READ hide WRITE setHide)
    Q_PROPERTY(bool cutIsEnabled READ cutIsEnabled)
    Q_PROPERTY(bool copyIsEnabled READ copyIsEnabledProperty)
    Q_PROPERTY(bool pasteIsEnabled READ pasteIsEnabled)
    // Why a greyed action is refused, as the engine says it; empty where nothing is said.
    Q_PROPERTY(QString pasteRefusal READ pasteRefusal)
    Q_PROPERTY(QString undeleteRefusal READ undeleteRefusal)
    Q_PROPERTY(bool expandRecursivelyIsEnabled READ expandRecursivelyIsEnabled)
    Q_PROPERTY(bool collapseRecursivelyIsEnabled READ collapseRecursivelyIsEnabled)
    Q_PROPERTY(bool showExpandedIsEnabled READ showExpandedIsEnabled)
    Q_PROPERTY(bool showExpandedAllIsEnabled READ showExpandedAllIsEnabled)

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
    // The same questions of a node's schema record, for walks over nodes.
    static bool isOfType(const cdf_node *record, const char *type);
    static bool isRelevantsComponent(const cdf_node *record);
    // While one lives, item texts are printed into its pool: a walk that prints thousands
    // of head lines opens one pool instead of one for each.
    class TextBatch
    {
    public:
        TextBatch();
        ~TextBatch();
        TextBatch(const TextBatch &) = delete;
        TextBatch &operator=(const TextBatch &) = delete;

    private:
        LLCfgPoolScope scope;
    };
    // While one lives, the items made call it back with the count made so far, once per
    // `every` items: a large tree's build shows its progress and lets the window answer.
    class BuildWatch
    {
    public:
        BuildWatch(int every, std::function<void(int made)> tick);
        ~BuildWatch();
        BuildWatch(const BuildWatch &) = delete;
        BuildWatch &operator=(const BuildWatch &) = delete;

        int every;
        int made = 0;
        std::function<void(int)> tick;
        BuildWatch *outer;
    };
    // While one lives, the tree being built was just loaded and no edit came since: its
    // sons have no items but those its build makes, and none is looked up before it is made.
    class LoadedTreeBuild
    {
    public:
        LoadedTreeBuild();
        ~LoadedTreeBuild();
        LoadedTreeBuild(const LoadedTreeBuild &) = delete;
        LoadedTreeBuild &operator=(const LoadedTreeBuild &) = delete;

    private:
        bool outer;
    };
    // The items a tree made for this node holds, itself included.
    static int itemCount(const cml_node *node);
    // Room for this many more items, made at once: the table of live items grows once.
    static void expectItems(int count);
    // The items of the node's sons, as made when first asked for.
    static int sonItemCount(const cml_node *node);
    // The item of a node, made (with those of its father's other sons) when the node has
    // none yet because its father's sons were not asked for; null where a node gets no item.
    // Every lookup of a node's item goes through here.
    static TIGCMLCfg *itemOf(const cml_node *node);
    // An item's children are made when first asked for: a large tree's open makes what it
    // shows. Once made they follow the edits as before.
    // sonItems: sonItemCount of the node, when the caller has counted them already.
    void makeSons(int sonItems = -1);
    bool sonsMade() const { return sonsAreMade; }
    int childCount() override;
    bool hasChildItems() override;
    TreeItemBase *child(int row) override;
    void insertChild(TreeItemBase *child, int row, bool notify) override;
    // Whether a son of this kind gets an item whose children are the items of its own
    // sons (elements get none; a comment's item has no children).
    static bool hasOwnItems(const cml_node *node);
    // The live item of a node, or null: a node's host pointer can outlive its item.
    static TIGCMLCfg *itemOfNode(const cml_node *node);
    bool isProxy() { return isOfType("proxy"); }
    bool isInterface() { return isOfType("interface"); }
    bool isRoutes() { return isOfType("routes"); }
    bool isOpenvpn() { return isOfType("openvpn"); }
    bool isIpsec() { return isOfType("ipsec"); }
    bool isIpsecGlobal() { return isOfType("ipsec-global"); }
    bool isAcl() { return isOfType("acl"); }
    bool isFilterAcl();
    bool isRelevantsComponent();

    TIGCMLCfg *childOfType(const char *type, bool previous = false);
    TIGCMLCfg *childOfTypes(const QStringList &types);
    cml_node *findChildNode(const char *name);
    // The same by a keyword the code names: one the configuration cannot hold names nothing.
    cml_node *findChildNode(const QString &name);
    // Sets the son element of that keyword as the value editor does; false when there is
    // none or the engine refuses the value.
    bool setElementValue(const char *element, const QString &value);
    void findNodesByPath(QList<cml_node *> &nodes, QStringList types, const QString &element);
    QString sharedFilePath();
    // A comment line as the node's first son.
    void addCommentLine(const QString &text);
    // Replaces the text of the son comment that starts with the key, or adds the line.
    void setCommentLine(const QString &key, const QString &text);
    // Includes and shared files of a configuration opened from the appliance. A null
    // path lets the user choose the file; appendType as for the tree edits.
    TIGCMLCfg *addInclude(const QString &path = QString(), int appendType = 2, int verbose = 1);
    // Replaces the local copy of the shared file of this "path" item with a local file;
    // what names the kind of file in the texts.
    bool uploadSharedFile(const QString &what, bool pathGiven);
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

    // The node's text as the appliance reads it, section variables and includes expanded;
    // without expansion a variable or include is its one indented line. Null for comments.
    QString getExpanded(cml_node *node, bool expandVarsIncls = true);
    QString getExpandedHtml(cml_node *node, bool expandVarsIncls = true);

    // Numbered actions: a node kind ORed with where to add (1 first son, 2 last son, 4 behind).
    int isActionEnabled(int actionID) override;
    QIcon getActionIcon(int actionID) override;
    void performAction(int actionID) override;
    QString getActionTitle(int actionID) override;
    // The answer of the rules alone, whether or not the operations are there.
    int actionState(int actionID);
    void contextMenu() override;

    bool moveUpIsEnabled();
    bool moveDownIsEnabled();
    bool removeIsEnabled();
    bool undeleteIsEnabled();
    bool hideIsEnabled();
    bool hide();
    void setHide(bool hide);
    bool cutIsEnabled();
    bool copyIsEnabled(bool forCut);
    bool copyIsEnabledProperty() { return copyIsEnabled(false); }
    bool pasteIsEnabled();
    QString pasteRefusal();
    QString undeleteRefusal();
    bool expandRecursivelyIsEnabled() { return true; }
    bool collapseRecursivelyIsEnabled() { return true; }
    bool showExpandedIsEnabled();
    bool showExpandedAllIsEnabled() { return showExpandedIsEnabled(); }
    bool canInsertInto();

    cml_node *node;
    int nodeLength = 1;
    int relevanceMark = 0;
    bool inVariableApplication = false;

private:
    // Beside the flag above, in its padding: thousands of items are made at an open.
    bool sonsAreMade = false;

public:
    // Made when first asked for.
    QAction *dbgDumpAction();
    QAction *cdfDumpAction();
    QStackedWidget *detailStack;
    QPointer<QWidget> detail;

private:
    // The node the item was made for, its key among the live items.
    const cml_node *madeFor;
    QAction *dbgDump = nullptr;
    QAction *cdfDump = nullptr;

public:

public slots:
    void nodeLengthChanged(int length);
    void expandRecursively();
    void collapseRecursively();
    void removeThisNodeAction() override;
    // The window's "remove" action (menu, shortcut, toolbar, item menu) ends here.
    void remove() { removeThisNodeAction(); }
    void showDbg() {}
    void showExpanded(bool all = false);
    void showExpandedAll() { showExpanded(true); }
    // Hides (false) or shows (true) this item's own node when its state differs; a check
    // box's toggled(bool) may drive it.
    void setVisible(bool visible);
    virtual void showCdf();
    void moveUp();
    void moveDown();
    void undelete();
    // Asks for a new name of the node's section; true when the name was changed. The
    // callers refresh the view.
    bool rename(const QString &title = QString());
    void cut();
    void copy();
    void paste();

private:
    QString headText();
    QString commentText(bool toolTip);
};

// Makes the tree's icons available; the items and the editor window call it.
void initTreeResources();

// Same as isCommentGroup, for the other subsystems.
bool isStructuredComment(cml_node *node);
// The directory includes are named from: the header's cfgpath, else the engine's root,
// else the appliance's configuration directory.
QString includeRoot();
