/*
 * Builds the editor for one value node: a combo chooses the kind of value and the matching
 * ElemEditor sits below it. The constructor offers the kinds that the node's place in the tree
 * permits, preselects the one its content shows, and calls editTypeIndexChanged() for the first
 * editor. Later choices run through the same slot, which brings the node to the chosen kind before
 * it replaces the editor.
 */
#include "gui/cmltree/variableeditor.h"

#include "cml/lexer.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <cstdlib>

namespace {

bool belowDataVar(const cml_node *node)
{
    return node->parent && node->parent->type == cml_vari;
}

// A loop iterates over a list: its "_all_" takes no other kind of value.
bool loopList(const cml_node *node)
{
    const cml_node *all = node->parent;
    return all && all->parent && all->parent->type == cml_fors && cml_fixed_son(all->parent, all);
}

}  // namespace

VariableEditor::VariableEditor(cml_node *valueNode, QWidget *parent) : QGroupBox(parent), valueNode(valueNode)
{
    if (!valueNode)
        std::exit(1);
    const bool dataVar = belowDataVar(valueNode);
    if (dataVar)
        setTitle(QStringLiteral("Value"));
    grid = new QGridLayout(this);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Type of the value:"), this));
    editTypeCombo = new QComboBox(this);
    editTypeCombo->installEventFilter(this);
    typeRow->addWidget(editTypeCombo);
    typeRow->addStretch();
    grid->addLayout(typeRow, 0, 0);
    const bool listOnly = loopList(valueNode);
    if (!listOnly)
        editTypeCombo->addItem(QStringLiteral("Simple value"), 0);
    editTypeCombo->addItem(QStringLiteral("List/Set of values"), 1);
    if (dataVar && !listOnly)
        editTypeCombo->addItem(QStringLiteral("Concatenation of strings"), 2);
    // Without "Simple value" the list entry sits at index 0 but still carries data 1, so the slot
    // reads the item data and not the index.
    if (listOnly) {
        editTypeCombo->setCurrentIndex(0);
    } else if (valueNode->content == ATOM_LBRACE) {
        editTypeCombo->setCurrentIndex(1);
    } else if (valueNode->content == ATOM_PLUS) {
        // The concatenation entry exists for data variables alone, so index 2 would select nothing
        // for other nodes.
        if (!dataVar || valueNode->type != cml_elem)
            std::exit(1);
        editTypeCombo->setCurrentIndex(2);
    } else {
        editTypeCombo->setCurrentIndex(0);
    }
    // Connected after the preselection, so that setCurrentIndex() does not build an editor that
    // the direct call would build again.
    connect(editTypeCombo, &QComboBox::currentIndexChanged, this, &VariableEditor::editTypeIndexChanged);
    editTypeIndexChanged();
}

void VariableEditor::editTypeIndexChanged()
{
    bool isInt = false;
    int type = editTypeCombo->currentData().toInt(&isInt);
    if (!isInt || (type != 1 && type != 2))
        type = 0;
    // The QPointers turn null on deletion, so deleting the two unused ones does nothing.
    delete simpleEditor;
    delete listEditor;
    delete concatEditor;
    // The element editor builds its field from the node's current kind, so prepare it first.
    const int content = valueNode->content;
    bool prepared = false;
    // A node that already has the chosen kind matches none of these branches and keeps its value.
    if (type == 0 && (content == 0 || content == ATOM_LBRACE || content == ATOM_PLUS)) {
        llcfg.clearValue(valueNode, ATOM_WORD, 0);
        prepared = true;
    } else if (type == 1 && content != ATOM_LBRACE) {
        llcfg.clearValue(valueNode, ATOM_LBRACE, 0);
    } else if (type == 2 && content != ATOM_PLUS) {
        llcfg.clearValue(valueNode, ATOM_PLUS, 0);
    }
    auto *editor = new ElemEditor(valueNode, nullptr, nullptr, false, 0);
    if (prepared)
        llcfg.clearValue(valueNode, 0, 0);
    (type == 0 ? simpleEditor : type == 1 ? listEditor : concatEditor) = editor;
    connect(editor, &ElemEditor::valueChanged, this, &VariableEditor::valueChanged);
    grid->addWidget(editor, 1, 0);
    emit valueChanged();
}

bool VariableEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Scrolling over the combo must not change the kind, as that would clear the value; the
    // ignored event goes on to the parent widget.
    if (watched == editTypeCombo && event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}
