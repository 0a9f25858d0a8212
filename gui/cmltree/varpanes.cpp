/*
 * Shows the two detail panes for section variables, one for an application with its parameter
 * values and one for a definition. The application pane has the engine test the text first, and
 * builds rows only if that succeeds. From then on row i of upButtons, downButtons, rowLayouts and
 * labelLayouts stands for son i of the node, so moving or removing a value must change the son
 * list and these lists together. Both kinds of change mark the configuration modified and emit
 * changed(). The definition pane leaves its parameter rows to parameterGroup() and
 * addParameterRow().
 */
#include "gui/cmltree/varpanes.h"
#include "gui/kit/plaintext.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/variableeditor.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/ownedloop.h"
#include "runtime/qt/codec.h"

#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

[[noreturn]] void brokenInvariant()
{
    std::exit(1);
}

QString nodeString(const cml_node *node)
{
    return node && node->string ? from8bit(node->string) : QString();
}

QHBoxLayout *box()
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QToolButton *toolButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(icon));
    button->setToolTip(tip);
    return button;
}

// The son link that points at the son in position index, or null past the end.
cml_link *sonLink(cml_node *parent, int index)
{
    // Returning the link and not the node lets callers relink the first son like the others: index
    // 0 gives &parent->son, index 2 the next field of the second son.
    cml_link *link = &parent->son;
    for (int i = 0; i < index && *link; ++i)
        link = &(*link)->next;
    return *link ? link : nullptr;
}

void swapBoxes(QHBoxLayout *a, QHBoxLayout *b)
{
    // The boxes stay in their grid cells and trade their single item, so the grid itself needs no
    // change.
    if (a->count() != 1 || b->count() != 1)
        brokenInvariant();
    QLayoutItem *fromA = a->takeAt(0);
    QLayoutItem *fromB = b->takeAt(0);
    a->addItem(fromB);
    b->addItem(fromA);
}

void deleteBox(QHBoxLayout *layout)
{
    while (QLayoutItem *entry = layout->takeAt(0)) {
        // A layout does not own the widgets it arranges, so deleting the layout alone would leave
        // them on the pane.
        if (QWidget *widget = entry->widget())
            delete widget;
        else if (QLayout *inner = entry->layout())
            delete inner;
        delete entry;
    }
    delete layout;
}

}  // namespace

// ---- applications

SectVarApplDetail::SectVarApplDetail(TIGCMLCfg *item, QWidget *parent) : DetailParent(item, parent, true)
{
    if (!node)
        brokenInvariant();
    const QString text = nodeString(node);
    title->setText(QStringLiteral("<h2>Application of section variable <i>") + richEscaped(text)
                   + QStringLiteral("</i></h2>"));
    path->setText(paneHeaderPath(item));
    descriptionLabel->hide();
    description->hide();
    auto *go = new QPushButton(QIcon(QStringLiteral(":/res/goto.svg")),
                               QStringLiteral("Go to definition of ") + text, this);
    // Added before the test below, so that the definition can be reached even from an application
    // that cannot be edited.
    contentsLayout->addWidget(go, 0, 0, 1, 2);
    connect(go, &QPushButton::clicked, this, &SectVarApplDetail::goToDefinition);

    // Capture surrounds just the test, whose messages then explain a refusal in the pane.
    LogHandler::setCapture(true, 4);
    const std::optional<ApplianceText> application = ApplianceText::of(text);
    const int tested = application ? llcfg.testVarApp(node, application->constData()) : -1;
    LogHandler::setCapture(false, 4);
    if (tested < 0) {
        contentsLayout->addWidget(new QLabel(QStringLiteral("Cannot edit this section variable definition"), this), 1,
                                  0);
        const QStringList &messages = LogHandler::capturedMessages();
        int stretchRow = 2;
        // Blank messages would otherwise show as a list with empty bullets.
        if (!messages.join(QString()).trimmed().isEmpty()) {
            QStringList escaped = messages;
            htmlEscape(escaped);
            auto *list = new QLabel(QStringLiteral("<ul><li>%1</ul>").arg(escaped.join(QStringLiteral("<li>"))), this);
            list->setTextFormat(Qt::RichText);
            list->setWordWrap(true);
            contentsLayout->addWidget(list, 2, 0, 1, -1);
            stretchRow = 3;
        }
        // The stretch goes to the first row after the content: 2 without messages, 3 with them.
        contentsLayout->setRowStretch(stretchRow, 1);
        return;
    }

    llcfg.updateVarAppParams(node);
    // Without a definition the count stays 0, and all values are then shown as excessive and
    // removable.
    if (cml_node *def = definition())
        for (cml_node *son = def->son; son; son = son->next)
            if (son->type == cml_vari && (son->flags & CML_PARAM))
                ++definedParamCount;

    // Grid row 0 holds the button to the definition, so son i is placed in grid row i + 1.
    int r = 1;
    for (cml_node *son = node->son; son; son = son->next, ++r) {
        auto *labelBox = box();
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // With two defined parameters and three sons, r = 3 is the first row marked as excessive.
        if (definedParamCount < r)
            label->setText(QStringLiteral("<span style='color:#cb0000'><i>Excessive<br/>value</i></span>"));
        else
            label->setText(QStringLiteral("<b>Parameter<i><br>")
                           + (son->cdf && son->cdf->keyword ? richEscaped(from8bit(son->cdf->keyword)) : QString())
                           + QStringLiteral("</i></b>"));
        labelBox->addWidget(label);
        contentsLayout->addLayout(labelBox, r, 0);

        auto *valueBox = box();
        auto *editor = new VariableEditor(son, this);
        connect(editor, &VariableEditor::valueChanged, this, &DetailParent::changed);
        valueBox->addWidget(editor);
        contentsLayout->addLayout(valueBox, r, 1);

        auto *buttonsBox = box();
        auto *buttons = new QWidget(this);
        auto *column = new QVBoxLayout(buttons);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch();
        auto *up = toolButton(QStringLiteral(":/res/up.svg"), QStringLiteral("Move the parameter upwards"), buttons);
        auto *down =
            toolButton(QStringLiteral(":/res/down.svg"), QStringLiteral("Move the parameter downwards"), buttons);
        column->addWidget(up);
        column->addWidget(down);
        column->addStretch();
        buttonsBox->addWidget(buttons);
        contentsLayout->addLayout(buttonsBox, r, 2);
        connect(up, &QToolButton::clicked, this, &SectVarApplDetail::moveParamUpwards);
        connect(down, &QToolButton::clicked, this, qOverload<>(&SectVarApplDetail::moveParamDownwards));
        // The slots find their row by looking up the sender in these lists, so the order must stay
        // that of the sons.
        upButtons << up;
        downButtons << down;

        // Remove buttons exist for the excessive rows alone, so index 0 in removeButtons means row
        // definedParamCount.
        if (definedParamCount < r) {
            auto *remove =
                toolButton(QStringLiteral(":/res/remove.svg"), QStringLiteral("Remove this param"), this);
            contentsLayout->addWidget(remove, r, 3);
            connect(remove, &QToolButton::clicked, this, &SectVarApplDetail::removeParam);
            removeButtons << remove;
        }
        rowLayouts << QList<QHBoxLayout *>{valueBox, buttonsBox};
        labelLayouts << labelBox;
    }
    contentsLayout->setRowStretch(r, 1);
    // The editors announced their first value while being constructed, before they were connected,
    // so the pane reports once for all of them.
    emit changed();
}

cml_node *SectVarApplDetail::definition()
{
    const std::optional<ApplianceText> name = ApplianceText::of(nodeString(node));
    return name ? llcfg.findPathFrom(node, name->constData(), 5) : nullptr;
}

void SectVarApplDetail::goToDefinition()
{
    if (llcfg.setPosition(node, 0) < 0)
        brokenInvariant();
    if (cml_node *def = definition()) {
        focusNode(def);
        return;
    }
    OwnedMsgBox::critical(this, QStringLiteral("Velkor GUI"), QStringLiteral("Cannot find the definition node."),
                          QMessageBox::Ok);
}

void SectVarApplDetail::moveParamUpwards()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button)
        brokenInvariant();
    const int row = int(upButtons.indexOf(button));
    // The first row has nothing above it; a button that is not found gives -1 and stops here too.
    if (row <= 0)
        return;
    // Moving row 3 up is the same exchange as moving row 2 down.
    moveParamDownwards(row - 1);
}

void SectVarApplDetail::moveParamDownwards()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button)
        brokenInvariant();
    moveParamDownwards(int(downButtons.indexOf(button)));
}

void SectVarApplDetail::moveParamDownwards(int whoMovesDown)
{
    // Rejects the last row, which has no successor, and the -1 of a button that is not in the
    // list.
    if (whoMovesDown < 0 || whoMovesDown >= downButtons.size() - 1)
        return;
    const int next = whoMovesDown + 1;
    for (int i = 0; i < rowLayouts[whoMovesDown].size(); ++i)
        swapBoxes(rowLayouts[whoMovesDown][i], rowLayouts[next][i]);
    // The buttons travelled with their boxes' contents, so their lists follow; rowLayouts keeps
    // its order because the boxes themselves stayed in place.
    downButtons.move(next, whoMovesDown);
    upButtons.move(next, whoMovesDown);

    cml_link *first = sonLink(node, whoMovesDown);
    if (!first || !(*first)->next)
        brokenInvariant();
    cml_node *a = *first;
    cml_node *b = a->next;
    // For sons A, B, C and row 0, A now points to C and B to A; storing B in the link gives B, A,
    // C.
    a->next = b->next;
    b->next = a;
    *first = b;
    // The sons were relinked by hand: a close must still ask about the change.
    llcfg.setModified(1);

    // A move upwards arrives here by a direct call, so sender() is still the button that was
    // clicked.
    movedButton = qobject_cast<QWidget *>(sender());
    if (movedButton) {
        // Remembers the cursor's place inside the button, so that afterMove() can put it back
        // there and further clicks move the same value.
        movedButtonOffset = movedButton->mapFromGlobal(QCursor::pos());
        // The delay lets the layout place the exchanged widgets first; until then the button still
        // has its old position.
        QTimer::singleShot(1, this, &SectVarApplDetail::afterMove);
    }
    emit changed();
}

void SectVarApplDetail::afterMove()
{
    // The QPointer is null if the button was deleted during the delay.
    if (!movedButton)
        return;
    // Scrolling comes first because it changes the global position that the next line computes.
    scrollArea->ensureWidgetVisible(movedButton, 1, 1);
    QCursor::setPos(movedButton->mapToGlobal(movedButtonOffset));
}

void SectVarApplDetail::removeParam()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    const int index = int(removeButtons.indexOf(button));
    if (index < 0)
        return;
    // With two defined parameters, the first remove button belongs to row 2, the third son.
    const int row = index + definedParamCount;
    if (row >= rowLayouts.size())
        brokenInvariant();
    cml_link *link = sonLink(node, row);
    if (!link)
        brokenInvariant();
    *link = (*link)->next;  // the value stays in its pool until the pool goes
    llcfg.setModified(1);

    delete removeButtons.takeAt(index);
    // These two buttons are just dropped from the lists; deleteBox() destroys them with the widget
    // that holds them. Later rows keep their grid cells while their list index falls by one, in
    // step with the sons.
    upButtons.removeAt(row);
    downButtons.removeAt(row);
    QList<QHBoxLayout *> boxes = rowLayouts.takeAt(row);
    boxes << labelLayouts.takeAt(row);
    for (QHBoxLayout *layout : boxes)
        deleteBox(layout);
    emit changed();
}

// ---- definitions

SectVarDefDetail::SectVarDefDetail(TIGCMLCfg *item, QWidget *parent) : DetailParent(item, parent, true)
{
    if (!node)
        brokenInvariant();
    title->setText(QStringLiteral("<h2>Definition of the Section Variable <i>$") + richEscaped(nodeString(node))
                   + QStringLiteral("</i></h2>"));
    path->setText(paneHeaderPath(item));
    descriptionLabel->setText(QStringLiteral("<h3>Context:</h3>"));
    // The context is the string of the first son; without a son or a string the heading stays
    // empty.
    description->setText(QStringLiteral("<h3><i>%1</i></h3>").arg(richEscaped(nodeString(node->son))));

    // Also sets paramsLayout, which addParam() needs as the place for a new row.
    QGroupBox *group = parameterGroup(this, llcfg.firstChild(node), &paramsLayout);
    contentsLayout->addWidget(group, 0, 0, 1, -1);
    // A node that is read-only or hidden gets no button, so its parameters can be viewed but not
    // extended from here.
    if (!isReadOnlyOrHidden()) {
        auto *buttons = new QHBoxLayout;
        auto *add = new QPushButton(QIcon(QStringLiteral(":/res/add.svg")), QStringLiteral("Add parameter"), group);
        buttons->addWidget(add);
        buttons->addStretch();
        // The cast relies on parameterGroup() giving the group a box layout; the button row goes
        // below what is already in it.
        static_cast<QBoxLayout *>(group->layout())->addLayout(buttons);
        connect(add, &QPushButton::clicked, this, &SectVarDefDetail::addParam);
    }
    contentsLayout->setRowStretch(1, 1);
}

void SectVarDefDetail::addParam()
{
    addParameterRow(this, paramsLayout);
}
