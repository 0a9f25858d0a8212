#pragma once

#include "gui/cmltree/detailparent.h"

#include <QList>
#include <QPoint>
#include <QPointer>

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

// An application of a section variable: one value row per parameter, whose values can
// be moved; values beyond the definition's parameters can be removed.
class SectVarApplDetail : public DetailParent
{
    Q_OBJECT

public:
    SectVarApplDetail(TIGCMLCfg *item, QWidget *parent);

    QList<QToolButton *> upButtons;
    QList<QToolButton *> downButtons;
    QList<QToolButton *> removeButtons;
    // Per row: the value box and the buttons box, which travel with the value.
    QList<QList<QHBoxLayout *>> rowLayouts;
    // Per row: the label box, which stays with the position.
    QList<QHBoxLayout *> labelLayouts;
    int definedParamCount = 0;
    QPointer<QWidget> movedButton;
    QPoint movedButtonOffset;

protected slots:
    void goToDefinition();
    void moveParamUpwards();
    void moveParamDownwards(int whoMovesDown);
    void moveParamDownwards();
    void removeParam();
    void afterMove();

private:
    cml_node *definition();
};

// The definition of a section variable: its context and its parameters.
class SectVarDefDetail : public DetailParent
{
    Q_OBJECT

public:
    SectVarDefDetail(TIGCMLCfg *item, QWidget *parent);

    QVBoxLayout *paramsLayout = nullptr;

public slots:
    void addParam();
};
