/*
 * Edits one element of the configuration tree, with a widget chosen by the node's content and its
 * schema record: line editor, combo box, check box, list or range. Lists and ranges hold further
 * editors of the same class for their sons, so the widgets mirror the subtree. A single value goes
 * from its widget through a commit method into llcfg.setValue(), and valueChanged is emitted when
 * that succeeds; editors of lists and ranges pass their members' signal on upwards. The order of
 * the sons in the tree and of the editors in the layout must stay the same, since moving a member
 * changes both.
 */
#include "gui/cmltree/elemeditor.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemresources.h"
#include "gui/cmltree/c3hcandidate.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/editor/sharedfiles.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/plaintext.h"
#include "runtime/qt/codec.h"
#include "runtime/util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Values of cml_node::content that this code compares and hands to llcfg directly, so they have to
// equal the ones the library stores.
enum { contentNone = 0, contentDefault = 1, contentWord = 2, contentList = 101, contentPair = 103,
       contentRange = 107, contentConcat = 108, contentShare = 117 };
// A bit of cml_node::flags that excludes the element from its set. It is set and cleared directly
// in setNegate().
enum { flagNegate = 0x80 };

[[noreturn]] void brokenInvariant()
{
    std::exit(1);
}

bool isElem(const cml_node *n)
{
    return n && n->type == cml_elem;
}

// The node itself (when asked) or an element ancestor has one of the contents.
bool chainHas(const cml_node *n, bool self, int a, int b = -1)
{
    if (self && n && (n->content == a || n->content == b))
        return true;
    // The climb ends at the first ancestor that is no element, so whatever encloses the whole
    // value does not count.
    for (const cml_node *p = n ? n->parent : nullptr; isElem(p); p = p->parent)
        if (p->content == a || p->content == b)
            return true;
    return false;
}

QString str(const char *text)
{
    return text ? from8bit(text) : QString();
}

// Gives the enumeration a record links to, or null. A TYPE_NAME record gives null even when its
// link is an enumeration.
cdf_node *enumRecord(const cdf_node *rec)
{
    return rec && rec->link && rec->link->type == cdf_enum && rec->vtype != TYPE_NAME ? rec->link : nullptr;
}

const QColor markColour(255, 228, 35);

} // namespace

// Builds the editor for a node, which must not be null. The branches are tried in order and the
// first match wins: list, file reference, range, enumeration, single word, and the line editor for
// the rest. An enumeration that may hold a list therefore gets a combo box only for its members,
// not for the list as a whole.
ElemEditor::ElemEditor(cml_node *node, QBoxLayout *listLayout, QWidget *parent, bool inVarApp, int mode)
    : QWidget(parent), node(node), listLayout(listLayout), inVarApp(inVarApp), mode(mode)
{
    if (!node)
        brokenInvariant();
    outerLayout = new QHBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    outerLayout->addLayout(column);
    rowLayout = new QHBoxLayout;
    rowLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(rowLayout);

    notLabel = new QLabel(QStringLiteral("NOT"), this);
    notLabel->setToolTip(tr("Excludes given element/list"));
    rowLayout->addWidget(notLabel, 0);
    notLabel->setVisible(negate());

    const cdf_node *rec = node->cdf;
    // List content needs a list or set record, or no record at all on an element node. A list root
    // without content comes here too, so that an empty list can be filled.
    if (node->content == contentConcat
        || (node->content == contentList && (rec ? (rec->flags & (CDF_LIST | CDF_SET)) : isElem(node)))
        || (node->content == contentNone && isListRoot()))
        createListEditor();
    else if (node->content == contentShare)
        createFileReferenceEditor();
    else if (node->content == contentRange)
        createRangeEditor();
    else if (isEnumeration())
        createComboBox();
    else if (rec && rec->vtype == TYPE_WORD) {
        checkBox = new QCheckBox(str(rec->keyword), this);
        primaryWidget = valueWidget = checkBox;
        connect(checkBox, &QCheckBox::stateChanged, this, &ElemEditor::commitCheckBoxValue);
        checkBox->setChecked(node->content != contentNone);
        rowLayout->addWidget(checkBox, 0);
    } else {
        createLineEditor();
    }

    // The bounds of a range get no button because they can only go together with the range. A
    // sublist has its own menu for this, made in createListEditor().
    if (removeIsEnabled() && !(node->parent && node->parent->content == contentRange)
        && node->content != contentList) {
        auto *button = new QToolButton(this);
        button->setIcon(elemIcon("remove"));
        button->setToolTip(tr("Remove"));
        outerLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, &ElemEditor::remove);
    }
}

// The node outlives its editor unless remove() has set the flag, so closing a pane leaves the tree
// as it is.
ElemEditor::~ElemEditor()
{
    if (deleteNodeOnDestroy)
        llcfg.deleteNode(node);
}

// ---- predicates -------------------------------------------------------------------

bool ElemEditor::isEmpty() const
{
    return node->content == contentNone;
}

bool ElemEditor::isEnumeration() const
{
    const cdf_node *rec = node->cdf;
    if (!rec || !enumRecord(rec))
        return false;
    return rec->vtype == TYPE_UINT8 || rec->vtype == TYPE_UINT16 || rec->vtype == TYPE_UINT32
           || rec->vtype == TYPE_UINT64;
}

// Tells whether the user has to supply a value. That is so without a record, for a member inside a
// list or set, in mode 1, and when the schema has no default.
bool ElemEditor::isValueRequired() const
{
    const cdf_node *rec = node->cdf;
    if (!rec)
        return true;
    if ((rec->flags & (CDF_LIST | CDF_SET)) && isElem(node->parent))
        return true;
    return mode == 1 || !(rec->flags & CDF_HASDEF);
}

bool ElemEditor::isBranchHidden() const
{
    return node->flags & 0x40;
}

// The record's flag decides if there is one. Without a record the answer comes from the content of
// the node and its element ancestors, where a list or a concatenation counts.
bool ElemEditor::isList() const
{
    if (node->cdf)
        return node->cdf->flags & CDF_LIST;
    return isElem(node) && chainHas(node, true, contentList, contentConcat);
}

bool ElemEditor::isSet() const
{
    return isSetNode(node);
}

// Works like isList(), but without a record a concatenation does not count, only list content.
bool ElemEditor::isSetNode(cml_node *n)
{
    if (!n)
        return false;
    if (n->cdf)
        return n->cdf->flags & CDF_SET;
    return isElem(n) && chainHas(n, true, contentList);
}

// The outermost list of a value: its parent is no element. Sublists are lists as well but fail
// this test.
bool ElemEditor::isListRoot() const
{
    return isList() && !isElem(node->parent);
}

bool ElemEditor::isConcatenation() const
{
    return node->content == contentConcat;
}

bool ElemEditor::isOutsideVariable() const
{
    const cml_node *n = node;
    while (isElem(n))
        n = n->parent;
    return !n || (n->type != cml_vapp && n->type != cml_vari);
}

// Climbs the whole chain of widgets, because group boxes and the range widget stand between an
// editor and the one that owns it.
ElemEditor *ElemEditor::parentEditor() const
{
    for (QObject *o = parent(); o; o = o->parent())
        if (auto *e = qobject_cast<ElemEditor *>(o))
            return e;
    return nullptr;
}

QString ElemEditor::keyword() const
{
    return node->cdf ? str(node->cdf->keyword) : QString();
}

QString ElemEditor::typeName() const
{
    return node->cdf ? str(node->cdf->tname) : QStringLiteral("no-type");
}

// Entries of members turn null when their editor is destroyed and are not taken out of the list,
// so each use has to skip them.
QList<ElemEditor *> ElemEditor::memberEditors() const
{
    QList<ElemEditor *> living;
    for (const QPointer<ElemEditor> &m : members)
        if (m)
            living.append(m);
    return living;
}

// ---- single values ----------------------------------------------------------------

void ElemEditor::createLineEditor()
{
    // Mode 3 gives 2 whatever the schema says; otherwise a required value gives 0 and an optional
    // one 1. A root value with a default gives 1 in mode 0, but 0 in mode 1.
    const int requirement = mode == 3 ? 2 : isValueRequired() ? 0 : 1;
    lineEditor = new C3HEditor(node, 4, requirement, nullptr, QString(), nullptr);
    explicitWidget = valueWidget = lineEditor;
    connect(lineEditor, &C3HEditor::valueChanged, this, &ElemEditor::commitC3HValue);
    rowLayout->addWidget(lineEditor, 1);
    createFileButtons();
}

void ElemEditor::createComboBox()
{
    const cdf_node *rec = node->cdf;
    comboBox = new QComboBox(this);
    primaryWidget = comboBox;
    rowLayout->addWidget(comboBox, 1);

    QList<C3HCandidate> candidates;
    // Bit 0x40 is what isBranchHidden() reads. It is cleared for the query alone and the saved
    // flags are put back right after, so that looking up candidates does not change the node.
    const unsigned savedFlags = node->flags;
    node->flags &= ~0x40u;
    c3hQuery("", &candidates, 4, node, nullptr);
    node->flags = savedFlags;

    const QString defaultText = str(rec->deftext);
    // An optional wizard row is left empty until the user chooses: its item goes at Finish.
    const bool offersDefault = mode == 0 || (mode == 3 && !(rec->flags & CDF_LIST));
    defaultMarked = false;
    if (rec->flags & CDF_HASDEF) {
        defaultMarked = true;
        if (!(rec->flags & CDF_LIST) && offersDefault)
            comboBox->addItem(tr("<use default> %1").arg(tr("(%1)").arg(defaultText)), QString(QLatin1String("")));
    }

    QString help;
    const cdf_node *type = enumRecord(rec);
    for (const cdf_node *v = type ? type->son : nullptr; v; v = v->next) {
        const QString value = str(v->keyword);
        const QString described = richEscaped(str(v->descr));
        help += value == defaultText ? tr("<dt><b>%1</b> *</dt><dd>%2</dd>").arg(richEscaped(value), described)
                                     : tr("<dt>%1</dt><dd>%2</dd>").arg(richEscaped(value), described);
    }
    help.prepend(tr("<h3>Enumeration %1</h3>%2<h4>Possible values</h4>")
                     .arg(type ? richEscaped(str(type->keyword)) : QString(), richEscaped(str(rec->descr))));
    markRichToolTips(comboBox);
    comboBox->setToolTip(defaultMarked ? tr("<dl>%1</dl>%2").arg(help, tr("* denotes the default option."))
                                       : tr("<dl>%1</dl>").arg(help));

    bool selected = false;
    const QString current = str(node->string).trimmed().toLower();
    for (const C3HCandidate &c : candidates) {
        const QString &t = c.text;
        // The default is marked in the visible text only; the item's data stays the plain value,
        // because commitComboBoxValue() writes the data to the tree.
        if (t == defaultText && !defaultText.isEmpty()) {
            comboBox->addItem(t + QStringLiteral(" *"), t);
            if (!offersDefault) {
                comboBox->setCurrentIndex(comboBox->count() - 1);
                commitComboBoxValue();
            }
        } else {
            comboBox->addItem(t, t);
        }
        if (node->content != contentNone && current == t.trimmed().toLower()) {
            comboBox->setCurrentIndex(comboBox->count() - 1);
            selected = true;
        }
        if (t == QLatin1String("*") && node->content == contentDefault) {
            comboBox->setCurrentIndex(comboBox->count() - 1);
            selected = true;
        }
    }
    // Connected only after filling: adding the first item to an empty box already moves the index
    // from -1 to 0, which would otherwise commit a value nobody chose.
    connect(comboBox, &QComboBox::currentIndexChanged, this, &ElemEditor::commitComboBoxValue);
    // A node without content shows no choice if the schema has no default. Where the default is
    // offered, index 0 is committed by an explicit call, since setting an index that is already
    // current sends no signal.
    if (node->content == contentNone) {
        if (!defaultMarked) {
            comboBox->setCurrentIndex(-1);
        } else if (offersDefault) {
            comboBox->setCurrentIndex(0);
            commitComboBoxValue();
        }
        selected = true;
    }
    markComboBox();

    // The line editor is made for enumerations too, for values that are not among the candidates.
    // createLineEditor() points valueWidget at itself, so the choice between the two widgets has
    // to come after it.
    createLineEditor();
    rowLayout->removeWidget(lineEditor);
    rowLayout->addWidget(lineEditor, 1);
    if (selected) {
        lineEditor->hide();
        valueWidget = comboBox;
    } else {
        comboBox->hide();
        valueWidget = lineEditor;
    }

    if (rec->flags & CDF_SELECT) {
        auto *branch = new QPushButton(this);
        branch->setIcon(QIcon(QPixmap(elemIconPath("branchpoint"))
                                  .scaled(24, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        branch->setToolTip(help);
        // The help browser has no parent and opens as a window of its own, so it is tied to the
        // button's destruction to be freed.
        auto *browser = new InertTextBrowser;
        browser->resize(640, 480);
        browser->setHtml(help);
        connect(branch, &QPushButton::clicked, browser, &QWidget::show);
        connect(branch, &QObject::destroyed, browser, &QObject::deleteLater);
        rowLayout->addWidget(branch);
    }
}

void ElemEditor::markComboBox()
{
    if (!comboBox)
        return;
    if (checkValidityOn && comboBox->currentIndex() < 0 && mode != 4) {
        QPalette marked = comboBox->palette();
        // Each colour group is set, so the mark shows whether the box is active, inactive or
        // disabled.
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            marked.setBrush(QPalette::ColorGroup(g), QPalette::Button, QBrush(markColour));
        comboBox->setPalette(marked);
    } else {
        comboBox->setPalette(palette());
    }
}

// Splits the text of the line editor into value, operator and second value and writes them to the
// node. If a part comes back as -2 or cannot be held as ApplianceText, the node keeps its old
// value and no signal is sent, which is the normal case while the user is still typing.
void ElemEditor::commitC3HValue()
{
    if (!lineEditor)
        brokenInvariant();
    int atom, op, atom2;
    QString text, text2;
    lineEditor->splitValue(atom, text, op, atom2, text2);
    // The parts are the library's tokens of a value it can hold.
    const std::optional<ApplianceText> first = ApplianceText::of(text), second = ApplianceText::of(text2);
    if (atom == -2 || atom2 == -2 || !first || !second)
        return;
    if (llcfg.setValue(node, atom, first->constData(), op, atom2, second->constData(), node->flags, false) == 0)
        emit valueChanged();
}

void ElemEditor::commitCheckBoxValue()
{
    if (!checkBox)
        brokenInvariant();
    const bool on = checkBox->checkState() == Qt::Checked;
    const std::optional<ApplianceText> word = ApplianceText::of(on ? keyword() : QString());
    if (word && llcfg.setValue(node, on ? contentWord : contentNone, word->constData(), 0, 0, nullptr, node->flags, false) == 0)
        emit valueChanged();
}

// Writes the chosen item's data to the node. The text "*" becomes contentDefault, an empty one or
// no selection contentNone, and the rest contentWord. The mark is updated first, so it is right
// even if the library refuses the value.
void ElemEditor::commitComboBoxValue()
{
    if (!comboBox)
        brokenInvariant();
    const QString value = comboBox->currentIndex() < 0 ? QString() : comboBox->currentData(Qt::UserRole).toString();
    markComboBox();
    const int atom = value == QLatin1String("*") ? contentDefault : value.isEmpty() ? contentNone : contentWord;
    const std::optional<ApplianceText> word = ApplianceText::of(value);
    if (word && llcfg.setValue(node, atom, word->constData(), 0, 0, nullptr, node->flags, false) == 0)
        emit valueChanged();
}

// Commits through whichever widget is in use. For a list or range none of the branches applies, as
// the member editors commit their own values.
void ElemEditor::commitValue()
{
    if (valueWidget && valueWidget == explicitWidget)
        commitC3HValue();
    else if (valueWidget && valueWidget == primaryWidget && valueWidget == comboBox)
        commitComboBoxValue();
    else if (valueWidget && valueWidget == primaryWidget && valueWidget == checkBox)
        commitCheckBoxValue();
}

bool ElemEditor::userValue() const
{
    return valueWidget && valueWidget == explicitWidget;
}

// Both widgets exist once createComboBox() has run, so this is true for enumerations and lets the
// user switch between the choices and free text.
bool ElemEditor::userValueIsEnabled() const
{
    return explicitWidget && primaryWidget;
}

// Switches between the combo box and the line editor and commits what the newly shown one holds.
// Calling it without both widgets ends the program, so userValueIsEnabled() has to be asked first.
void ElemEditor::setUserValue(bool on)
{
    if (!explicitWidget || !primaryWidget)
        brokenInvariant();
    explicitWidget->setVisible(on);
    primaryWidget->setVisible(!on);
    valueWidget = on ? explicitWidget : primaryWidget;
    valueWidget->setFocus(Qt::OtherFocusReason);
    commitValue();
    emit valueChanged();
}

// With fromTree the text is built from the node's subtree; otherwise it is what stands in the line
// editor, which may not have been committed. An editor without line editor then gives an empty
// string.
QString ElemEditor::getValue(bool fromTree)
{
    if (fromTree) {
        LLCfgPoolScope scope;
        return str(llcfg.subtreeText(node));
    }
    return lineEditor ? lineEditor->text() : QString();
}

// Sets the value from text and returns false when it does not fit. listOp matters for lists alone,
// and a range is refused as a whole. For a check box, "true" in any case ticks it and other text
// clears it.
bool ElemEditor::setValue(const QString &text, int listOp)
{
    if (node->content == contentConcat || (node->content == contentList && isList())
        || (node->content == contentNone && isListRoot()))
        return setListValue(text, listOp);
    if (node->content == contentRange)
        return false;
    if (node->cdf && node->cdf->vtype == TYPE_WORD && checkBox) {
        checkBox->setChecked(text.toLower() == QLatin1String("true"));
        return true;
    }
    if (isEnumeration() && comboBox) {
        int at = comboBox->findData(text, Qt::DisplayRole, Qt::MatchFixedString);
        // The default's label carries a star, so "tcp" is looked up as "tcp *" if the first search
        // fails. Both searches ignore case.
        if (at < 0)
            at = comboBox->findData(text + QStringLiteral(" *"), Qt::DisplayRole, Qt::MatchFixedString);
        if (at < 0)
            return false;
        comboBox->setCurrentIndex(at);
        return true;
    }
    if (!lineEditor)
        return false;
    lineEditor->setText(text);
    int atom, op, atom2;
    QString first, second;
    lineEditor->splitValue(atom, first, op, atom2, second);
    // Text that is no value of its own ("a{}", "{}") is a string's text: it goes in quoted.
    if (atom == -2 && node->cdf && node->cdf->vtype == TYPE_STR) {
        lineEditor->setText(cmlQuoted(text));
        lineEditor->splitValue(atom, first, op, atom2, second);
    }
    return atom != -2 && atom2 != -2;
}

bool ElemEditor::isValid() const
{
    if (!checkValidityOn)
        return true;
    // A list is valid when each living member is, and a required list also needs at least one
    // member. An optional list may be empty.
    if (listGroupBox) {
        bool any = false;
        for (const QPointer<ElemEditor> &m : members) {
            if (!m)
                continue;
            if (!m->isValid())
                return false;
            any = true;
        }
        return isValueRequired() ? any : true;
    }
    if (node->content == contentRange || (node->cdf && node->cdf->vtype == TYPE_WORD))
        return true;
    if (isEnumeration() && primaryWidget == comboBox.data())
        return !comboBox || comboBox->currentIndex() >= 0 || mode == 4;
    return lineEditor ? lineEditor->isValid() : true;
}

// Stores the switch and hands it down, so that members of nested lists follow the outermost
// editor.
void ElemEditor::setCheckValidity(bool on)
{
    checkValidityOn = on;
    if (listGroupBox) {
        for (const QPointer<ElemEditor> &m : members)
            if (m)
                m->setCheckValidity(on);
    } else if (node->content == contentRange || (node->cdf && node->cdf->vtype == TYPE_WORD)) {
    } else if (isEnumeration() && comboBox) {
        markComboBox();
    } else if (lineEditor) {
        lineEditor->setCheckValidity(on);
    }
}

bool ElemEditor::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// ---- lists ------------------------------------------------------------------------

ElemEditor *ElemEditor::addMember(cml_node *member, QWidget *parent)
{
    auto *editor = new ElemEditor(member, membersLayout, parent, inVarApp, 0);
    members.append(editor);
    connect(editor, &ElemEditor::valueChanged, this, &ElemEditor::valueChanged);
    membersLayout->addWidget(editor);
    return editor;
}

void ElemEditor::createListEditor()
{
    listGroupBox = new QGroupBox;
    const cml_node *n = node;
    while (isElem(n))
        n = n->parent;
    if (!n || (n->type != cml_vapp && n->type != cml_vari))
        listGroupBox->setTitle(typeName() + QLatin1Char(' ') + keyword());
    rowLayout->addWidget(listGroupBox, 1);
    auto *box = new QVBoxLayout(listGroupBox);
    membersLayout = new QVBoxLayout;
    membersLayout->setContentsMargins(0, 0, 0, 0);
    box->addLayout(membersLayout);
    // Going through the sons in order gives each editor the same position in the layout as its
    // node has in the chain.
    for (cml_node *son = node->son; son; son = son->next)
        addMember(son, nullptr);

    auto *buttons = new QHBoxLayout;
    box->addLayout(buttons);
    auto addButton = [&](const QString &icon, const QString &text) {
        auto *b = new QPushButton(QIcon(icon), text, listGroupBox);
        b->setEnabled(!inVarApp);
        buttons->addWidget(b);
        return b;
    };
    connect(addButton(elemIconPath("add"), tr("Append Value")), &QPushButton::clicked, this,
            &ElemEditor::appendListNode);
    // A concatenation takes plain values alone, so it is offered neither sublists nor files.
    if (node->content != contentConcat) {
        connect(addButton(elemIconPath("addlist"), tr("Append Sublist")), &QPushButton::clicked, this,
                &ElemEditor::appendList);
        createSharedFileSelectionMenu(addButton(elemIconPath("addinjection"), tr("Append File")), true);
    }
    if (isSet())
        connect(addButton(elemIconPath("range"), tr("Append Range")), &QPushButton::clicked, this,
                &ElemEditor::appendRange);
    buttons->addStretch();

    if (isElem(node->parent)) {
        auto *actions = new QPushButton(elemIcon("actions"), QString(), this);
        auto *menu = new QMenu(actions);
        auto *removeAction = new AutoTargetAction(QStringLiteral("remove"), this);
        removeAction->setIcon(elemIcon("remove"));
        removeAction->setText(tr("Remove sublist"));
        auto *negateAction = new AutoTargetActionCheckable(QStringLiteral("negate"), this);
        negateAction->setIcon(elemIcon("not"));
        negateAction->setText(tr("Exclude the sublist"));
        menu->addAction(removeAction);
        menu->addAction(negateAction);
        actions->setMenu(menu);
        rowLayout->addWidget(actions, 0);
    }

    // A required list without content gets list content at once, as there is nothing to switch
    // off. An optional one becomes a checkable group whose tick says whether the list exists.
    if (isListRoot()) {
        if (isValueRequired()) {
            if (node->content == contentNone) {
                if (llcfg.setValue(node, contentList, "", 0, 0, nullptr, node->flags, false) != 0)
                    brokenInvariant();
                emit valueChanged();
            }
        } else {
            listGroupBox->setCheckable(true);
            connect(listGroupBox, &QGroupBox::toggled, this, &ElemEditor::listGroupBoxToggled);
            if (node->content == contentNone)
                listGroupBox->setChecked(false);
        }
    }
}

// Clearing the tick takes the sons off the node but keeps their chain in detachedMembers, and
// setting it hangs the same chain back. The member editors are merely hidden, so their nodes stay
// the ones they were made for and no entry is lost.
void ElemEditor::listGroupBoxToggled(bool on)
{
    if (on) {
        node->son = detachedMembers;
        detachedMembers = nullptr;
        node->content = contentList;
    } else {
        detachedMembers = node->son;
        node->son = nullptr;
        node->content = contentNone;
    }
    for (const QPointer<ElemEditor> &m : members)
        if (m)
            m->setVisible(on);
    emit valueChanged();
    llcfg.setModified(1);
}

void ElemEditor::appendListNode()
{
    if (cml_node *added = llcfg.appendValue(node, 0, 0, "", 0, "")) {
        ElemEditor *editor = addMember(added, nullptr);
        if (editor->valueWidget)
            editor->valueWidget->setFocus(Qt::OtherFocusReason);
    }
    emit valueChanged();
}

// Adds a sublist and gives it a first element at once. addList() takes no node, so the position
// has to be set to this one beforehand.
void ElemEditor::appendList()
{
    if (!membersLayout || llcfg.setPosition(node, 1) < 0)
        brokenInvariant();
    if (cml_node *added = llcfg.addList()) {
        ElemEditor *editor = addMember(added, nullptr);
        editor->appendListNode();
    }
    emit valueChanged();
}

// Adds a plain element first and then turns it into a range through its own editor. If the library
// refuses the range, the plain element stays.
void ElemEditor::appendRange()
{
    if (cml_node *added = llcfg.appendValue(node, 0, 0, "", 0, "")) {
        ElemEditor *editor = addMember(added, nullptr);
        if (editor->valueWidget)
            editor->valueWidget->setFocus(Qt::OtherFocusReason);
        editor->setRange(true);
    }
    emit valueChanged();
}

// Operation 0 appends a member with the text, 1 removes one, and other numbers are refused.
bool ElemEditor::setListValue(const QString &text, int listOp)
{
    if (listOp == 0) {
        cml_node *added = llcfg.appendValue(node, 0, 0, "", 0, "");
        if (!added || !membersLayout)
            return false;
        return addMember(added, this)->setValue(text, 0);
    }
    if (listOp == 1) {
        // A text the configuration cannot hold is no member.
        const std::optional<ApplianceText> wanted = ApplianceText::of(text);
        for (cml_node *son = node->son; wanted && son; son = son->next) {
            // Compares the exact bytes and stops at the first match: removing "a" from a, b, a
            // leaves b, a. Sons without a string, such as sublists, are passed over.
            if (son->string && wanted->bytes() == son->string) {
                // The member's editor goes with its node: it must not stay on a dead node.
                for (const QPointer<ElemEditor> &m : members)
                    if (m && m->node == son)
                        delete m.data();
                llcfg.deleteNode(son);
                return true;
            }
        }
        return false;
    }
    return false;
}

// ---- moving and removing ----------------------------------------------------------

ElemEditor *ElemEditor::rangeResolved() const
{
    const ElemEditor *e = this;
    while (e->node->parent && e->node->parent->content == contentRange) {
        e = e->parentEditor();
        if (!e)
            brokenInvariant();
    }
    return const_cast<ElemEditor *>(e);
}

bool ElemEditor::moveUpIsEnabled() const
{
    const ElemEditor *e = rangeResolved();
    const cml_node *n = e->node;
    return n->parent && n->parent->son != n && isElem(n->parent) && e->isList();
}

bool ElemEditor::moveDownIsEnabled() const
{
    const ElemEditor *e = rangeResolved();
    const cml_node *n = e->node;
    return n->next && isElem(n->parent) && e->isList();
}

bool ElemEditor::removeIsEnabled() const
{
    return isList() && isElem(node->parent);
}

void ElemEditor::moveDown()
{
    if (!moveDownIsEnabled())
        return;
    ElemEditor *e = rangeResolved();
    if (!e->listLayout)
        brokenInvariant();
    const int i = e->listLayout->indexOf(e);
    if (i + 1 < e->listLayout->count()) {
        QLayoutItem *item = e->listLayout->itemAt(i + 1);
        auto *next = item ? qobject_cast<ElemEditor *>(item->widget()) : nullptr;
        if (!next)
            brokenInvariant();
        e->listLayout->removeWidget(e);
        e->listLayout->insertWidget(i + 1, e);
        // The chain of sons follows the layout; the predecessor is found in the chain
        // itself, not through the layout.
        cml_node *self = e->node, *other = next->node, *parent = self->parent;
        // Swaps two neighbours in the chain. For A, B, C, D with B moving down, A is linked to C,
        // C to B and B to D, giving A, C, B, D. If the moved node comes first, the parent's son
        // pointer takes the place of A.
        if (parent->son == self) {
            parent->son = other;
        } else {
            cml_node *before = parent->son;
            while (before && before->next != self)
                before = before->next;
            if (!before)
                brokenInvariant();
            before->next = other;
        }
        cml_node *after = other->next;
        other->next = self;
        self->next = after;
    }
    llcfg.setModified(1);
    // Sent by the resolved editor, since this one may be just a bound of the range that moved.
    emit e->valueChanged();
}

void ElemEditor::moveUp()
{
    if (!moveUpIsEnabled())
        return;
    ElemEditor *e = rangeResolved();
    if (!e->listLayout)
        brokenInvariant();
    const int i = e->listLayout->indexOf(e);
    if (i <= 0)
        return;
    QLayoutItem *item = e->listLayout->itemAt(i - 1);
    auto *previous = item ? qobject_cast<ElemEditor *>(item->widget()) : nullptr;
    if (!previous)
        brokenInvariant();
    // Moving up is the same swap seen from the neighbour: an editor at position 2 lets the one at
    // position 1 move down, so the relinking exists once.
    previous->moveDown();
}

// Removes the member together with its node. The focus moves on while the widget still exists, and
// the node is deleted in the destructor. The deletion is put off because the call can come from a
// button inside this very editor, whose click is still being handled.
void ElemEditor::remove()
{
    ElemEditor *e = rangeResolved();
    if (!e->isList())
        brokenInvariant();
    e->focusNextPrevChild(true);
    emit e->valueChanged();
    e->deleteNodeOnDestroy = true;
    e->deleteLater();
}

// ---- ranges -----------------------------------------------------------------------

bool ElemEditor::range() const
{
    return isElem(node->parent) && node->parent->content == contentRange;
}

// Tells whether the range switch applies. The checks on the node come first; the last word is the
// library's, which tests a range at the current position without a node argument, so setPosition()
// has to come directly before.
bool ElemEditor::rangeIsEnabled() const
{
    if (!isVisible())
        return false;
    if (range())
        return true;
    if (!isSet() || node->content == contentList)
        return false;
    if (!node->cdf && !(isElem(node) && chainHas(node, false, contentList)))
        return false;
    if (node->parent && node->parent->content == contentShare)
        return false;
    if ((node->flags & flagNegate) || (node->parent && (node->parent->flags & 0x100)))
        return false;
    if (llcfg.setPosition(node, 0) < 0)
        brokenInvariant();
    return llcfg.testValue(0, "", '-', 0, "", 4) == 0;
}

void ElemEditor::setRange(bool on)
{
    if (llcfg.setPosition(node, 0) < 0)
        brokenInvariant();
    if (on) {
        if (node->son)
            brokenInvariant();
        if (llcfg.testValue(0, "", '-', 0, "", 4) != 0)
            return;
        // Copied, because setValue() is about to rebuild the node that owns this string.
        const QByteArray lower = node->string ? QByteArray(node->string) : QByteArray("");
        const int atom = node->content;
        // An enumeration starts with the same value at both ends, so b becomes b - b. For other
        // types the upper bound starts without content.
        const bool enumeration = isEnumeration();
        if (llcfg.setValue(node, atom, lower.constData(), '-', enumeration ? atom : 0,
                           enumeration ? lower.constData() : "", 0, true)
            != 0)
            return;
        if (node->content != contentRange || !node->son || !node->son->next)
            brokenInvariant();
        // The single-value widgets belong to a node that is now a range, so they go and each bound
        // gets an editor of its own.
        delete lineEditor.data();
        delete comboBox.data();
        createRangeEditor();
        Broadcast::refreshToolButtons();
        emit valueChanged();
    } else if (node->content == contentRange) {
        // The bound editors point at the sons, so they are deleted before setValue() replaces
        // these.
        delete rangeWidget.data();
        cml_node *lower = node->son;
        const int atom = lower ? lower->content : 0;
        const QByteArray text = lower && lower->string ? QByteArray(lower->string) : QByteArray("");
        // The lower bound survives as the single value, so 10-20 becomes 10. If the library does
        // not accept it alone, the node is emptied.
        if (llcfg.testValue(atom, text.constData(), 0, 0, nullptr, 4) != 0)
            llcfg.setValue(node, 0, nullptr, 0, 0, nullptr, 0, false);
        else
            llcfg.setValue(node, atom, text.constData(), 0, 0, nullptr, 0, false);
        if (isEnumeration())
            createComboBox();
        else
            createLineEditor();
        if (valueWidget)
            valueWidget->setFocus(Qt::OtherFocusReason);
        Broadcast::refreshToolButtons();
        emit valueChanged();
    } else {
        ElemEditor *e = parentEditor();
        if (!e)
            return;
        if (e->node->content != contentRange)
            brokenInvariant();
        // The range's editor deletes the range widget, and this bound lives in it. Nothing after
        // this call may touch the object.
        e->setRange(false);
    }
}

void ElemEditor::createRangeEditor()
{
    if (!isSet() || (!node->cdf && (node->content == contentList || !chainHas(node, false, contentList))))
        brokenInvariant();
    if (node->content != contentRange || !node->son || !node->son->next)
        brokenInvariant();
    // A bound without a record takes the one of the range; its editor needs it to choose between
    // combo box and line editor.
    for (cml_node *bound : {node->son, node->son->next})
        if (!bound->cdf)
            bound->cdf = node->cdf;
    if (lineEditor)
        lineEditor->hide();
    if (comboBox)
        comboBox->hide();
    rangeWidget = new QWidget;
    auto *layout = new QHBoxLayout(rangeWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(rangeWidget, 0);
    // The bounds get no list layout, because moving is left to the range's editor through
    // rangeResolved().
    auto *lower = new ElemEditor(node->son, nullptr, nullptr, false, 0);
    layout->addWidget(lower);
    layout->addWidget(new QLabel(QStringLiteral("-")));
    auto *upper = new ElemEditor(node->son->next, nullptr, nullptr, false, 0);
    layout->addWidget(upper);
    if (lower->comboBox)
        lower->comboBox->setFocus();
    else if (lower->lineEditor)
        lower->lineEditor->setFocus();
    connect(lower, &ElemEditor::valueChanged, this, &ElemEditor::valueChanged);
    connect(upper, &ElemEditor::valueChanged, this, &ElemEditor::valueChanged);
    rowLayout->removeWidget(rangeWidget);
    rowLayout->addWidget(rangeWidget, 0);
    // This matches neither the explicit nor the primary widget, so commitValue() does nothing here
    // and the bounds commit themselves.
    valueWidget = rangeWidget;
}

// ---- negation ---------------------------------------------------------------------

bool ElemEditor::negate() const
{
    return isSetNode(node) && (node->flags & flagNegate);
}

// A bound cannot be excluded alone, nor can a root list. For other members the library tests the
// flags with 0x84 added, that is flagNegate and 0x04, and the node's own flags stay unchanged.
bool ElemEditor::negateIsEnabled() const
{
    if (node->parent && node->parent->content == contentRange)
        return false;
    if (isListRoot() || !isList())
        return false;
    if (llcfg.setPosition(node, 0) < 0)
        brokenInvariant();
    return llcfg.testValue(0, "", 0, 0, nullptr, node->flags | 0x84) == 0;
}

// Changes the bit in the node directly and not through setValue(), so the configuration has to be
// marked as modified here. Other bits are kept: 0xC0 becomes 0x40 when switched off.
void ElemEditor::setNegate(bool on)
{
    if (on)
        node->flags |= flagNegate;
    else
        node->flags &= ~unsigned(flagNegate);
    notLabel->setVisible(on);
    llcfg.setModified(1);
    emit valueChanged();
}
