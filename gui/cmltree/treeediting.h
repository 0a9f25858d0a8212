#pragma once

#include "gui/cmltree/tigcmlcfg.h"

#include <QHash>

struct cdf_node;

// The structural edits of the configuration tree: every change asks the engine first and
// then brings the items into step with the nodes.
class TreeEditor : public TreeEditing
{
public:
    static TreeEditor &instance();

    void addNode(TIGCMLCfg *item, int nodeType, int appendType) override;
    void addDataVar(TIGCMLCfg *item, int appendType) override;
    void addFor(TIGCMLCfg *item, int appendType) override;
    void addInclude(TIGCMLCfg *item, int appendType) override;
    void addComment(TIGCMLCfg *item, int appendType) override;
    void addSwitchCase(TIGCMLCfg *item, int appendType) override;
    void remove(TIGCMLCfg *item) override;
    void setHide(TIGCMLCfg *item, bool hide) override;
    // Hides or shows the node of this one item, whatever is selected; false when the
    // engine refuses.
    bool hideItem(TIGCMLCfg *item, bool hide);

    // 0 position set, 1 not allowed here, -1 impossible.
    int prepareInsert(TIGCMLCfg *item, int appendType, int actionKind);
    TIGCMLCfg *insertNode(TIGCMLCfg *item, cml_node *node, int appendType, int nodeLength);
    // Asks for the node with the node creation dialog; a given type skips the question.
    TIGCMLCfg *addNode(TIGCMLCfg *item, int nodeType, int appendType, const QString &chosenType,
                       const QString &chosenName);
    // A section of the record; a wanted name that is taken gets "_" and the first free number.
    TIGCMLCfg *addSection(TIGCMLCfg *item, cdf_node *record, const QString &name, int appendType);
    TIGCMLCfg *addDataVar(TIGCMLCfg *item, int appendType, const QString &name);
    void remove(TIGCMLCfg *item, bool force, bool save, int group, bool onlyThis, bool refreshView);
    void undelete(TIGCMLCfg *item);
    void moveDown(TIGCMLCfg *item, bool up);
    void copy(TIGCMLCfg *item, bool cut);
    void paste(TIGCMLCfg *item);
    // Whether paste would put the clipboard into (or behind) the item.
    bool pasteFits(TIGCMLCfg *item, bool into);
    // The engine's words refusing the clipboard at both places paste tries, or refusing
    // the last removal's return; empty when it is allowed.
    QString pasteRefusal(TIGCMLCfg *item);
    QString undeleteRefusal();
    TIGCMLCfg *toCommentGroup(TIGCMLCfg *item);
    bool rename(TIGCMLCfg *item, const QString &title);
    void addCommentLine(TIGCMLCfg *item, const QString &text);
    void setCommentLine(TIGCMLCfg *item, const QString &key, const QString &text);

    // A newly loaded tree starts with an empty undelete stack: the groups of the last
    // tree's removals go with it (their nodes' memory is handed out again).
    void forgetUndeleteGroups() { undeleteGroups.clear(); }
    bool hasUndeleteGroups() const { return !undeleteGroups.isEmpty(); }

    int clipboardCount = 0;

private:
    // A section or item of the record: "*" and names as the engine takes them.
    TIGCMLCfg *addRecord(TIGCMLCfg *item, cdf_node *record, const QString &name, int appendType, bool makeUnique);
    bool pasteHere(TIGCMLCfg *item, bool into, int &failed);
    void failureBox(TIGCMLCfg *item, const QString &text, bool critical);

    // Undelete grouping of each deleted node: bit 0 restores it with the next restored
    // node, bit 1 says another item of the same deletion follows.
    QHash<cml_node *, int> undeleteGroups;
    bool multipleDeletion = false;
};

void installTreeEditing();
