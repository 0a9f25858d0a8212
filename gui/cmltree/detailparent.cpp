/*
 * Sets up what the detail panes share: the form with heading and constraints, the link to the
 * editor window and the delayed error check. Both constructors end in setupBase(), which calls
 * setupDetail() to find the window and fill either the form or a bare layout. An edit emits
 * changed(), which starts a timer; when it runs out, refreshErrorList() asks the window for a new
 * check. The window's errorListRefreshed signal then brings the result back to panes that have an
 * item.
 */
#include "gui/cmltree/detailparent.h"
#include "gui/kit/plaintext.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/kit/zevmessagebox.h"
#include "runtime/qt/codec.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegExp>
#include <QSet>
#include <QTimer>

#include <cstdlib>

namespace {

const QColor refusedColour(255, 228, 35);

// Broken invariants of the panes are program faults, not user errors.
[[noreturn]] void brokenInvariant()
{
    std::exit(1);
}

// Loops, switches and variables carry the record of the section around them: its
// constraints are not theirs.
const cdf_node *ownRecord(const cml_node *node)
{
    if (!node->cdf)
        return nullptr;
    const bool own = (node->type == cml_sect && node->cdf->type == cdf_sect)
                     || (node->type == cml_item && node->cdf->type == cdf_item);
    return own ? node->cdf : nullptr;
}

}  // namespace

QString paneHeaderPath(TIGCMLCfg *item)
{
    return QStringLiteral("<h4>(%1)</h4>").arg(item ? richEscaped(item->path(false)) : QString());
}

DetailParent::DetailParent(TIGCMLCfg *item, QWidget *parent, bool withForm)
    : QWidget(parent), withForm(withForm), node(item ? item->node : nullptr), item(item)
{
    if (!node)
        brokenInvariant();
    setupBase();
}

// Builds a pane for a node without a tree item. Since item stays null, the pane counts as neither
// read-only nor hidden and errorListRefreshed() returns at once; focusTIGCMLCfg() and
// showErrorList() end the program for such a pane.
DetailParent::DetailParent(cml_node *node, QWidget *parent, bool withForm)
    : QWidget(parent), withForm(withForm), node(node)
{
    if (!node)
        brokenInvariant();
    setupBase();
}

DetailParent::~DetailParent() = default;

void DetailParent::setupBase()
{
    if (!withForm) {
        // The form's pointers stay null: the code below tests them before use.
        gridLayout = nullptr;
        mainLayout = nullptr;
        scrollArea = nullptr;
        scrollAreaWidgetContents = nullptr;
        gridLayout_3 = nullptr;
        scrolledWidget = nullptr;
        gridLayout_2 = nullptr;
        lahoutHeader = nullptr;
        dbgLabel = nullptr;
        dbgBtn = nullptr;
        firstLineLayout = nullptr;
        title = nullptr;
        btnShowErrors = nullptr;
        btnHelp = nullptr;
        path = nullptr;
        horizontalLayout_2 = nullptr;
        descriptionLabel = nullptr;
        description = nullptr;
        horizontalLayout = nullptr;
        constraintsLabel = nullptr;
        constraints = nullptr;
        contentsLayout = nullptr;
    }
    // A virtual call from a constructor would not reach an override either, because the derived
    // part does not exist yet. A pane that overrides setupDetail() has to get its own version
    // called after this one.
    DetailParent::setupDetail();
}

void DetailParent::setupDetail()
{
    if (item) {
        editorWindow = item->editorWindow();
        if (!editorWindow)
            brokenInvariant();
        connect(editorWindow, &GCMLWidget::errorListRefreshed, this, &DetailParent::errorListRefreshed);
    } else if (auto *owner = qobject_cast<DetailParent *>(parent())) {
        editorWindow = owner->editorWindow;
    } else {
        // With neither item nor owning pane, the window comes from the tree items of the node and
        // its ancestors. The loop runs on to the root, so the outermost one with a window decides;
        // if there is none, editorWindow stays null.
        for (cml_node *n = node; n; n = n->parent)
            if (auto *host = TIGCMLCfg::itemOf(n))
                if (GCMLWidget *window = host->editorWindow())
                    editorWindow = window;
    }
    setHidPalette();
    if (withForm) {
        setupUi(this);
        scrollArea->setWidgetResizable(true);
        scrollArea->setFocusPolicy(Qt::NoFocus);
        scrolledWidget->setFocusPolicy(Qt::NoFocus);
        dbgBtn->hide();
        dbgLabel->hide();
        btnHelp->hide();
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The panes' headings and lists are their own rich texts, the configuration's names
        // and the schema's words escaped in them.
        for (QLabel *label : {title, path, descriptionLabel, description, constraintsLabel, constraints})
            label->setTextFormat(Qt::RichText);
        btnShowErrors->setFocusPolicy(Qt::ClickFocus);
        connect(btnShowErrors, &QPushButton::clicked, this, &DetailParent::showErrorList);
        QPalette palette = btnShowErrors->palette();
        palette.setColor(QPalette::Button, refusedColour);
        btnShowErrors->setPalette(palette);
        title->setText(QStringLiteral("title"));
        path->setText(paneHeaderPath(item));
        descriptionLabel->setText(QStringLiteral("<b>Description:</b>"));
        descriptionLabel->setAlignment(Qt::AlignTop);
        description->setText(QStringLiteral("the description"));
        description->setWordWrap(true);
        constraintsLabel->setAlignment(Qt::AlignTop);
        constraintsLabel->setText(QStringLiteral("<b>Constraints:</b>"));
        errorListRefreshed();
        constraints->setWordWrap(true);
        if (!ownRecord(node)) {
            constraintsLabel->hide();
            constraints->hide();
        }
    } else {
        contentsLayout = new QGridLayout(this);
        contentsLayout->setContentsMargins(0, 0, 0, 0);
    }
    // Starting a running timer restarts it, so a burst of edits leads to one check. Edits at 0,
    // 200 and 400 ms give a single refresh at 700 ms.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(300);
    connect(timer, &QTimer::timeout, this, &DetailParent::refreshErrorList);
    connect(this, &DetailParent::changed, timer, qOverload<>(&QTimer::start));
    errorListRefreshed();
}

// Revalidates the node when the pane is left. The capture is switched on and off around the call
// with the same second argument, and the result does not keep the user in the pane.
bool DetailParent::leaveDetail()
{
    LogHandler::setCapture(true, 4);
    llcfg.revalidate(node);
    LogHandler::setCapture(false, 4);
    return true;
}

void DetailParent::setContentsEnabled(bool enabled)
{
    if (scrolledWidget)
        scrolledWidget->setEnabled(enabled);
    else
        setEnabled(enabled);
}

bool DetailParent::isReadOnlyOrHidden()
{
    return item && (item->isReadOnly() || item->isHidden());
}

void DetailParent::markRefused(QWidget *field, bool refused)
{
    // The normal look comes from the parent's palette, because the field's own may still hold the
    // refused colour. Starting from the parent each time is what lets a call with refused false
    // take the mark away.
    QWidget *pane = field->parentWidget() ? field->parentWidget() : field;
    QPalette palette = pane->palette();
    if (refused)
        palette.setColor(QPalette::Base, refusedColour);
    field->setPalette(palette);
}

void DetailParent::focusTIGCMLCfg(TIGCMLCfg *target)
{
    if (!item || !editorWindow)
        brokenInvariant();
    if (!target || !editorWindow->model() || !editorWindow->treeView())
        return;
    editorWindow->treeView()->setCurrentIndex(editorWindow->model()->indexForItem(target, 0));
}

void DetailParent::focusNode(cml_node *target)
{
    if (!target || !TIGCMLCfg::itemOf(target))
        return;
    focusTIGCMLCfg(TIGCMLCfg::itemOf(target));
}

void DetailParent::refreshErrorList()
{
    if (!editorWindow)
        brokenInvariant();
    editorWindow->refreshErrorList();
}

void DetailParent::errorListRefreshed()
{
    if (!item || !withForm)
        return;
    const QStringList messages = editorWindow ? editorWindow->nodeErrors(item) : QStringList();
    if (isReadOnlyOrHidden())
        btnShowErrors->hide();
    else
        btnShowErrors->setVisible(!messages.isEmpty());
    QString text = QStringLiteral("<ul>");
    // Matches a message code and, if present, one word ending in a colon after it. From
    // "ABCD-123-E eth0: bad value" it takes "ABCD-123-E eth0:" and leaves " bad value".
    static const QRegExp code(QStringLiteral("^\\D\\D\\D\\D-...-\\D( [^: ]*:)?"));
    QStringList listed;
    // The set drops equal messages; listed then drops those that become equal once their prefix is
    // gone. A set has no fixed order, so the lines have none either.
    for (const QString &message : QSet<QString>(messages.begin(), messages.end())) {
        QString rest = message;
        if (code.indexIn(rest) == 0)
            rest.remove(0, code.matchedLength());
        if (listed.contains(rest))
            continue;
        listed << rest;
        QString escaped = rest;
        text += QStringLiteral("<li style='color:#cc2222'>%1</li>\n").arg(htmlEscape(escaped));
    }
    if (const cdf_node *record = ownRecord(node)) {
        for (const cdf_node *son = record->son; son; son = son->next) {
            if (son->type != cdf_case || !son->descr)
                continue;
            // A constraint whose text already occurs in an error message is skipped, as the
            // coloured line above states it.
            const QString constraint = from8bit(son->descr);
            bool contained = false;
            for (const QString &message : messages)
                contained = contained || message.contains(constraint);
            if (contained)
                continue;
            QString escaped = constraint;
            text += QStringLiteral("<li>") + htmlEscape(escaped) + QStringLiteral("</li>\n");
        }
    }
    constraints->setText(text.trimmed());
    emit nodeContentChanged();
}

void DetailParent::showErrorList()
{
    if (!item || !editorWindow)
        brokenInvariant();
    QStringList messages = editorWindow->nodeErrors(item);
    // Escaping has to come before the join: done later, it would also turn the list tags added
    // here into visible text.
    htmlEscape(messages);
    RichMessageBox::warning(this, QStringLiteral("Velkor GUI"),
                            QStringLiteral("<i>Error Messages</i>:<br><ul><li>")
                                + messages.join(QStringLiteral("<br><li>")) + QStringLiteral("</ul>"),
                            QMessageBox::Ok);
}

void DetailParent::setHidPalette()
{
    QPalette palette;
    if (item && item->isHidden()) {
        palette = this->palette();
        const QColor grey(100, 100, 100);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::Shadow})
            palette.setColor(role, grey);
    } else {
        // Going back to the application's palette removes the grey when the item is no longer
        // hidden, so this can be called again after each change of state.
        palette = QApplication::palette();
    }
    setPalette(palette);
}
