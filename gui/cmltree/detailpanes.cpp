/*
 * Builds the pane that edits the current tree item: Panes picks a class by the node's type, and
 * that class reads and writes the node directly. Typed names go through ApplianceText::of and then
 * to the engine's testRename or rename; a refused one marks its field and leaves the node alone,
 * an accepted one emits changed and refreshes the headings that show it. Parameter rows are panes
 * too, placed inside another pane and passing their changes on to it. Adding nodes depends on the
 * engine's current position, which is shared, so it is set or checked just before.
 */
#include "gui/cmltree/detailpanes.h"
#include "gui/kit/plaintext.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/cmlelemtypedesc.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/variableeditor.h"
#include "gui/cmltree/varpanes.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/browser.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/ownedloop.h"
#include "gui/lists/detailwidget.h"
#include "runtime/qt/codec.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Ends the program where tree, pane and configuration no longer agree. It does not return, so the
// code after a failed test may use the pointer without testing it again.
[[noreturn]] void brokenInvariant()
{
    std::exit(1);
}

QString nodeString(const cml_node *node)
{
    return node && node->string ? from8bit(node->string) : QString();
}

QString definitionTitle(const QString &name)
{
    return QStringLiteral("<h2>Definition of data variable <i>") + richEscaped(name) + QStringLiteral("</i></h2>");
}

// The text goes into the markup unescaped, so it has to be fixed wording like the two labels built
// below, not a name from the configuration.
QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("<b>") + text + QStringLiteral("</b>"), parent);
    label->setTextFormat(Qt::RichText);
    return label;
}

}  // namespace

// ---- comments

CommentDetail::CommentDetail(TIGCMLCfg *item, int count, QWidget *parent)
    : DetailParent(item, parent, true), commentCount(count), structured(isStructuredComment(node))
{
    title->setText(QStringLiteral("<h2>Comment:</h2>"));
    commentEdit = new InertTextEdit(this);
    commentEdit->setFontFamily(QStringLiteral("Courier"));
    commentEdit->setAcceptRichText(false);
    contentsLayout->addWidget(commentEdit, 0, 0);
    contentsLayout->setRowStretch(0, 1);
    // A comment comes in two shapes: a structured one keeps its lines as children of the node, a
    // plain one is a run of sibling nodes that starts at the node itself.
    QString text;
    if (structured) {
        // The group's own lines, as they are written back: the marker and its blank go.
        QStringList lines;
        for (cml_node *c = node->son; c; c = c->next) {
            QString line = nodeString(c);
            if (line.startsWith(QLatin1Char('#')))
                line.remove(0, 1);
            if (line.startsWith(QLatin1Char(' ')))
                line.remove(0, 1);
            lines << line;
        }
        text = lines.join(QLatin1Char('\n'));
    } else {
        // Reads at most commentCount siblings and stops early at one that is no comment. Only the
        // "#" goes: "# a" is shown with its leading blank, and textChanged puts back just the "#",
        // so an untouched line keeps its bytes. Line breaks stand between lines, so three lines
        // get two.
        int n = 0;
        for (cml_node *c = node; c && c->type == cml_comm && n < commentCount; c = c->next) {
            QString line = nodeString(c);
            if (line.startsWith(QLatin1Char('#')))
                line.remove(0, 1);
            text += line;
            if (++n != commentCount)
                text += QLatin1Char('\n');
        }
    }
    commentEdit->setPlainText(text);
    // Only comment lines are written back: a group holding anything else is shown, not edited.
    if (structured)
        for (cml_node *c = node->son; c; c = c->next)
            if (c->type != cml_comm)
                commentEdit->setReadOnly(true);
    // Each change starts the 300 ms again, so the comment is written once typing pauses and not at
    // every key. The connection is made after the text is loaded, so opening the pane writes
    // nothing.
    auto *delay = new QTimer(this);
    delay->setSingleShot(true);
    delay->setInterval(300);
    connect(commentEdit, &QTextEdit::textChanged, delay, qOverload<>(&QTimer::start));
    connect(delay, &QTimer::timeout, this, &CommentDetail::textChanged);
    path->setText(paneHeaderPath(item));
    descriptionLabel->hide();
    description->hide();
}

void CommentDetail::textChanged()
{
    // A text the configuration cannot keep as typed is refused whole: the field turns
    // yellow and the comment stays as it was, with the engine's message in the debug log.
    const QString typed = typedText(commentEdit->document());
    const std::optional<ApplianceText> whole = ApplianceText::of(typed);
    // Line by line as the configuration holds them: each with its "#".
    QList<QByteArray> lines;
    // An empty line is kept as a lone "#": "a", an empty line and "b" become "#a", "#" and "#b".
    // Splitting gives at least one piece, so an emptied plain comment still has one line.
    if (whole)
        for (const QByteArray &line : whole->bytes().split('\n'))
            lines << '#' + line;
    bool refused = !whole;
    // All lines are tested before the first is written, so a refusal on the last one cannot leave
    // the comment half changed.
    if (!structured)
        for (const QByteArray &line : std::as_const(lines))
            refused = refused || llcfg.testComment(node, line.constData()) != 0;
    markRefused(commentEdit, refused);
    if (refused)
        return;
    if (structured) {
        // Line for line what the pane shows; blanks alone leave the group empty.
        llcfg.setComment(node, typed.trimmed().isEmpty() ? "" : (whole->bytes() + '\n').constData());
        emit changed();
        return;
    }
    // Lines that old and new text share are overwritten in place; after that either lines are
    // added or surplus nodes deleted, never both. With three nodes and five lines, three are
    // changed and two added; with five nodes and two lines, two are changed and three deleted.
    cml_node *last = nullptr;
    int done = 0;
    for (; done < lines.size() && done < commentCount; ++done) {
        cml_node *c = last ? last->next : node;
        if (!c || c->type != cml_comm)
            brokenInvariant();
        llcfg.changeComment(c, lines[done].constData());
        last = c;
    }
    if (!llcfg.position())
        brokenInvariant();
    for (int i = done; i < lines.size(); ++i) {
        // An added line gets the host item of the first one, so the whole run still belongs to a
        // single tree item.
        if (cml_node *added = llcfg.addComment(lines[i].constData()))
            cml_set_host_item(added, cml_host_item(node));
    }
    for (int i = done; i < commentCount; ++i) {
        // The surplus is read from last anew each time, as a deletion brings the next node up
        // behind it. last is set here: there is at least one line, so at least one node was
        // overwritten before any can be surplus.
        cml_node *surplus = last->next;
        if (!surplus)
            brokenInvariant();
        llcfg.deleteNode(surplus);
    }
    if (commentCount > lines.size())
        llcfg.setModified(1);  // deleting alone leaves the flag as it was
    // The length has to be passed on, because createPane hands item->nodeLength to the next
    // comment pane as its count. The pane's own count follows, as the next edit is compared with
    // it.
    emit nodeLengthChanged(int(lines.size()));
    commentCount = int(lines.size());
    emit changed();
}

// ---- data variables and parameter rows

DataVarDetail::DataVarDetail(TIGCMLCfg *item, QWidget *parent, bool withForm) : DetailParent(item, parent, withForm)
{
    setupDetail();
}

// A pane for a bare node, as addRow makes for a parameter with the form turned off. That is why
// setupDetail tests title, path and the description widgets before it uses them.
DataVarDetail::DataVarDetail(cml_node *node, QWidget *parent, bool withForm) : DetailParent(node, parent, withForm)
{
    setupDetail();
}

// Other flags may be set beside CML_PARAM and the node still counts as a parameter;
// addParameterRow compares more strictly.
bool DataVarDetail::isParameter() const
{
    return node->flags & CML_PARAM;
}

void DataVarDetail::setupDetail()
{
    if (!node)
        brokenInvariant();
    if (isParameter()) {
        if (title)
            title->hide();
        if (path)
            path->hide();
    } else {
        if (path)
            path->setText(paneHeaderPath(item));
        contentsLayout->addWidget(boldLabel(QStringLiteral("Variable Name:"), this), 0, 0,
                                  Qt::AlignRight | Qt::AlignVCenter);
    }
    if (descriptionLabel)
        descriptionLabel->hide();
    if (description)
        description->hide();
    nameEdit = new QLineEdit(nodeString(node), this);
    nameEdit->setMaxLength(64);
    contentsLayout->addWidget(nameEdit, 0, 1);
    if (isParameter()) {
        auto *remove = new QPushButton(QIcon(QStringLiteral(":/res/remove.svg")), QStringLiteral("Remove"), this);
        contentsLayout->addWidget(remove, 0, 2);
        connect(remove, &QPushButton::clicked, this, &DataVarDetail::removeThisParam);
        contentsLayout->setRowStretch(1, 1);
    } else {
        // The value of a definition is its first child; without one the pane shows the name alone.
        if (cml_node *value = llcfg.firstChild(node)) {
            auto *valueEditor = new VariableEditor(value, this);
            contentsLayout->addWidget(valueEditor, 1, 0, 1, 2);
            connect(valueEditor, &VariableEditor::valueChanged, this, &DetailParent::changed);
        }
        contentsLayout->setRowStretch(2, 1);
    }
    // A loop's "_all_" keeps its name: the heading names it, the field only shows it.
    if (node->parent && node->parent->type == cml_fors && cml_fixed_son(node->parent, node)) {
        nameEdit->setReadOnly(true);
        if (title)
            title->setText(definitionTitle(nameEdit->text()));
        // Leaves before the connection below is made, so this name never reaches rename.
        return;
    }
    connect(nameEdit, &QLineEdit::textChanged, this, qOverload<>(&DataVarDetail::commitNameChanged));
    // Called with false, this only marks a refused name and fills in the heading: opening the pane
    // changes nothing in the configuration.
    commitNameChanged(false);
}

void DataVarDetail::commitNameChanged(bool commit)
{
    const std::optional<ApplianceText> name = ApplianceText::of(nameEdit->text());
    // testRename asks without changing the node, which lets the opening check and a real edit
    // share this code. On refusal the heading keeps the last accepted name.
    if (!name || llcfg.testRename(node, name->constData()) != 0) {
        markRefused(nameEdit, true);
        return;
    }
    markRefused(nameEdit, false);
    const bool definition = !isParameter();
    if (definition && title)
        title->setText(definitionTitle(nameEdit->text()));
    if (!commit)
        return;
    llcfg.rename(node, name->constData());
    emit changed();
    if (definition && item && path)
        path->setText(paneHeaderPath(item));
}

void DataVarDetail::removeThisParam()
{
    auto *host = TIGCMLCfg::itemOf(node);
    if (!host)
        brokenInvariant();
    // The tree item is unhooked and deleted while its node still exists; only then does the node
    // go.
    host->removeFromParent();
    delete host;
    llcfg.deleteNode(node);
    llcfg.setModified(1);  // deleting alone leaves the flag as it was
    // The click on this row's own button is still being handled, so the row is hidden at once and
    // deleted later from the event loop.
    hide();
    deleteLater();
}

void DataVarDetail::setFocus(bool selectAll)
{
    if (!nameEdit)
        return;
    nameEdit->setFocus(Qt::OtherFocusReason);
    // With the text selected, the first key typed replaces the name the engine proposed for a new
    // parameter.
    if (selectAll)
        nameEdit->selectAll();
}

// ---- sections

SectionNameEditor::SectionNameEditor(TIGCMLCfg *item, QWidget *parent) : QLineEdit(parent), item(item)
{
    if (!item)
        brokenInvariant();
    setMaxLength(64);
    setText(nodeString(item->node));
    // textEdited reports typing only, not text set by code. The call with false just colours a
    // name the engine already refuses.
    connect(this, &QLineEdit::textEdited, this, [this] { nameEditChanged(true); });
    nameEditChanged(false);
}

bool SectionNameEditor::isValid()
{
    const std::optional<ApplianceText> name = ApplianceText::of(text());
    return item && name && llcfg.testRename(item->node, name->constData()) == 0;
}

void SectionNameEditor::nameEditChanged(bool commit)
{
    // A refused text only changes the colour and the node keeps its last accepted name: if "ab"
    // was taken and the next key is refused, the section is still "ab".
    if (!isValid()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, QColor(255, 228, 35));
        setPalette(palette);
        return;
    }
    setPalette(QApplication::palette());
    if (!commit)
        return;
    // isValid has just shown that this conversion succeeds, so the result can be used without
    // another test.
    llcfg.rename(item->node, ApplianceText::of(text())->constData());
    emit changed();
}

SectionDetail::SectionDetail(TIGCMLCfg *item, QWidget *parent) : DetailParent(item, parent, true)
{
    int row = 0;
    // Only a section whose record carries this flag gets a name field. row counts the rows in use,
    // so the stretch lands right below them: 0 without a name, 1 with one, 2 when the acl button
    // is there as well.
    if (node->cdf && (node->cdf->flags & 0x100)) {
        if (keyword().endsWith(QLatin1String("-proxy"))) {
            btnHelp->show();
            btnHelp->setText(QStringLiteral("Manual to %1").arg(keyword()));
            connect(btnHelp, &QPushButton::clicked, this, &SectionDetail::showMan);
        }
        contentsLayout->addWidget(boldLabel(QStringLiteral("Section Name:"), this), 0, 0,
                                  Qt::AlignRight | Qt::AlignVCenter);
        auto *editor = new SectionNameEditor(item, this);
        contentsLayout->addWidget(editor, 0, 1);
        connect(editor, &SectionNameEditor::changed, this, &SectionDetail::nameEditChanged);
        row = 1;
        if (item->isOfType("session-acl") && item->aclDefinition()) {
            auto *go = new QPushButton(QIcon(QStringLiteral(":/res/goto.svg")),
                                       QStringLiteral("Go to definition of acl ") + nodeString(node), this);
            contentsLayout->addWidget(go, 1, 0, 1, 2);
            connect(go, &QPushButton::clicked, this, &SectionDetail::goToACL);
            row = 2;
        }
    }
    contentsLayout->setRowStretch(row, 1);
    title->setText(QStringLiteral("<h2>Section <i>%1</i></h2>").arg(richEscaped(item->path(true))));
    description->setText(node->cdf && node->cdf->descr ? richEscaped(from8bit(node->cdf->descr)) : QString());
}

QString SectionDetail::keyword() const
{
    return node->cdf && node->cdf->keyword ? from8bit(node->cdf->keyword) : QString();
}

void SectionDetail::nameEditChanged()
{
    emit changed();
    // The editor renames the node before it emits, so both headings are read again here with the
    // new name in them.
    title->setText(QStringLiteral("<h2>Section <i>%1</i></h2>").arg(richEscaped(item->path(true))));
    path->setText(paneHeaderPath(item));
}

void SectionDetail::showMan()
{
    // The page is named after the keyword: "http-proxy" looks for "http-proxy.8.html" in the help
    // directory, and the message names that file when it is missing.
    const QString file = LogDetailWidget::helpDirectory() + keyword() + QStringLiteral(".8.html");
    if (QFileInfo::exists(file)) {
        openDocument(QUrl::fromLocalFile(file), nullptr, true);
        return;
    }
    OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"),
                          QStringLiteral("Cannot find the manual page for %1 (%2).")
                              .arg(keyword(), QStringLiteral("%1.8.html").arg(keyword())),
                          QMessageBox::Ok);
}

void SectionDetail::goToACL()
{
    if (llcfg.setPosition(node, 0) < 0)
        brokenInvariant();
    // The definition is looked up again at the click, because it may have gone since the button
    // was made.
    if (TIGCMLCfg *target = item ? item->aclDefinition() : nullptr)
        focusNode(target->node);
}

// ---- switches

SwitchDetail::SwitchDetail(TIGCMLCfg *item, QWidget *parent) : DetailParent(item, parent, true)
{
    title->setText(QStringLiteral("<h2>Switch statement</h2>"));
    path->setText(QStringLiteral("<h4>%1</h4>").arg(richEscaped(item->path(false))));
    description->hide();
    descriptionLabel->hide();
    constraintsLabel->hide();
    constraints->hide();
    controlLabel = new QLabel(QStringLiteral("Control variable"), this);
    contentsLayout->addWidget(controlLabel, 0, 0);
    // Requirement 0 makes the control variable obligatory, so an empty line gets no hint.
    controlEdit = new C3HEditor(node, cml_vapp, 0, nullptr, QString(), this);
    contentsLayout->addWidget(controlEdit, 0, 1);
    connect(controlEdit, &C3HEditor::textChanged, this, &SwitchDetail::textChanged);

    QGroupBox *group = parameterGroup(this, node->son, &paramBox);
    contentsLayout->addWidget(group, 1, 0, 1, -1);
    int stretchRow = 2;
    if (!isReadOnlyOrHidden()) {
        auto *buttons = new QHBoxLayout;
        auto *add = new QPushButton(QIcon(QStringLiteral(":/res/add.svg")), QStringLiteral("Add parameter"), group);
        buttons->addWidget(add);
        buttons->addStretch();
        // The cast relies on parameterGroup giving the group a vertical box layout. The buttons go
        // in after the rows' layout, so parameters added later still appear above them.
        static_cast<QBoxLayout *>(group->layout())->addLayout(buttons);
        connect(add, &QPushButton::clicked, this, &SwitchDetail::addParam);
        auto *branch = new QPushButton(QIcon(QStringLiteral(":/res/case.svg")), QStringLiteral("Add case branch"), this);
        branch->setObjectName(QStringLiteral("addCaseBranch"));
        contentsLayout->addWidget(branch, 2, 0, 1, -1);
        connect(branch, &QPushButton::clicked, this, &SwitchDetail::addBranch);
        stretchRow = 3;
    }
    contentsLayout->setRowStretch(stretchRow, 1);
}

void SwitchDetail::textChanged(const QString &text)
{
    // The editor marks a refused text itself.
    if (const std::optional<ApplianceText> name = ApplianceText::of(text); name && llcfg.rename(node, name->constData()) == 0)
        emit changed();
}

void SwitchDetail::addParam()
{
    addParameterRow(this, paramBox);
}

void SwitchDetail::addBranch()
{
    TIGCMLCfg *switchItem = item;
    TreeEditing *editing = TreeEditing::instance();
    if (!switchItem || !editing)
        brokenInvariant();
    // The new branch becomes current, which deletes this pane: nothing of it is used after.
    editing->addSwitchCase(switchItem, 2);
}

namespace {

// A change in the row is passed on as the pane's own, so whoever listens to the pane hears of
// edits in its parameters.
DataVarDetail *addRow(DetailParent *pane, QVBoxLayout *rows, cml_node *param)
{
    auto *row = new DataVarDetail(param, pane, false);
    rows->addWidget(row);
    QObject::connect(row, &DetailParent::changed, pane, &DetailParent::changed);
    return row;
}

} // namespace

// The rows get a layout of their own inside the group, handed back through rows, so that
// addParameterRow can append to it later without touching what the caller puts below.
QGroupBox *parameterGroup(DetailParent *pane, cml_node *first, QVBoxLayout **rows)
{
    auto *group = new QGroupBox(QStringLiteral("Parameters"), pane);
    auto *groupLayout = new QVBoxLayout(group);
    *rows = new QVBoxLayout;
    groupLayout->addLayout(*rows);
    for (cml_node *son = first; son; son = son->next)
        if (son->type == cml_vari && (son->flags & CML_PARAM))
            addRow(pane, *rows, son);
    return group;
}

// Each null return comes before a node has been added, so on null neither the pane nor the tree
// has a new row.
DataVarDetail *addParameterRow(DetailParent *pane, QVBoxLayout *rows)
{
    cml_node *owner = pane->paneNode();
    TIGCMLCfg *ownerItem = pane->getTIGCMLCfg();
    if (!ownerItem || llcfg.setPosition(owner, 1) < 0)
        return nullptr;
    const char *free = llcfg.freeName(1);
    if (!free)
        return nullptr;
    // The name is copied before the engine is called again, so it does not depend on how long the
    // returned pointer stays good.
    const QByteArray name(free);
    // Behind the last plain parameter; hidden or error-marked ones are passed over.
    cml_node *behind = nullptr;
    // The flags must equal CML_PARAM exactly. With plain a and b followed by a hidden c, behind
    // ends at b and the new parameter goes in after b.
    for (cml_node *son = owner->son; son; son = son->next)
        if (son->type == cml_vari && son->flags == CML_PARAM)
            behind = son;
    if ((behind ? llcfg.setPosition(behind, 0) : llcfg.setPosition(owner, 1)) < 0)
        return nullptr;
    cml_node *added = llcfg.addParam(name.constData());
    if (!added)
        return nullptr;
    DataVarDetail *row = addRow(pane, rows, added);
    auto *newItem = new TIGCMLCfg(nullptr, ownerItem->detailStack, added, false);
    auto *behindItem = behind ? TIGCMLCfg::itemOf(behind) : nullptr;
    // The tree item takes the place that matches its node: behind an item in row 2 it becomes row
    // 3, and with no plain parameter before it, row 0.
    ownerItem->insertChild(newItem, behindItem ? behindItem->row() + 1 : 0, true);
    row->setFocus(true);
    // Emitted last, when node, row and tree item all exist, so a listener finds them in step.
    emit pane->changed();
    return row;
}

// ---- loops

ForDetail::ForDetail(TIGCMLCfg *item, QWidget *parent) : DetailParent(item, parent, true)
{
    title->setText(QStringLiteral("<h2>For Loop</h2>"));
    path->setText(paneHeaderPath(item));
    description->hide();
    descriptionLabel->hide();
    contentsLayout->addWidget(new QLabel(QStringLiteral("Control Variable Name:"), this), 0, 0);
    nameEdit = new QLineEdit(nodeString(node), this);
    nameEdit->setMaxLength(64);
    contentsLayout->addWidget(nameEdit, 0, 1);
    connect(nameEdit, &QLineEdit::textEdited, this, &ForDetail::controlVarNameEdited);
    contentsLayout->addWidget(new QLabel(QStringLiteral("Iteration List:"), this), 1, 0);
    // The iteration list hangs below the loop's third child. If the chain is shorter or that child
    // is empty, the pane shows the name alone.
    cml_node *all = node->son && node->son->next ? node->son->next->next : nullptr;
    if (all && all->son) {
        auto *list = new ElemEditor(all->son, nullptr, nullptr, false, 0);
        contentsLayout->addWidget(list, 1, 1);
        connect(list, &ElemEditor::valueChanged, this, &DetailParent::changed);
    }
    contentsLayout->setRowStretch(2, 1);
}

void ForDetail::controlVarNameEdited(const QString &name)
{
    if (const std::optional<ApplianceText> bytes = ApplianceText::of(name); !bytes || llcfg.rename(node, bytes->constData()) != 0) {
        markRefused(nameEdit, true);
        return;
    }
    markRefused(nameEdit, false);
    emit changed();
    // Only the path names the loop, as the title is fixed text; it is read after rename so that it
    // shows the new name.
    path->setText(paneHeaderPath(item));
}

// ---- items

ItemDetail::ItemDetail(TIGCMLCfg *item, QWidget *parent) : DetailParent(item, parent, true)
{
    if (!node->cdf)
        brokenInvariant();
    title->setText(QStringLiteral("<h2>Item <i>") + richEscaped(item->path(true)) + QStringLiteral("</i></h2>"));
    path->setText(paneHeaderPath(item));
    description->setText(node->cdf->descr ? richEscaped(from8bit(node->cdf->descr)) : QString());
    bool hasElements = false;
    for (cml_node *son = node->son; son; son = son->next)
        hasElements = hasElements || son->type == cml_elem;
    // An item without elements shows its headings only. It leaves before the grid is made and the
    // event filter installed, so the row code does not run for it.
    if (!hasElements) {
        contentsLayout->setRowStretch(0, 1);
        return;
    }
    int row = 0;
    // The certificate buttons belong to an "id" item that lies at any depth below "ssl-params",
    // and they need remote files to work on. The climb ends at the first such ancestor.
    if (node->cdf->keyword && qstrcmp(node->cdf->keyword, "id") == 0) {
        bool inSsl = false;
        for (cml_node *up = node->parent; up && !inSsl; up = up->parent)
            inSsl = up->cdf && up->cdf->keyword && qstrcmp(up->cdf->keyword, "ssl-params") == 0;
        if (inSsl && GCMLWidget::remoteFiles()) {
            auto *buttons = new QHBoxLayout;
            auto *generate = new QPushButton(QIcon(QStringLiteral(":/res/key.svg")),
                                             QStringLiteral("Generate certificate"), this);
            generate->setToolTip(QStringLiteral("Generate certificate and private key files on Velkor."));
            auto *upload = new QPushButton(QIcon(QStringLiteral(":/res/fileupload.svg")),
                                           QStringLiteral("Upload certificate"), this);
            upload->setToolTip(QStringLiteral("Upload certificate and private key files from local computer to Velkor."));
            buttons->addWidget(generate);
            buttons->addWidget(upload);
            contentsLayout->addLayout(buttons, row++, 0, 1, 4);
            // The clicks leave as signals of this pane, which does no certificate work itself.
            connect(generate, &QPushButton::clicked, this, &ItemDetail::sslGenerateCertificate);
            connect(upload, &QPushButton::clicked, this, &ItemDetail::sslUploadCertificate);
            // The editor window's certificate slots come with its certificate actions.
            if (editorWindow && editorWindow->metaObject()->indexOfSlot("sslGenerateCertificate()") >= 0) {
                connect(this, SIGNAL(sslGenerateCertificate()), editorWindow, SLOT(sslGenerateCertificate()));
                connect(this, SIGNAL(sslUploadCertificate()), editorWindow, SLOT(sslUploadCertificate()));
            }
        }
    }
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setMidLineWidth(2);
    contentsLayout->addWidget(frame, row, 0, 1, -1);
    contentsLayout->setColumnStretch(0, 0);
    contentsLayout->setColumnStretch(2, 4);
    inner = new QGridLayout(frame);
    // Drawing is held back until all rows stand, so the pane does not flicker while it is filled;
    // it is turned on again at the end.
    setUpdatesEnabled(false);
    int innerRow = 0;
    for (cml_node *element = node->son; element; element = element->next) {
        if (element->type != cml_elem)
            continue;
        if (!element->cdf)
            brokenInvariant();
        auto *editor = new ElemEditor(element, nullptr, nullptr, item->inVariableApplication, 0);
        ItemDetailRow detailRow;
        // The order in rowWidgets matters: placeRows takes the editor from place 0 and its
        // description from place 1.
        detailRow.elemEditor = editor;
        detailRow.rowWidgets << editor;
        connect(editor, &ElemEditor::valueChanged, this, &DetailParent::changed);
        auto *type = new CmlElemTypeDesc(nullptr, element, editor);
        detailRow.rowWidgets << type;
        connect(editor, &ElemEditor::valueChanged, this, &ItemDetail::branchChanged);
        rows << detailRow;
        ++innerRow;
    }
    // The rows start side by side, since the event filter can measure the width they need only in
    // that arrangement.
    placeRows(false);
    branchChanged();
    if (scrollArea)
        scrollArea->viewport()->installEventFilter(this);
    setUpdatesEnabled(true);
}

// Side by side, element i takes grid row i with the editor on the left; stacked, it takes two
// rows, description first. Element 2 is thus in row 2, or in rows 4 and 5.
void ItemDetail::placeRows(bool above)
{
    stacked = above;
    for (int i = 0; i < rows.size(); ++i) {
        QWidget *editor = rows[i].rowWidgets.value(0);
        QWidget *type = rows[i].rowWidgets.value(1);
        inner->removeWidget(editor);
        inner->removeWidget(type);
        if (above) {
            inner->addWidget(type, 2 * i, 0, Qt::AlignLeft | Qt::AlignVCenter);
            inner->addWidget(editor, 2 * i + 1, 0);
        } else {
            inner->addWidget(editor, i, 0);
            inner->addWidget(type, i, 2, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    const int last = above ? 2 * int(rows.size()) : int(rows.size());
    // A grid keeps its row count when it empties, so old stretches are cleared first. With three
    // elements the side-by-side stretch sits on row 3, which holds the second editor once stacked;
    // the new one goes to row 6.
    for (int r = 0; r < inner->rowCount(); ++r)
        inner->setRowStretch(r, 0);
    inner->setRowStretch(last, 1);
}

bool ItemDetail::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && scrollArea && scrollArea->widget() && watched == scrollArea->viewport()) {
        // The width the rows need side by side is known while they stand so.
        if (!stacked)
            sideBySideWidth = scrollArea->widget()->minimumSizeHint().width();
        // Compares with the width remembered from the side-by-side state, as the stacked rows
        // would report a smaller need. If that width is 600, a viewport of 500 stacks the rows and
        // one of 650 puts them back. Rows move only when the answer changes.
        const bool narrow = scrollArea->viewport()->width() < sideBySideWidth;
        if (narrow != stacked)
            placeRows(narrow);
    }
    return DetailParent::eventFilter(watched, event);
}

bool ItemDetail::hasNoErrors() const
{
    return !btnShowErrors || btnShowErrors->isHidden();
}

void ItemDetail::branchChanged()
{
    // All rows are asked again after each change, because one value can decide which branch the
    // others belong to. Editor and description are shown or hidden together.
    for (const ItemDetailRow &row : std::as_const(rows)) {
        const bool other = row.elemEditor->isBranchHidden();
        for (QWidget *widget : row.rowWidgets)
            widget->setVisible(!other);
    }
}

// ---- case branches and parameters

ParamDetail::ParamDetail(TIGCMLCfg *item, QWidget *parent) : DetailParent(item, parent, true)
{
    // One pane serves case branches and parameters; a case also hides the constraints.
    const bool isCase = node->type == cml_case;
    title->setText(heading());
    description->hide();
    descriptionLabel->hide();
    if (isCase) {
        constraints->hide();
        constraintsLabel->hide();
    }
    label = new QLabel(isCase ? QStringLiteral("Case value") : QStringLiteral("Parameter name"), this);
    contentsLayout->addWidget(label, 0, 0);
    nameEdit = new QLineEdit(nodeString(node), this);
    nameEdit->setMaxLength(64);
    contentsLayout->addWidget(nameEdit, 0, 1);
    connect(nameEdit, &QLineEdit::textEdited, this, &ParamDetail::nameEditChanged);
    contentsLayout->setRowStretch(1, 1);
}

// Built from the node's current string, so nameEditChanged calls it again after the rename.
QString ParamDetail::heading() const
{
    if (node->type == cml_case)
        return QStringLiteral("<h2>Case %1</h2>").arg(richEscaped(nodeString(node)));
    return QStringLiteral("<h2>Parameter <i>%1</i> of the section variable <i>%2</i></h2>")
        .arg(richEscaped(nodeString(node)), richEscaped(nodeString(node->parent)));
}

void ParamDetail::nameEditChanged(const QString &name)
{
    if (const std::optional<ApplianceText> bytes = ApplianceText::of(name); !bytes || llcfg.rename(node, bytes->constData()) != 0) {
        markRefused(nameEdit, true);
        return;
    }
    markRefused(nameEdit, false);
    emit changed();
    // A refused name returns above, so title and path keep showing what the configuration really
    // holds.
    title->setText(heading());
    path->setText(paneHeaderPath(item));
}

// ---- the factory the tree items ask

namespace {

class Panes : public DetailPaneFactory
{
public:
    // The panes are made without a parent, so placing them is left to the caller; an unlisted node
    // type gives null. A parameter opened from the tree gets a ParamDetail, whereas the same node
    // inside its owner's pane is a DataVarDetail row.
    QWidget *createPane(TIGCMLCfg *item) override
    {
        cml_node *node = item->node;
        switch (node->type) {
        case cml_sect: return new SectionDetail(item, nullptr);
        case cml_swis: return new SwitchDetail(item, nullptr);
        case cml_fors: return new ForDetail(item, nullptr);
        case cml_item: return new ItemDetail(item, nullptr);
        case cml_case: return new ParamDetail(item, nullptr);
        case cml_vapp: return new SectVarApplDetail(item, nullptr);
        case cml_vars: return new SectVarDefDetail(item, nullptr);
        case cml_comm: return new CommentDetail(item, item->nodeLength, nullptr);
        case cml_vari:
            if (node->flags & CML_PARAM)
                return new ParamDetail(item, nullptr);
            return new DataVarDetail(item, nullptr, true);
        default: return nullptr;
        }
    }
    bool leavePane(QWidget *pane) override
    {
        auto *detail = qobject_cast<DetailParent *>(pane);
        // A widget that is no DetailParent has nothing to ask and never holds back the change to
        // another pane.
        return detail ? detail->leaveDetail() : true;
    }
};

}  // namespace

void installDetailPanes()
{
    // The factory is static because only its address is handed over: it has to last as long as the
    // program may ask for panes.
    static Panes panes;
    DetailPaneFactory::install(&panes);
}
