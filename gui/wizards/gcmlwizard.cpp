/*
 * Runs wizards directly on the live configuration tree: rows on the pages edit real nodes, and the
 * wizard keeps records that let it take the work back. The constructor holds the tree model quiet,
 * pages build their contents when first entered, and each row enters its editor in lists that
 * validation and the recapitulation read later. Created nodes, optional values, file snapshots and
 * recorded rights are the shared state: accept drops created nodes that ended up hidden, reject
 * removes what was created and restores the files. The widgets further down, for branches, routes,
 * devices and systems, show and hide configuration items, which is how they decide what accept
 * keeps. An item can outlive its node, so stored items are guarded or tested before use.
 */
#include "gui/wizards/gcmlwizard.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/cmltree/treeediting.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/smallwidgets.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treemodelhold.h"
#include "gui/kit/treeview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "runtime/qt/codec.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");
// Serves two cases alike: a tree without a root item, and a root that has no system section.
const QString noSystem =
    QStringLiteral("GCML could not create the wizard. Make sure you have 'system' configuration node created.");
// Background of the device number field when the name is invalid or its number is already taken.
const QColor warnColour(255, 228, 35);

// Gives null for a parent that is not a GCMLWidget. The wizard then has no editor window, so later
// code tests editorWindow before using it.
GCMLWidget *editorOf(QWidget *parent)
{
    return qobject_cast<GCMLWidget *>(parent);
}

// Decodes the configuration's 8-bit text; a null pointer becomes an empty string, so optional
// record fields can be passed without a test.
QString recordText(const char *text)
{
    return text ? from8bit(text) : QString();
}

// Lets a failed node lookup pass through as a null item.
TIGCMLCfg *itemOfNode(cml_node *node)
{
    return node ? TIGCMLCfg::itemOfNode(node) : nullptr;
}

// The wizard's labels are its own rich texts, from the schema's and its definitions' words.
QLabel *richLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Set by hand because QLabel's default guesses the format from each text, and a label without
    // tags could then be taken as plain.
    label->setTextFormat(Qt::RichText);
    return label;
}

// Adds the colon itself: a label given as Port shows as a bold Port: and so must come without one.
QString boldLabel(const QString &label)
{
    return QStringLiteral("<b>") + label + QStringLiteral(":</b>");
}

// Tests bit 0x4 of the definition's flags. A null element, or one without a definition, counts as
// not optional, so a failed lookup may be passed in.
bool isOptionalElement(cml_node *element)
{
    return element && element->cdf && (element->cdf->flags & 0x4);
}

// The element of an item's node that a row edits: a data variable's value is its first son.
cml_node *rowElement(TIGCMLCfg *item, const QString &name)
{
    if (!item->node)
        return nullptr;
    // The name plays no part for a data variable. A variable without a value gives null here,
    // which addEditorRow takes as no row to build.
    if (item->node->type == cml_vari)
        return item->node->son;
    return item->findChildNode(name);
}

// The last dot-separated part of the item's path: the node's own identifier.
QString lastPathPart(TIGCMLCfg *item)
{
    // Section -1 counts from the right: system.proxy.www gives www, and a path without a dot comes
    // back whole.
    return item->path(false).section(QLatin1Char('.'), -1);
}

// An item without a decoration gives a null icon, so its entry simply appears without a picture.
QIcon iconOfItem(TIGCMLCfg *item)
{
    const QVariant icon = item->data(0, Qt::DecorationRole);
    return icon.canConvert<QIcon>() ? icon.value<QIcon>() : QIcon();
}

// A removed section's items live on until the event loop deletes them, but their nodes
// went with the section: only items still hanging from the root are touched.
bool inTree(TIGCMLCfg *item, GCMLWidget *window)
{
    if (!item || !item->node)
        return false;
    // With no root to compare against, having a node is the whole test.
    if (!window || !window->rootItem())
        return true;
    // Walks up through the parents; the root item itself counts as being in the tree.
    for (TreeItemBase *up = item; up; up = up->parentItem())
        if (up == window->rootItem())
            return true;
    return false;
}

// Ties rights recorded for a remote file to the section they were made for, so that cancelling a
// wizard can take them back. The guarded pointers show later whether the section still lives and
// whether the file still has these very rights.
struct RecordedRights
{
    QPointer<TIGCMLCfg> section;
    QString path;
    // Compared with the rights the files manager holds at the time of undoing; a different object
    // means they were replaced in between.
    QPointer<FileRights> rights;
    // Decides how the record is undone: true clears the rights and keeps the file's copy, false
    // makes the manager forget the file.
    bool wasCached;
};

// One list for the whole program, not one per wizard: a shared-file wizard adds to it, and the
// wizard that ran it may take the records back after the inner one has closed.
QList<RecordedRights> &recordedRights()
{
    static QList<RecordedRights> records;
    return records;
}

// Both accept and reject remove nodes through here, so the two use the same removal options.
void removeCreated(TIGCMLCfg *item)
{
    TreeEditor::instance().remove(item, true, false, 0, true, false);
}

// QWizard's header keeps the height of two lines of subtitle whatever the width gives: a
// longer subtitle would be cut off at the bottom, so the header grows to hold it.
void fitHeaderSubtitle(QWizard *wizard)
{
    QWizardPage *page = wizard->currentPage();
    if (!page || page->subTitle().isEmpty())
        return;
    // QWizard offers no access to its subtitle label, so it is recognised by what it shows: word
    // wrap, exactly the page's subtitle, and a parent with a layout. A label of zero width has not
    // been laid out, and a height worked out for it would mean nothing.
    for (QLabel *label : wizard->findChildren<QLabel *>()) {
        QWidget *header = label->parentWidget();
        if (!label->wordWrap() || label->text() != page->subTitle() || label->width() <= 0 || !header
            || !header->layout())
            continue;
        const int height = label->heightForWidth(label->width());
        if (height > label->minimumHeight())
            label->setMinimumHeight(height);
        // Read after the label's minimum was raised, so that the layout's minimum already includes
        // the longer text. The header is raised to it and not lowered here.
        const int needed = header->layout()->minimumSize().height();
        if (needed > header->height())
            header->setFixedHeight(needed);
    }
}

// A page wider than the wizard would be cut off and scroll sideways: the wizard grows to
// hold it, as far as the screen allows.
void fitPageWidth(QWizard *wizard)
{
    QWizardPage *page = wizard->currentPage();
    // Looks for the scroll area that setupPage puts directly in the page. The error page has none
    // and keeps the wizard's width.
    auto *scroll = page ? page->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    QWidget *inner = scroll ? scroll->widget() : nullptr;
    if (!inner)
        return;
    const QSize wanted = inner->minimumSizeHint();
    int needed = wanted.width();
    // Content taller than the viewport brings a vertical scroll bar, which takes width too. With
    // content 600 wide, a bar of 14 and a viewport of 580, 34 are missing, and a wizard 620 wide
    // grows to 654.
    if (wanted.height() > scroll->viewport()->height())
        needed += scroll->verticalScrollBar()->sizeHint().width();
    const int missing = needed - scroll->viewport()->width();
    // The wizard is widened but not narrowed: a page that fits leaves the size as the user has it.
    if (missing <= 0)
        return;
    int width = wizard->width() + missing;
    if (QScreen *screen = wizard->screen())
        width = qMin(width, screen->availableGeometry().width());
    wizard->resize(width, wizard->height());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The wizard

void GCMLWizard::resizeEvent(QResizeEvent *event)
{
    // The base class goes first. A narrower header wraps the subtitle onto more lines, so the fit
    // has to be repeated for the new width.
    QWizard::resizeEvent(event);
    fitHeaderSubtitle(this);
}

// Prepares the frame and adds no page except the error page. Without a root item or a system
// section it returns early, leaving the help window unmade, which is why showHelp and setHelpText
// test for it. A help size of -1 marks a help window that was not shown yet.
GCMLWizard::GCMLWizard(QWidget *parent)
    : QWizard(parent, Qt::WindowFlags()), editorWindow(editorOf(parent)),
      verifyBox(parent, editorOf(parent), true), helpSize(-1, -1)
{
    resize(620, 540);
    setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/res/velkorlogo32.svg")));
    // The item selected when the wizard opens is remembered: reject makes it current again, and
    // accept does so when no main node was set.
    TreeModelBase *model = editorWindow ? editorWindow->model() : nullptr;
    if (model && model->view() && model->view()->selectionModel())
        currentNode = qobject_cast<TIGCMLCfg *>(model->itemFromIndex(model->view()->selectionModel()->currentIndex()));
    wizardName = QStringLiteral("GCML Wizard");
    // An empty question is not asked: accept and reject skip the box when a wizard has cleared its
    // text.
    finalQuestion = QStringLiteral("The wizard is finished, do you want to commit the changes into Velkor configuration?");
    cancelQuestion = QStringLiteral("Do you really want to cancel the wizard?<br><br>Select <b>Yes</b> to undo all the "
                                    "changes made in the wizard.<br><b>No</b> returns you back to the wizard.");
    // The views must not draw half-made nodes: the model speaks again at the end of the
    // outermost wizard, a shared-file wizard run from a row of this one leaving it quiet.
    modelHold = std::make_unique<TreeModelHold>(model);
    // The signal comes before a file's data changes, so the copy read here still has the old
    // content. restoreFiles uses these snapshots when the wizard is cancelled.
    if (RemoteFilesManager *files = GCMLWidget::remoteFiles())
        connect(files, &RemoteFilesManager::fileDataAboutToChange, this, [this, files](const QString &path) {
            // A path the manager does not hold is noted as not cached and without data; undoing
            // then means forgetting the file rather than writing to it.
            RemoteFile *copy = files->contains(path) ? files->file(path, true) : nullptr;
            filesBefore.append({path, copy != nullptr, copy ? copy->data() : QByteArray()});
        });

    // The verification box reads like a plain panel.
    QPalette palette = verifyBox.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
        // A transparent highlight, with the ordinary text colour below, makes a selected row look
        // like the others.
        palette.setColor(group, QPalette::Highlight, Qt::transparent);
        palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
        // Reads Base after it was replaced above, so alternate rows get the window's colour as
        // well. Moved to the top of the loop it would copy the old base.
        palette.setColor(group, QPalette::AlternateBase, palette.color(group, QPalette::Base));
    }
    verifyBox.setPalette(palette);
    verifyBox.setToolTip(QStringLiteral("Result of the verification with current wizard settings."));
    verifyBox.setWhatsThis(QStringLiteral("Result of the verification with current wizard settings."));
    // The box is in no layout until addSummaryRows places it on a page; visible before that, it
    // would lie loose over its parent.
    verifyBox.hide();

    // Has to come before the createErrorPage calls below, which set it to true.
    errorState = false;
    connect(this, &QWizard::currentIdChanged, this, &GCMLWizard::changePage);

    TIGCMLCfg *root = editorWindow ? editorWindow->rootItem() : nullptr;
    if (!root) {
        appendPage(createErrorPage(noSystem, QString()));
        return;
    }
    // Also the default parent for nodes that are created without one, see placeNull.
    systemNode = root->childOfType("system");
    // The error page is all there is: no Help button that would open an empty window.
    if (!systemNode) {
        appendPage(createErrorPage(noSystem, QString()));
        return;
    }

    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::HelpButtonOnRight, false);
    QAbstractButton *helpButton = button(QWizard::HelpButton);
    // A checkable button, so that one toggled signal both opens and closes the help window.
    helpButton->setCheckable(true);
    connect(helpButton, &QAbstractButton::toggled, this, &GCMLWizard::showHelp);
    helpWindow = new QDialog(this);
    helpWindow->setModal(false);
    helpWindow->setWindowTitle(QStringLiteral("Wizard help"));
    helpWindow->resize(320, 480);
    auto *helpLayout = new QVBoxLayout(helpWindow);
    helpLayout->setContentsMargins(3, 3, 3, 3);
    helpText = new InertTextEdit(helpWindow);
    helpText->setReadOnly(true);
    helpText->setFrameShape(QFrame::NoFrame);
    helpText->setBackgroundRole(QPalette::Text);
    QPalette helpPalette = helpText->palette();
    helpPalette.setColor(QPalette::Base, verifyBox.palette().color(QPalette::Window));
    helpText->setPalette(helpPalette);
    helpLayout->addWidget(helpText);
    // Closing the window by its frame or with Escape emits rejected; the toggle then releases the
    // button, and showHelp(false) stores the window's place. That method hides the window with
    // hide, which does not emit rejected, so the two do not call each other in a circle.
    connect(helpWindow, &QDialog::rejected, helpButton, &QAbstractButton::toggle);
    helpWindow->hide();

    // Wizard fields made from a LineEditDefault read its realText property and follow
    // realTextChanged. addDefaultLineEditField relies on this when it registers its field.
    setDefaultProperty("LineEditDefault", "realText", SIGNAL(realTextChanged()));
}

// Written out in this source, where the full TreeModelHold is known, because destroying modelHold
// needs that definition.
GCMLWizard::~GCMLWizard() = default;

// Pages should come in through here. accept and reject walk the ids from 0 to pageCount - 1, so a
// page added later with plain addPage would be left out of the undoing and the cleaning.
int GCMLWizard::appendPage(QWizardPage *page)
{
    const int id = addPage(page);
    pageCount = id + 1;
    return id;
}

// Falls back to the system section and then forces append type 2, so a caller's own append type
// counts only together with a parent. The result is null when there is no system section either.
TIGCMLCfg *GCMLWizard::placeNull(TIGCMLCfg *parent, int &appendType)
{
    if (parent)
        return parent;
    appendType = 2;
    return systemNode;
}

TIGCMLCfg *GCMLWizard::createNode(TIGCMLCfg *parent, const QString &type, const QString &name, int appendType)
{
    parent = placeNull(parent, appendType);
    if (!parent)
        return nullptr;
    TIGCMLCfg *item = TreeEditor::instance().addNode(parent, 0, appendType, type, name);
    // Newest first, unlike registerNode, which appends. When a section and then its child are made
    // here, the child stands before the section, and removal from the front meets the child first.
    if (item)
        createdNodes.prepend(item);
    return item;
}

// A node that was found is not recorded, so cancelling leaves it in place. The flag is set before
// the creation is tried: callers test the returned item as well. The parent must not be null,
// although createNode alone would accept that.
TIGCMLCfg *GCMLWizard::findOrCreateNode(TIGCMLCfg *parent, const QString &type, bool &created)
{
    created = false;
    // A type that cannot be turned into appliance text is not searched for, and the call goes
    // straight on to creation.
    const std::optional<ApplianceText> keyword = ApplianceText::of(type);
    if (TIGCMLCfg *found = keyword ? parent->childOfType(keyword->constData()) : nullptr)
        return found;
    created = true;
    return createNode(parent, type, QString(), 2);
}

// Passes the variable's name to addNode twice, as type and as name, with kind 1 where createNode
// passes 0.
TIGCMLCfg *GCMLWizard::createSectionVarApplication(TIGCMLCfg *parent, const QString &name, int appendType)
{
    parent = placeNull(parent, appendType);
    if (!parent)
        return nullptr;
    TIGCMLCfg *item = TreeEditor::instance().addNode(parent, 1, appendType, name, name);
    registerNode(item);
    return item;
}

// Uses kind 2 of addNode, with the type and the variable's name given separately.
TIGCMLCfg *GCMLWizard::createSectionVarDefinition(TIGCMLCfg *parent, const QString &type, const QString &name,
                                                  int appendType)
{
    parent = placeNull(parent, appendType);
    if (!parent)
        return nullptr;
    TIGCMLCfg *item = TreeEditor::instance().addNode(parent, 2, appendType, type, name);
    registerNode(item);
    return item;
}

// Falls back to the system section without placeNull, so here the caller's append type is kept
// even when no parent was given.
TIGCMLCfg *GCMLWizard::createDataVar(TIGCMLCfg *parent, const QString &name, int appendType)
{
    if (!parent)
        parent = systemNode;
    if (!parent)
        return nullptr;
    TIGCMLCfg *item = TreeEditor::instance().addDataVar(parent, appendType, name);
    registerNode(item);
    return item;
}

// Without a parent the include goes to the top level, where an existing include of the same path
// is returned instead of a second one. That one is not registered, so cancelling does not remove
// it. With a parent no such search is made.
TIGCMLCfg *GCMLWizard::createInclude(TIGCMLCfg *parent, const QString &path, int appendType, int verbose)
{
    if (!parent) {
        cml_node *root = llcfg.root();
        if (!root)
            return nullptr;
        // The node's text includes the quotation marks, so the path gets them before the
        // comparison.
        const QString quoted = QLatin1Char('"') + path + QLatin1Char('"');
        cml_node *lastInclude = nullptr;
        for (cml_node *son = llcfg.firstChild(root); son; son = son->next) {
            if (son->type != cml_incl)
                continue;
            if (son->string && from8bit(son->string.get()) == quoted)
                return itemOfNode(son);
            lastInclude = son;
        }
        // The new include is anchored at the last existing one, or at the root when there is none.
        // Append type and anchor belong together, so the two are chosen in the same place.
        if (lastInclude) {
            parent = itemOfNode(lastInclude);
            appendType = 4;
        } else {
            parent = itemOfNode(root);
            appendType = 1;
        }
        if (!parent)
            return nullptr;
    }
    TIGCMLCfg *item = parent->addInclude(path, appendType, verbose);
    registerNode(item);
    return item;
}

// Keyed by the row's label. A second editor under the same label replaces the first one, and
// editorValue then reads the later row.
void GCMLWizard::registerEditor(QString name, ElemEditor *editor)
{
    editors.insert(name, editor);
}

// Kept as pairs because one item may come with several editors; emptyOptionalNodes judges them
// together.
void GCMLWizard::registerOptionalValue(TIGCMLCfg *item, ElemEditor *editor)
{
    optionalValues.append({item, editor});
}

// Ignores null, so the result of a creation can be passed on unchecked. A node registered here is
// removed on cancel, and on Finish if it is hidden by then.
void GCMLWizard::registerNode(TIGCMLCfg *item)
{
    if (item)
        createdNodes.append(item);
}

// Enters the name with an invalid QVariant, which also wipes a value stored earlier. setValue
// works without this call.
void GCMLWizard::registerValue(QString name)
{
    values.insert(name, QVariant());
}

void GCMLWizard::setValue(const QString &name, const QVariant &value)
{
    values.insert(name, value);
}

QVariant GCMLWizard::value(const QString &name) const
{
    return values.value(name);
}

// Takes the row's label, not the element's name. An unknown label gives an empty text, which a
// dependency check reads as a field left blank.
QString GCMLWizard::editorValue(const QString &name)
{
    ElemEditor *editor = editors.value(name);
    return editor ? editor->getValue(true).trimmed() : QString();
}

// Returns 0 on success. A missing item or node gives -1, and a nonzero answer from the trial is
// handed back without attempting the rename.
int GCMLWizard::renameNode(TIGCMLCfg *item, const QByteArray &name)
{
    if (!item || !item->node)
        return -1;
    const int rc = llcfg.testRename(item->node, name.constData());
    if (rc != 0)
        return rc;
    return llcfg.rename(item->node, name.constData());
}

void GCMLWizard::noteRecordedRights(TIGCMLCfg *section, const QString &path, FileRights *rights, bool wasCached)
{
    QList<RecordedRights> &records = recordedRights();
    // Records whose section has been deleted meanwhile are dropped at each new note, so the list
    // does not gather dead entries.
    records.removeIf([](const RecordedRights &record) { return !record.section; });
    if (section && rights)
        records.append({section, path, rights, wasCached});
}

// Undoes the records of the given sections, except those for keptPath, and drops records whose
// section is gone. The loop runs backwards so that removeAt does not shift the entries still to be
// visited.
void GCMLWizard::takeBackRecordedRights(const QList<TIGCMLCfg *> &sections, const QString &keptPath)
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    QList<RecordedRights> &records = recordedRights();
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        // A copy, because the record leaves the list before its fields are used.
        const RecordedRights record = records.at(i);
        if (record.section && !sections.contains(record.section.data()))
            continue;
        if (record.section && record.path == keptPath)
            continue;
        records.removeAt(i);
        // Rights given to the file since then are the user's: they stay.
        if (!files || !record.section || !record.rights || files->fileRights(record.path, false) != record.rights)
            continue;
        // A file the manager already knew loses just the recorded rights; one that was not cached
        // is forgotten entirely.
        if (record.wasCached)
            files->setFileRights(record.path, nullptr);
        else
            files->forgetFile(record.path);
    }
}

QWizardPage *GCMLWizard::createErrorPage(const QString &message, const QString &details)
{
    auto *page = new QWizardPage(this);
    page->setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/res/velkorlogo32.svg")));
    page->setTitle(QStringLiteral("Error"));
    page->setSubTitle(wizardName + QStringLiteral(" error occured."));
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(message, page);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (!details.trimmed().isEmpty()) {
        layout->addWidget(new QLabel(QStringLiteral("Details:"), page));
        auto *browser = new InertTextBrowser(page);
        browser->setPlainText(details);
        layout->addWidget(browser);
    }
    // Making the page is enough to put the wizard in the error state: accept then acts as reject,
    // and reject asks no question.
    errorState = true;
    return page;
}

QList<TIGCMLCfg *> GCMLWizard::emptyOptionalNodes()
{
    // An item with several optional values stays while any of them holds one.
    QList<TIGCMLCfg *> empty;
    QSet<TIGCMLCfg *> filled;
    for (const auto &pair : std::as_const(optionalValues)) {
        // Pairs whose item has left the tree or whose editor was deleted say nothing about the
        // present configuration and are passed over.
        if (!inTree(pair.first, editorWindow) || !pair.second)
            continue;
        if (!pair.second->isEmpty())
            filled.insert(pair.first);
        else if (!empty.contains(pair.first))
            empty.append(pair.first);
    }
    // Decided after the loop because a filled editor may follow an empty one. With an empty first
    // and a filled second editor, the item enters both collections and is taken out here.
    empty.removeIf([&](TIGCMLCfg *item) { return filled.contains(item); });
    return empty;
}

// Hides instead of removing, so that restoreOptionalNodes can reverse it. On Finish, accept
// afterwards removes those created nodes that are hidden.
void GCMLWizard::finalizeNodes()
{
    for (TIGCMLCfg *item : emptyOptionalNodes())
        item->setVisible(false);
}

// Works the list out again rather than keeping it. It matches the one finalizeNodes used as long
// as no editor changed between the two calls.
void GCMLWizard::restoreOptionalNodes()
{
    for (TIGCMLCfg *item : emptyOptionalNodes())
        item->setVisible(true);
}

// The check and the text are made with the empty optional nodes hidden, as Finish would have them.
// They are shown again afterwards because the user can still go back and fill them in.
void GCMLWizard::refreshRecapitulation()
{
    finalizeNodes();
    verifyBox.refresh();
    if (recapLabel)
        recapLabel->setText(recapitulationText());
    restoreOptionalNodes();
}

// Gives rich text to append to the final question, or nothing when the count is zero. The
// verification box is not refreshed here, so the number is the one it holds at the moment.
QString GCMLWizard::newErrorsText()
{
    const int n = verifyBox.count();
    if (n == 0)
        return QString();
    return QStringLiteral("<br><br><span style='color:#aa3300'>The wizard created ") + QString::number(n)
           + QStringLiteral(" new errors in the configuration, do you really want to proceed?</span>");
}

// Turns the created nodes into indented text with the heads of the existing sections around them.
// Nodes directly in the system section go into its frame; deeper ones are grouped by parent and
// wrapped level by level; the rest comes before the system section.
QString GCMLWizard::recapitulationText()
{
    // Marks around a node's text, replaced by its indentation once its place is known: no
    // character of the configuration's 8-bit set decodes to them.
    const QChar textStart(0xFDD0);
    const QChar textEnd(0xFDD1);
    // Phase 1: the texts of the created nodes, by the item they stand under.
    QStringList systemTexts;
    QStringList otherTexts;
    QList<TIGCMLCfg *> groupOrder;
    QHash<TIGCMLCfg *, QStringList> groups;
    // The hash has no order of its own, so groupOrder keeps the parents in the order they were
    // first met.
    auto addToGroup = [&](TIGCMLCfg *parent, const QString &text) {
        if (!groups.contains(parent))
            groupOrder.append(parent);
        groups[parent].append(text);
    };
    QSet<TIGCMLCfg *> created;
    // The whole set is needed before the next loop starts: createNode puts new nodes in front, so
    // a child may come up before the created section it stands in.
    for (const QPointer<TIGCMLCfg> &item : createdNodes)
        if (inTree(item, editorWindow))
            created.insert(item);
    for (const QPointer<TIGCMLCfg> &item : createdNodes) {
        if (!inTree(item, editorWindow))
            continue;
        auto *parent = qobject_cast<TIGCMLCfg *>(item->parentItem());
        bool inside = false;
        // A node with a created ancestor is left out, since the ancestor's text stands for both.
        // The search upwards ends at the system section.
        for (TreeItemBase *up = parent; up; up = up->parentItem()) {
            if (created.contains(qobject_cast<TIGCMLCfg *>(up))) {
                inside = true;
                break;
            }
            if (up == systemNode)
                break;
        }
        if (inside)
            continue;
        const QString text = textStart + item->getExpanded(item->node, false) + textEnd;
        if (parent && parent == systemNode)
            systemTexts.append(text);
        else
            addToGroup(parent, text);
    }
    // Phase 2: fold the groups up into their parents' heads until none is wrapped.
    TIGCMLCfg *root = editorWindow ? editorWindow->rootItem() : nullptr;
    // For a node made in an existing device of an existing interface, the first pass wraps it in
    // the device's head and the second in the interface's. The third moves the result to the
    // system texts, wraps nothing, and so ends the loop.
    for (bool wrapped = true; wrapped;) {
        wrapped = false;
        // A copy, because the body takes parents out of groupOrder and may add new ones while the
        // pass runs.
        const QList<TIGCMLCfg *> pass = groupOrder;
        for (TIGCMLCfg *parent : pass) {
            if (!groups.contains(parent))
                continue;
            const QStringList texts = groups.take(parent);
            groupOrder.removeOne(parent);
            auto *grand = parent ? qobject_cast<TIGCMLCfg *>(parent->parentItem()) : nullptr;
            if (parent && parent == systemNode) {
                systemTexts.append(texts.join(QString()));
            } else if (parent && parent == root) {
                otherTexts.append(texts.join(QString()));
            } else if (grand) {
                QString head;
                {
                    // The head is turned into a QString within the scope, so nothing taken from
                    // the pool is used after the scope ends.
                    LLCfgPoolScope scope(false);
                    head = recordText(llcfg.subtreeText(parent->node));
                }
                addToGroup(grand, QStringLiteral("    ") + head + QStringLiteral("\n  ") + texts.join(QStringLiteral("  "))
                                      + QStringLiteral("    }\n"));
                wrapped = true;
            } else {
                // Reached without a parent, or with one that has nothing above it: the text goes
                // out unwrapped.
                otherTexts.append(texts.join(QString()));
            }
        }
    }
    // Phase 3: the frame of the system section.
    QString other = otherTexts.join(QString());
    // Nodes outside the system section are indented by two spaces, those directly inside it by
    // four, to match the frame added below.
    other.replace(textStart, QStringLiteral("  "));
    other.replace(textEnd, QStringLiteral("\n"));
    QString system = systemTexts.join(QString());
    system.replace(textStart, QStringLiteral("    "));
    system.replace(textEnd, QStringLiteral("\n"));
    if (!system.isEmpty()) {
        const QString name = systemNode && systemNode->node ? recordText(systemNode->node->string.get()) : QString();
        system = QStringLiteral("  system ") + name + QStringLiteral(" {\n") + system + QStringLiteral("  }");
    }
    // The configuration's text, shown as it is: escaped here, once.
    return QStringLiteral("<pre>") + richEscaped(other + system) + QStringLiteral("</pre>");
}

void GCMLWizard::changePage(int id)
{
    // Runs after Back as well, where QWizard does not call initializePage, so the help follows the
    // page in both directions. An id without a GCMLWizardPage, such as the error page, leaves the
    // help alone.
    if (auto *page = qobject_cast<GCMLWizardPage *>(this->page(id)))
        page->updateHelp();
    // The new page's subtitle is laid out once the header has its width.
    QTimer::singleShot(0, this, [this] {
        // Width first: a wider wizard may put the subtitle on fewer lines, which the header fit
        // then takes into account.
        fitPageWidth(this);
        fitHeaderSubtitle(this);
    });
}

void GCMLWizard::showHelp(bool show)
{
    if (!helpWindow)
        return;
    if (show) {
        helpWindow->show();
        // At the first showing the window goes to the right of the wizard: with the wizard at x
        // 100 and a frame 632 wide, it opens at x 732. Later showings use the place and size
        // stored when it was hidden.
        if (helpSize.width() < 1 || helpSize.height() < 1) {
            helpSize = helpWindow->size();
            helpPos = QPoint(pos().x() + frameGeometry().width(), pos().y());
        }
        helpWindow->move(helpPos);
        helpWindow->resize(helpSize);
    } else {
        helpPos = helpWindow->pos();
        helpSize = helpWindow->size();
        helpWindow->hide();
    }
}

void GCMLWizard::setHelpText(const QString &text)
{
    // There is no help text widget in a wizard that consists of the error page.
    if (helpText)
        helpText->setText(text);
}

TIGCMLCfg *GCMLWizard::rootNodeItem()
{
    return itemOfNode(llcfg.root());
}

void GCMLWizard::releaseModel(TIGCMLCfg *current)
{
    // A false answer means the model is still held elsewhere, as by the outer wizard of a nested
    // one; selecting and refreshing are left to the last release.
    if (!modelHold || !modelHold->release())
        return;
    TreeModelBase *model = editorWindow ? editorWindow->model() : nullptr;
    // The item may have been removed by the wizard that is ending, so it is made current only if
    // it still hangs in the tree.
    if (inTree(current, editorWindow))
        current->makeCurrent();
    if (model)
        model->refresh();
}

void GCMLWizard::restoreFiles()
{
    RemoteFilesManager *files = GCMLWidget::remoteFiles();
    // Backwards, because a file changed twice has two snapshots. If it went from A to B to C, the
    // list holds A and then B; restoring B first and A last ends with the original content.
    for (auto it = filesBefore.crbegin(); files && it != filesBefore.crend(); ++it) {
        if (!it->cached)
            files->forgetFile(it->path);
        else if (RemoteFile *copy = files->contains(it->path) ? files->file(it->path, true) : nullptr)
            copy->setData(it->data);
    }
    filesBefore.clear();
}

// Asks, validates, hides empty optional nodes, deletes the pages' helpers and then removes hidden
// created nodes, in that order. Refusing the question or failing the check returns before anything
// has changed.
void GCMLWizard::accept()
{
    // Finish on an error page is a cancel: there is nothing to keep.
    if (errorState) {
        reject();
        return;
    }
    if (!finalQuestion.isEmpty()
        && RichMessageBox::question(this, boxTitle, finalQuestion + newErrorsText(), QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::Yes)
               != QMessageBox::Yes)
        return;
    // The page is checked before anything is taken apart: a refused Finish leaves every
    // node and editor as it was, and the next Finish does the work once.
    if (!validateCurrentPage())
        return;
    finalizeNodes();
    // Helpers go before the nodes: a device selector's name editor, for one, works on a
    // configuration node. Pages that were not entered have no contents and no helpers to delete.
    for (int id = 0; id < pageCount; ++id) {
        auto *page = qobject_cast<GCMLWizardPage *>(this->page(id));
        if (page && page->contentsCreated)
            page->deleteHelperObjects();
    }
    // Hidden covers more than empty optional values: branches not chosen, unselected items and
    // removed routes are hidden by their widgets and leave the configuration here.
    for (const QPointer<TIGCMLCfg> &item : std::as_const(createdNodes))
        if (inTree(item, editorWindow) && item->isHidden())
            removeCreated(item);
    // The wizard's main node becomes the selection; without one it returns to the item selected at
    // the start.
    releaseModel(mainNode ? mainNode.data() : currentNode.data());
    // Past QWizard's own check of the page: it was made above.
    QDialog::done(QDialog::Accepted);
}

// Undoes in layers: the pages' changes to existing nodes, recorded rights, file contents, then the
// created nodes. In the error state no question is asked, as there is no wizard to go back to.
void GCMLWizard::reject()
{
    if (!errorState && !cancelQuestion.isEmpty()
        && RichMessageBox::question(this, boxTitle, cancelQuestion, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               != QMessageBox::Yes)
        return;
    for (int id = 0; id < pageCount; ++id) {
        auto *page = qobject_cast<GCMLWizardPage *>(this->page(id));
        // A page whose contents were not completed is skipped, so undoChanges may count on
        // createContents having run to its end.
        if (page && page->contentsCreated) {
            page->undoChanges();
            page->deleteHelperObjects();
        }
    }
    // A shared-file wizard run from a row of this one recorded rights for its file: they
    // go with its section, and the next commit does not touch that file.
    QList<TIGCMLCfg *> created;
    // Unlike the removal below, this also takes items that have left the tree: their node is gone,
    // but rights recorded for their file may still be waiting.
    for (const QPointer<TIGCMLCfg> &item : std::as_const(createdNodes))
        if (item)
            created.append(item);
    takeBackRecordedRights(created);
    restoreFiles();
    for (const QPointer<TIGCMLCfg> &item : std::as_const(createdNodes))
        if (inTree(item, editorWindow))
            removeCreated(item);
    createdNodes.clear();
    releaseModel(currentNode);
    QWizard::reject();
}

// ---------------------------------------------------------------------------------------
// The page base

GCMLWizardPage::GCMLWizardPage(QWidget *parent) : QWizardPage(parent) {}

// Null until the page has been added to a wizard, so a page's constructor cannot rely on it.
GCMLWizard *GCMLWizardPage::gcmlWizard() const
{
    return qobject_cast<GCMLWizard *>(wizard());
}

// QWizard calls this whenever the page is reached with Next. The contents are built the first
// time; pageEntered runs each time and is the place for whatever depends on earlier pages.
void GCMLWizardPage::initializePage()
{
    GCMLWizard *w = gcmlWizard();
    if (!w || w->errorState)
        return;
    if (!contentsCreated) {
        // createContents reports failure through showError, which sets the wizard's errorState. No
        // value is returned.
        createContents();
        if (w->errorState) {
            if (QAbstractButton *finish = w->button(QWizard::FinishButton))
                finish->setEnabled(false);
            // contentsCreated is still false, so reject passes over this page's undoChanges and
            // helpers. Nodes the page had already registered are removed all the same, and the
            // error state keeps the cancel question away.
            w->reject();
            // The first page is built while the wizard is being shown, which a hide in the
            // middle does not stop: the wizard closes once it is up.
            QTimer::singleShot(0, w, [w] {
                // done is protected in QWizard, hence the call through QDialog; as a virtual
                // method it still runs the wizard's version.
                if (w->isVisible())
                    static_cast<QDialog *>(w)->done(QDialog::Rejected);
            });
            return;
        }
        contentsCreated = true;
    }
    pageEntered();
    updateHelp();
}

// Has to run before rows are added, since it makes the grid they go into. That grid lies in a
// widget inside a scroll area, and fitPageWidth later finds the area as a direct child of the
// page.
void GCMLWizardPage::setupPage(const QString &title, const QString &subtitle, const QString &help)
{
    setTitle(title);
    setSubTitle(subtitle);
    pageHelp = help;
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the inner widget fill the viewport; otherwise it would stay at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 0, 0);
    auto *inner = new QWidget;
    inner->setFocusPolicy(Qt::NoFocus);
    grid = new QGridLayout(inner);
    scroll->setWidget(inner);
}

void GCMLWizardPage::addVerticalSpacer()
{
    // Belongs after the last row: it takes the spare height, so the rows above keep together at
    // the top.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1, 2);
}

void GCMLWizardPage::updateHelp()
{
    QString list;
    // Entries without a label carry ready markup, such as the start or end of a help group, and go
    // in without a name or colon.
    for (const auto &entry : std::as_const(fieldHelp)) {
        if (!entry.first.isEmpty())
            list += QStringLiteral("<b>%1:</b> %2<br/>").arg(entry.first, entry.second);
        else
            list += QStringLiteral("%1<br/>").arg(entry.second);
    }
    QString help;
    // The heading for the fields appears only when there is a page text above it. Otherwise one of
    // the two texts is empty, and joining them gives the other.
    if (!pageHelp.isEmpty() && !list.isEmpty())
        help = QStringLiteral("%1<h3>Fields:</h3>%2").arg(pageHelp, list);
    else
        help = pageHelp + list;
    if (GCMLWizard *w = gcmlWizard())
        w->setHelpText(help);
}

// Gathers the problems of the whole page before showing one message. Rows are judged by their
// editors, dependencies by the texts registered in the wizard. pageValidated runs only when both
// lists stay empty.
bool GCMLWizardPage::validatePage()
{
    QStringList invalid;
    // A name the configuration's 8-bit set cannot hold is refused for that character, which
    // its field marks.
    QLineEdit *refusedField = nullptr;
    // Returns the label unchanged unless the field's text has a character that cannot be stored;
    // then the character is named, and the first such field is remembered for marking.
    auto refused = [&refusedField](const QString &label, QLineEdit *field) {
        const EightBitRefusal refusal = field ? eightBitRefusal(field->text()) : EightBitRefusal();
        if (refusal.isEmpty())
            return label;
        if (!refusedField)
            refusedField = field;
        return QStringLiteral("%1: its character %2 is outside the ISO-8859-2 character set").arg(label, refusal.words());
    };
    for (const auto &row : std::as_const(nameRows))
        if (row.second && !row.second->isValid())
            invalid << refused(row.first, row.second);
    for (const auto &row : std::as_const(editorRows))
        if (row.second && !row.second->isValid())
            invalid << refused(row.first, row.second->lineEditorWidget() ? row.second->lineEditorWidget()->lineEditWidget()
                                                                         : nullptr);
    QStringList unmet;
    if (GCMLWizard *w = gcmlWizard()) {
        for (const auto &pair : std::as_const(requirements)) {
            // Quotation marks are stripped, so a value of two single quotes counts as empty. A
            // dependent field set to 'abc' with a required field of '' is therefore reported.
            const QString dependent = w->editorValue(pair.first).remove(QLatin1Char('\'')).trimmed();
            const QString required = w->editorValue(pair.second).remove(QLatin1Char('\'')).trimmed();
            if (!dependent.isEmpty() && required.isEmpty())
                unmet << pair.second + QStringLiteral(" is required by ") + pair.first;
        }
    }
    if (invalid.isEmpty() && unmet.isEmpty()) {
        pageValidated();
        return true;
    }
    QString message;
    if (!invalid.isEmpty())
        message = QStringLiteral("You need to fill in all the required fields correctly to proceed in the wizard.\n"
                                 "To proceed correct the orange highlighted fields:\n * ")
                  + invalid.join(QStringLiteral("\n * ")) + QStringLiteral("\n");
    if (!unmet.isEmpty())
        message += QStringLiteral("You need to fill in all the fields, that are required by other fields:\n * ")
                   + unmet.join(QStringLiteral("\n * "));
    OwnedMsgBox::warning(this, QStringLiteral("Velkor GUI GCML Wizard"), message, QMessageBox::Ok);
    // Marked after the message has been closed, when the user is back at the page.
    markRefusedCharacter(refusedField, QString());
    return false;
}

// Created nodes are removed by the wizard itself. A page that alters existing nodes has to
// override this and put them back.
void GCMLWizardPage::undoChanges() {}

void GCMLWizardPage::deleteHelperObjects()
{
    // The pointers are guarded: an object deleted elsewhere is null by now, and deleting null does
    // nothing, so a second call does no harm.
    for (QPointer<QObject> &object : helperObjects) {
        delete object.data();
        object = nullptr;
    }
}

// Hook for subclasses, run by initializePage once the contents exist.
void GCMLWizardPage::pageEntered() {}

// Hook for subclasses, run after the checks have passed. It can run repeatedly for one page, as
// when the user goes back and then on again.
void GCMLWizardPage::pageValidated() {}

// Called from createContents, this makes initializePage close the wizard. Elsewhere it only sets
// the state and shows the message.
void GCMLWizardPage::showError(const QString &message)
{
    if (GCMLWizard *w = gcmlWizard())
        w->errorState = true;
    OwnedMsgBox::warning(this, boxTitle, message, QMessageBox::Ok);
}

// An editor can make its node while the user types. Recording the node here lets a cancel remove
// it like those the wizard made.
void GCMLWizardPage::nodeCreated(ElemEditor *editor, TIGCMLCfg *item)
{
    (void)editor;
    if (GCMLWizard *w = gcmlWizard())
        w->registerNode(item);
}

// QWizard knows the field by name for its value; the map keeps the widget for fieldWidget. A name
// ending in an asterisk makes the field mandatory in QWizard, while the map keeps the asterisk as
// part of the key.
void GCMLWizardPage::registerFieldWidget(const QString &name, QWidget *widget)
{
    fieldWidgets.insert(name, widget);
    registerField(name, widget);
}

// ---------------------------------------------------------------------------------------
// Element rows

QString elemDescription(cml_node *node)
{
    if (!node)
        return QString();
    QString text;
    // An element without a description of its own borrows that of its parent node.
    if (node->cdf && node->cdf->descr && *node->cdf->descr)
        text = recordText(node->cdf->descr);
    else if (cml_node *parent = node->parent; parent && parent->cdf)
        text = recordText(parent->cdf->descr);
    // One closing full stop goes, because callers may append the type in brackets after the text.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// A keyword of port with a type name of int gives (port:int) after a space. Without a node or
// definition nothing is appended.
QString elemTypeSuffix(cml_node *node)
{
    if (!node || !node->cdf)
        return QString();
    return QStringLiteral(" (") + recordText(node->cdf->keyword) + QLatin1Char(':') + recordText(node->cdf->tname)
           + QLatin1Char(')');
}

namespace {

// The "Default value" line of an optional element with a default, and that default.
QString defaultLine(cml_node *element, QString *value)
{
    if (!isOptionalElement(element))
        return QString();
    const QString text = recordText(element->cdf->deftext);
    if (text.trimmed().isEmpty())
        return QString();
    // Written only when there is a default that is not blank; otherwise the caller's string keeps
    // what it had.
    if (value)
        *value = text;
    return QObject::tr("<br><b>Default value</b>: <i>%1</i>").arg(text);
}

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = richLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Builds label and editor for one element and enters the editor wherever it is needed later: in
// the wizard under its label, in the page's rows for validation and, for optional rows, among the
// optional values. Returns null, with nothing added, when the element is not there.
ElemEditor *GCMLWizardPage::addEditorRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name,
                                         const QString &label, const QString &help, const QString &marker)
{
    // Read before anything is placed, so that label and editor share one row. A null grid is
    // allowed and gives a row that works but is not shown.
    const int row = grid ? grid->rowCount() : -1;
    // The marker has two uses: the fixed words choose the editor's mode, and another text that is
    // not empty is the value to start with.
    const bool optional = marker == QLatin1String("__OPTIONAL__");
    int mode = 2;
    if (optional)
        mode = 3;
    else if (marker == QLatin1String("__SPECIAL__"))
        mode = 4;
    else if (marker == QLatin1String("__OBLIGATORY__"))
        mode = 1;
    else if (marker == QLatin1String("__SELECTFILE__"))
        mode = 5;
    cml_node *element = rowElement(item, name);
    if (!element)
        return nullptr;
    const bool optionalFlag = isOptionalElement(element);
    auto *editor = new ElemEditor(element, nullptr, this, false, mode);
    connect(editor, &ElemEditor::newNodeCreated, this, &GCMLWizardPage::nodeCreated);
    // Bold stands for a field that must be filled. An element optional by its definition is still
    // bold when the marker makes it obligatory.
    QLabel *labelWidget = rowLabel(optional || (optionalFlag && mode != 1) ? label : boldLabel(label), this);
    // The editor can be destroyed before the page; its label goes with it and does not stay behind
    // as a caption for nothing.
    connect(editor, &QObject::destroyed, labelWidget, &QObject::deleteLater);
    if (grid) {
        grid->addWidget(labelWidget, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(editor, row, 1);
    } else {
        // Placed nowhere: not drawn over the page's corner either.
        labelWidget->hide();
        editor->hide();
    }
    const QString description = elemDescription(element);
    QString shownHelp = help;
    QString longHelp;
    // With help from the caller, the schema's description moves to the longer text and loses its
    // line breaks. Without help, the description serves as the tool tip too.
    if (!help.isEmpty()) {
        longHelp = QString(description).replace(QLatin1Char('\n'), QLatin1Char(' ')) + elemTypeSuffix(element);
    } else {
        shownHelp = description;
        longHelp = description + elemTypeSuffix(element);
    }
    QString defaultValue;
    longHelp += defaultLine(element, &defaultValue);
    // An optional row gets no starting value, since a filled editor would keep its node on Finish.
    if (!optional) {
        if (marker == QLatin1String("__DEFAULT__"))
            editor->setValue(defaultValue, 0);
        else if (!marker.isEmpty() && mode == 2)
            editor->setValue(marker, 0);
    }
    labelWidget->setToolTip(shownHelp);
    editor->setToolTip(shownHelp);
    labelWidget->setWhatsThis(longHelp);
    markRichToolTips(labelWidget);
    editor->setWhatsThis(longHelp);
    markRichToolTips(editor);
    labelWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    GCMLWizard *w = gcmlWizard();
    if (w) {
        if (optional)
            w->registerOptionalValue(item, editor);
        w->registerEditor(label, editor);
    }
    if (!shownHelp.isEmpty())
        addFieldHelp(label, shownHelp);
    // validatePage goes through this list and names the label in its message.
    editorRows.append({label, editor});
    return editor;
}

void GCMLWizardPage::addFileEditorRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name, const QString &label,
                                      const QString &help, FileRights *rights, const QString &marker)
{
    // Only this row's editor gets the rights: an earlier row of the same label has its own file.
    ElemEditor *editor = addEditorRow(item, grid, name, label, help, marker);
    if (editor && rights)
        editor->setFileRights(rights);
}

// Shows the caller's widget in place of the element's own editor, which stays hidden but is the
// one validated and read. Carrying the widget's value over to the returned editor is the caller's
// task.
ElemEditor *GCMLWizardPage::addHiddenEditorRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name,
                                               const QString &label, QWidget *widget, const QString &help)
{
    const int row = grid->rowCount();
    cml_node *element = item->findChildNode(name);
    if (!element)
        return nullptr;
    auto *editor = new ElemEditor(element, nullptr, this, false, 0);
    editor->hide();
    QLabel *labelWidget = rowLabel(isOptionalElement(element) ? label : boldLabel(label), this);
    grid->addWidget(labelWidget, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(widget, row, 1);
    const QString longHelp = elemDescription(element) + elemTypeSuffix(element) + defaultLine(element, nullptr);
    labelWidget->setToolTip(help);
    labelWidget->setWhatsThis(longHelp);
    markRichToolTips(labelWidget);
    labelWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (!help.isEmpty()) {
        widget->setToolTip(help);
        widget->setWhatsThis(longHelp);
        markRichToolTips(widget);
    }
    if (GCMLWizard *w = gcmlWizard())
        w->registerEditor(label, editor);
    if (!help.isEmpty())
        addFieldHelp(label, help);
    editorRows.append({label, editor});
    return editor;
}

void GCMLWizardPage::addSectionNameRow(TIGCMLCfg *item, QGridLayout *grid, const QString &label, const QString &help)
{
    const int row = grid->rowCount();
    auto *editor = new SectionNameEditor(item, this);
    auto *labelWidget = richLabel(boldLabel(label), this);
    grid->addWidget(labelWidget, row, 0);
    grid->addWidget(editor, row, 1);
    if (!help.isEmpty()) {
        labelWidget->setToolTip(help);
        labelWidget->setWhatsThis(help);
        markRichToolTips(labelWidget);
        editor->setToolTip(help);
        editor->setWhatsThis(help);
        markRichToolTips(editor);
        addFieldHelp(label, help);
    }
    // Name editors have a list of their own, which validatePage checks before the element rows.
    nameRows.append({label, editor});
    registerField(label, editor);
}

// The first text given for a label stays, so rows sharing a label appear once in the help.
void GCMLWizardPage::addFieldHelp(const QString &label, const QString &help)
{
    for (const auto &entry : std::as_const(fieldHelp))
        if (entry.first == label)
            return;
    fieldHelp.append({label, help});
}

void GCMLWizardPage::beginFieldHelpGroup(const QString &title, bool closePrevious)
{
    if (closePrevious)
        endFieldHelpGroup();
    // Appended directly: addFieldHelp would drop a second entry with an empty label. The indented
    // block opened here lasts until endFieldHelpGroup, or until the next group that closes the
    // previous one.
    fieldHelp.append({QString(), title + QStringLiteral("<div style='margin-left: 15px;'>")});
}

void GCMLWizardPage::endFieldHelpGroup()
{
    fieldHelp.append({QString(), QStringLiteral("</div>")});
}

// Both names are row labels. They are looked up in the wizard, not on this page, so the required
// field may stand on another page.
void GCMLWizardPage::addFieldDependency(const QString &dependent, const QString &required)
{
    requirements.append({dependent, required});
}

// ---------------------------------------------------------------------------------------
// Field rows and layout

void GCMLWizardPage::addToggleCheckBoxRow(const QList<QObject *> &dependents, QGridLayout *grid, const QString &text,
                                          const QString &help, bool checked)
{
    const int row = grid->rowCount();
    auto *box = new QCheckBox(text, this);
    box->setToolTip(help);
    box->setWhatsThis(help);
    markRichToolTips(box);
    // Connected by name because the dependents come as plain QObject pointers; each must offer a
    // setVisible(bool) slot.
    for (QObject *dependent : dependents)
        connect(box, SIGNAL(toggled(bool)), dependent, SLOT(setVisible(bool)));
    grid->addWidget(box, row, 0, 1, 2);
    // Through the third state, so that toggled reaches the widgets whatever the start.
    box->setTristate(true);
    // The third state counts as checked, so toggled(true) goes out here. The next line then either
    // sends toggled(false) or leaves it at that.
    box->setCheckState(Qt::PartiallyChecked);
    box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    box->setTristate(false);
    if (!help.isEmpty())
        addFieldHelp(text, help);
}

void GCMLWizardPage::addToggleCheckBoxRow(QObject *dependent, QGridLayout *grid, const QString &text,
                                          const QString &help, bool checked)
{
    addToggleCheckBoxRow(QList<QObject *>{dependent}, grid, text, help, checked);
}

QCheckBox *GCMLWizardPage::addCheckBoxField(const QString &name, QGridLayout *grid, const QString &text,
                                            const QString &help, bool checked)
{
    auto *box = new QCheckBox(text, this);
    // Set before the field is registered: QWizard takes the state at registration as the initial
    // value, the one it puts back when the user leaves the page with Back.
    box->setChecked(checked);
    if (!help.isEmpty()) {
        box->setToolTip(help);
        box->setWhatsThis(help);
        markRichToolTips(box);
        addFieldHelp(text, help);
    }
    grid->addWidget(box, grid->rowCount(), 0, 1, 2);
    registerFieldWidget(name, box);
    return box;
}

// Shows the label as given, without the weight and colon of boldLabel, and makes the widget a
// wizard field under the given name.
void GCMLWizardPage::addFieldRow(const QString &name, QGridLayout *grid, const QString &label, const QString &help,
                                 QWidget *widget)
{
    auto *labelWidget = richLabel(label, this);
    if (!help.isEmpty()) {
        labelWidget->setToolTip(help);
        labelWidget->setWhatsThis(help);
        markRichToolTips(labelWidget);
        widget->setToolTip(help);
        widget->setWhatsThis(help);
        markRichToolTips(widget);
        addFieldHelp(label, help);
    }
    const int row = grid->rowCount();
    grid->addWidget(labelWidget, row, 0);
    grid->addWidget(widget, row, 1);
    registerFieldWidget(name, widget);
}

QLineEdit *GCMLWizardPage::addLineEditField(const QString &name, QGridLayout *grid, const QString &label,
                                            const QString &help, const QString &text, QValidator *validator)
{
    auto *edit = new QLineEdit(text, this);
    // The line edit does not take ownership of the validator, so the caller has to give it a
    // parent.
    edit->setValidator(validator);
    addFieldRow(name, grid, label, help, edit);
    return edit;
}

LineEditDefault *GCMLWizardPage::addDefaultLineEditField(const QString &name, QGridLayout *grid, const QString &label,
                                                         const QString &help, const QString &defaultValue,
                                                         const QString &text, QValidator *validator,
                                                         const QString &defaultFormat)
{
    auto *edit = new LineEditDefault(text, this);
    edit->setValidator(validator);
    edit->setDefaultFormat(defaultFormat);
    edit->setDefaultValue(defaultValue);
    addFieldRow(name, grid, label, help, edit);
    return edit;
}

// Only places the widget. It becomes neither a wizard field nor an editor row, so validatePage
// does not look at it.
void GCMLWizardPage::addWidgetRow(QGridLayout *grid, const QString &label, QWidget *widget, const QString &help)
{
    QLabel *labelWidget = rowLabel(label, this);
    const int row = grid->rowCount();
    grid->addWidget(labelWidget, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(widget, row, 1);
    labelWidget->setToolTip(help);
    labelWidget->setWhatsThis(help);
    markRichToolTips(labelWidget);
    labelWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (!help.isEmpty()) {
        widget->setToolTip(help);
        widget->setWhatsThis(help);
        markRichToolTips(widget);
        addFieldHelp(label, help);
    }
}

// Returns the value's label so that the caller can change the text later. The text is read as rich
// text.
QLabel *GCMLWizardPage::addValueLabelRow(QGridLayout *grid, const QString &caption, const QString &text)
{
    auto *value = richLabel(text, this);
    auto *captionLabel = richLabel(boldLabel(caption), this);
    const int row = grid->rowCount();
    grid->addWidget(captionLabel, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

QGridLayout *GCMLWizardPage::addGroupBox(QGridLayout *grid, const QString &title)
{
    auto *box = new QGroupBox(title, this);
    auto *inner = new QGridLayout(box);
    grid->addWidget(box, grid->rowCount(), 0, 1, 2);
    // An empty QGridLayout already reports one row, so helpers that append at rowCount begin at
    // row 1 of this grid.
    return inner;
}

// Meant to be called straight after adding a row. A cell that is empty or holds a layout gives
// null.
QWidget *GCMLWizardPage::lastRowWidget(QGridLayout *grid, int column)
{
    if (!grid || grid->rowCount() < 1)
        return nullptr;
    QLayoutItem *item = grid->itemAtPosition(grid->rowCount() - 1, column);
    return item ? item->widget() : nullptr;
}

QWidget *GCMLWizardPage::fieldWidget(const QString &name)
{
    return fieldWidgets.value(name);
}

// ---------------------------------------------------------------------------------------
// The recapitulation

void GCMLWizardPage::addSummaryRows(QGridLayout *grid, int flags)
{
    GCMLWizard *w = gcmlWizard();
    if (!w)
        return;
    int row = grid->rowCount();
    // Bit 1 asks for the text of the changes, bit 2 for the verification; 3 gives both.
    if (flags & 1) {
        // Made once and kept by the wizard, so that refreshRecapitulation can fill it. Like the
        // verification box it exists once, so a second page that asks for it takes it over.
        if (!w->recapLabel) {
            w->recapLabel = new QLabel(w);
            w->recapLabel->setTextFormat(Qt::RichText);
            w->recapLabel->setWordWrap(true);
        }
        grid->addWidget(richLabel(QStringLiteral("<b>Changes in the configuration:</b>"), this), row, 0, 1, 2);
        grid->addWidget(w->recapLabel, row + 1, 0, 1, 2);
        row += 2;
    }
    if (flags & 2) {
        grid->addWidget(richLabel(QStringLiteral("<b>Result of the verification with current wizard settings:</b>"),
                                  this),
                        row, 0, 1, 2);
        grid->addWidget(&w->verifyBox, row + 1, 0, 1, 2);
        w->verifyBox.show();
    }
}

GCMLRecapPage::GCMLRecapPage(GCMLWizard *parent, const QString &wizardNameArg, const QString &createdWhatArg)
    : GCMLWizardPage(parent), wizardName(wizardNameArg), createdWhat(createdWhatArg)
{
}

void GCMLRecapPage::createContents()
{
    setupPage(wizardName + QStringLiteral(" recapitulation"),
              QStringLiteral("Recapitulation of the changes to be done in the configuration."),
              QStringLiteral("Check the final settings of the wizard. Press <i>Finish</i> to save the created ")
                  + createdWhat + QStringLiteral(" to the configuration."));
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 10);
    auto *label = richLabel(
        QStringLiteral("<p>Everything is done... You can review the settings of the wizard and decide, whether to save "
                       "the created ")
            + createdWhat
            + QStringLiteral(" into the configuration. After that, you can tune the settings with standard GCML "
                             "interface.<br/><a href='diffs'>Click here</a> to see the differences in a new window."),
        this);
    // The link opens nothing by itself; it only emits the signal, and the slot shows the
    // differences.
    connect(label, &QLabel::linkActivated, this, &GCMLRecapPage::lblLinkActivated);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, 2);
    addSummaryRows(grid, 3);
    addVerticalSpacer();
}

// Repeated at each entry, since the user may have gone back and changed earlier pages.
void GCMLRecapPage::pageEntered()
{
    if (GCMLWizard *w = gcmlWizard())
        w->refreshRecapitulation();
}

void GCMLRecapPage::lblLinkActivated(const QString &link)
{
    (void)link;
    GCMLWizard *w = gcmlWizard();
    if (w && w->editorWindow)
        w->editorWindow->showDiffs();
}

// ---------------------------------------------------------------------------------------
// Branches

GCMLWizardBranch::GCMLWizardBranch(const QStringList &names, const QStringList &helps)
{
    // The new layout attaches itself to this widget; addBranch reaches it through layout().
    new QVBoxLayout(this);
    for (int i = 0; i < names.size(); ++i)
        addBranch(names.at(i), helps.value(i));
    // No contents are known at this point, so checking the first button just enables its frame.
    // After setBranchContents, selectBranch has to be called to bring items and editors into line.
    if (!radioButtons.isEmpty())
        radioButtons.first()->setChecked(true);
}

// The radio buttons share one parent and so exclude each other: choosing one sends toggled(false)
// from the old button, which disables the old frame.
void GCMLWizardBranch::addBranch(const QString &name, const QString &help)
{
    auto *layout = new QGridLayout;
    auto *frame = new QFrame;
    frame->setLayout(layout);
    frame->setEnabled(false);
    auto *radio = new QRadioButton(name, this);
    radio->setToolTip(help);
    radio->setWhatsThis(help);
    markRichToolTips(radio);
    this->layout()->addWidget(radio);
    this->layout()->addWidget(frame);
    branchLayouts.append(layout);
    radioButtons.append(radio);
    branchHelps.append(QStringLiteral("<b><u>- ") + name + QStringLiteral("</u></b> ") + help);
    connect(radio, &QRadioButton::toggled, frame, &QWidget::setEnabled);
    connect(radio, &QRadioButton::toggled, this, &GCMLWizardBranch::branchToggled);
}

// Gives null for a branch that does not exist.
QGridLayout *GCMLWizardBranch::branchLayout(int branch) const
{
    return branchLayouts.value(branch);
}

QString GCMLWizardBranch::branchHelp(int branch) const
{
    return branchHelps.value(branch);
}

// Replaces what a branch holds, without showing or hiding anything yet. The items and editors are
// guarded, so they may be deleted before the branch is.
void GCMLWizardBranch::setBranchContents(int branch, const QList<TIGCMLCfg *> &items, const QList<ElemEditor *> &editors)
{
    if (branch < 0)
        return;
    QList<QPointer<TIGCMLCfg>> guardedItems;
    for (TIGCMLCfg *item : items)
        guardedItems << item;
    QList<QPointer<ElemEditor>> guardedEditors;
    for (ElemEditor *editor : editors)
        guardedEditors << editor;
    // Fills the gap when branches are set out of order: setting branch 2 first adds empty lists
    // for 0 and 1 and then appends its own.
    while (branchItems.size() < branch) {
        branchItems.append(QList<QPointer<TIGCMLCfg>>());
        branchEditors.append(QList<QPointer<ElemEditor>>());
    }
    if (branch < branchItems.size()) {
        branchItems[branch] = guardedItems;
        branchEditors[branch] = guardedEditors;
    } else {
        branchItems.append(guardedItems);
        branchEditors.append(guardedEditors);
    }
}

// Editors of an inactive branch stop being checked, so they do not block the page, and its items
// are hidden, so accept drops those that the wizard created.
void GCMLWizardBranch::setBranchActive(int branch, bool active, bool announce)
{
    for (const QPointer<ElemEditor> &editor : branchEditors.value(branch))
        if (editor)
            editor->setCheckValidity(active);
    for (const QPointer<TIGCMLCfg> &item : branchItems.value(branch))
        if (item)
            item->setVisible(active);
    if (active && announce)
        emit branchChanged(branch);
}

void GCMLWizardBranch::branchToggled(bool checked)
{
    // Relies on sender, so it works only as a slot of the radio buttons. A change of branch brings
    // two calls, one with false for the old branch and one with true for the new; the second is
    // announced.
    const int branch = radioButtons.indexOf(qobject_cast<QRadioButton *>(sender()));
    if (branch < 0)
        return;
    setBranchActive(branch, checked, true);
}

void GCMLWizardBranch::selectBranch(int branch)
{
    // The other branches are switched off first and without a signal, also when the asked-for
    // index is out of range.
    for (int other = 0; other < radioButtons.size(); ++other)
        if (other != branch)
            setBranchActive(other, false, false);
    if (branch < 0 || branch >= radioButtons.size())
        return;
    radioButtons.at(branch)->setChecked(true);
    // A button that was already checked emits nothing, so the branch is activated by hand. When
    // the button did change, branchChanged goes out twice, and its receivers have to bear that.
    setBranchActive(branch, true, true);
}

GCMLElemBranch::GCMLElemBranch(GCMLWizardPage *page, const QString &label, cml_node *selector,
                               const QStringList &names, const QList<cml_node *> &elements)
    : QWidget(page)
{
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    comboBox = new QComboBox(this);
    comboBox->addItems(names);
    const QString tip = elemDescription(selector) + elemTypeSuffix(selector);
    comboBox->setToolTip(tip);
    comboBox->setWhatsThis(tip);
    markRichToolTips(comboBox);
    comboBox->setMinimumWidth(130);
    layout->addWidget(comboBox);
    // Connected after the names are in, so filling the box does not run branchChanged before the
    // editors exist. The call at the end of the constructor does the first switch.
    connect(comboBox.data(), &QComboBox::currentIndexChanged, this, &GCMLElemBranch::branchChanged);
    // Stays hidden: the combo box stands for it, and branchChanged writes the chosen name into it.
    selectorEditor = new ElemEditor(selector, nullptr, this, false, 2);
    selectorEditor->hide();
    page->editorRows.append({label + QStringLiteral(" branch"), selectorEditor});
    for (cml_node *element : elements) {
        // A branch without an element still takes a place in the list, which keeps the editors'
        // indexes equal to those of the combo box.
        if (!element) {
            branchEditors.append(nullptr);
            continue;
        }
        auto *editor = new ElemEditor(element, nullptr, this, false, 2);
        layout->addWidget(editor);
        editor->hide();
        // Editors start unchecked, so an empty one in a branch not chosen does not hold up the
        // page.
        editor->setCheckValidity(false);
        const QString keyword = element->cdf ? recordText(element->cdf->keyword) : QString();
        page->editorRows.append({label + QLatin1Char(' ') + keyword, editor});
        const QString elementTip = elemDescription(element) + elemTypeSuffix(element);
        editor->setToolTip(elementTip);
        editor->setWhatsThis(elementTip);
        markRichToolTips(editor);
        branchEditors.append(editor);
    }
    currentBranch = 0;
    branchChanged(0);
}

// Swaps the visible editor, moves the validity check with it, and writes the chosen name as the
// selector's value. An index of -1, no choice, hides the old editor and leaves the selector as it
// was.
void GCMLElemBranch::branchChanged(int branch)
{
    if (currentBranch >= 0 && currentBranch < branchEditors.size()) {
        if (ElemEditor *old = branchEditors.at(currentBranch)) {
            old->hide();
            old->setCheckValidity(false);
        }
    }
    currentBranch = branch;
    if (branch >= 0 && branch < branchEditors.size()) {
        if (ElemEditor *shown = branchEditors.at(branch)) {
            shown->show();
            shown->setCheckValidity(true);
        }
    } else if (branch == -1) {
        return;
    }
    if (selectorEditor && comboBox)
        selectorEditor->setValue(comboBox->itemText(branch), 0);
}

GCMLElemBranch *GCMLWizardPage::addElemBranchRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name,
                                                 const QString &label, const QStringList &branchNames,
                                                 const QStringList &branchElements, const QString &help)
{
    cml_node *selector = item->findChildNode(name);
    if (!selector)
        return nullptr;
    QList<cml_node *> elements;
    // An empty name stands for a branch without a value. An element that is not found is treated
    // the same way, so the branch can still be chosen but shows no editor.
    for (const QString &element : branchElements)
        elements << (element.isEmpty() ? nullptr : item->findChildNode(element));
    auto *branch = new GCMLElemBranch(this, label, selector, branchNames, elements);
    const int row = grid->rowCount();
    auto *labelWidget = new QLabel(label, this);
    grid->addWidget(labelWidget, row, 0);
    grid->addWidget(branch, row, 1);
    labelWidget->setToolTip(help);
    labelWidget->setWhatsThis(help);
    markRichToolTips(labelWidget);
    if (!help.isEmpty())
        addFieldHelp(label, help);
    return branch;
}

// ---------------------------------------------------------------------------------------
// The routes editor

GCMLRoutesEditor::GCMLRoutesEditor(GCMLWizardPage *pageArg, TIGCMLCfg *routesItemArg, bool routesCreatedArg,
                                   const QString &staticNameArg, QGridLayout *grid)
    : QWidget(pageArg), routesItem(routesItemArg), staticName(staticNameArg), routesCreated(routesCreatedArg),
      page(pageArg)
{
    // This widget only keeps the state and the slots; what the user sees goes into the grid handed
    // in.
    hide();
    networksLayout = new QGridLayout;
    auto *add = new QPushButton(QIcon(QStringLiteral(":/res/add.svg")), QStringLiteral("&Add new routed network"));
    connect(add, &QPushButton::pressed, this, &GCMLRoutesEditor::addNetwork);
    grid->addLayout(networksLayout, 0, 0);
    grid->addWidget(add, 1, 0);
    emptyLabel = new QLabel(QStringLiteral("No networks to be routed are configured"));
    networksLayout->addWidget(emptyLabel, 0, 0, 1, 2);
    // A routes section made for this wizard stays hidden until a network is added. If none is,
    // accept finds it hidden and removes it.
    if (routesCreated && routesItem)
        routesItem->setVisible(false);
}

void GCMLRoutesEditor::failed()
{
    OwnedMsgBox::warning(page, boxTitle,
                         QStringLiteral("New routed network could not be created. Please, create 'static' sections in "
                                        "the system level 'routes' section manually."),
                         QMessageBox::Cancel);
}

void GCMLRoutesEditor::addNetwork()
{
    GCMLWizard *w = page ? page->gcmlWizard() : nullptr;
    if (!w || !routesItem)
        return;
    // Each step depends on the one before, so testing the last item covers a failure at any of the
    // three.
    TIGCMLCfg *section = w->createNode(routesItem, QStringLiteral("static"), staticName, 2);
    TIGCMLCfg *dest = section ? w->createNode(section, QStringLiteral("dest"), QString(), 2) : nullptr;
    TIGCMLCfg *gw = dest ? w->createNode(section, QStringLiteral("gw"), QString(), 2) : nullptr;
    if (!gw) {
        failed();
        return;
    }
    auto *remove = new QToolButton;
    remove->setToolTip(QStringLiteral("Remove network routing configuration"));
    remove->setIcon(QIcon(QStringLiteral(":/res/remove.svg")));
    cml_node *dst = dest->findChildNode("dst");
    if (!dst) {
        // The button has no parent and is in no layout yet, so it has to be deleted by hand on
        // this way out.
        delete remove;
        failed();
        return;
    }
    auto *editor = new ElemEditor(dst, nullptr, this, false, 2);
    editor->setToolTip(QStringLiteral("Network address, e.g. [192.168.13.0/24]"));
    // The layout does not give up rows whose widgets were hidden, so a new network comes below
    // removed ones.
    const int row = networksLayout->rowCount();
    networksLayout->addWidget(editor, row, 0);
    networksLayout->addWidget(remove, row, 1);
    // The button is the key by which removeNetwork finds the section, and setGateway reaches the
    // gateway item through the same entry.
    networks.insert(remove, {section, gw});
    connect(remove, &QToolButton::pressed, this, &GCMLRoutesEditor::removeNetwork);
    emptyLabel->hide();
    if (routesCreated)
        routesItem->setVisible(true);
}

void GCMLRoutesEditor::removeNetwork()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!button || !networks.contains(button) || !networks.value(button).first)
        return;
    // Hidden, not deleted: accept removes hidden created nodes, and a cancel removes the section
    // in any case.
    networks.value(button).first->setVisible(false);
    networks.remove(button);
    if (networks.isEmpty()) {
        emptyLabel->show();
        if (routesCreated && routesItem)
            routesItem->setVisible(false);
    }
    // The button is in the second column, so this hides the address editor and the button itself.
    hideGridRowThrough(networksLayout, button);
}

// Reaches the networks present now. One added later needs another call to get the gateway.
void GCMLRoutesEditor::setGateway(const QString &gateway)
{
    for (const auto &entry : std::as_const(networks))
        if (entry.second)
            entry.second->setElementValue("gw", gateway);
}

GCMLRoutesEditor *GCMLWizardPage::addRoutesEditorRow(TIGCMLCfg *routesItem, bool routesCreated,
                                                     const QString &staticName, QGridLayout *grid,
                                                     const QString &title, const QString &help)
{
    QGridLayout *box = addGroupBox(grid, title);
    auto *editor = new GCMLRoutesEditor(this, routesItem, routesCreated, staticName, box);
    if (!help.isEmpty())
        addFieldHelp(title, help);
    return editor;
}

// ---------------------------------------------------------------------------------------
// Item selectors

GCMLItemSelect::GCMLItemSelect(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, &GCMLItemSelect::currentItemChanged);
}

void GCMLItemSelect::addItem(TIGCMLCfg *item)
{
    if (!item)
        return;
    // The entry comes before its item, so the first one is announced with a null item: index 0 is
    // not yet below a list size of 0. selectIndex announces it properly once the list is filled.
    QComboBox::addItem(iconOfItem(item), lastPathPart(item));
    items.append(item);
}

void GCMLItemSelect::addItems(TreeItemBase *parent, const char *type)
{
    if (!parent)
        return;
    // Looks at direct children only, and skips hidden ones and those of another type.
    for (int row = 0; row < parent->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(parent->child(row));
        if (child && !child->isHidden() && child->isOfType(type))
            addItem(child);
    }
}

void GCMLItemSelect::currentItemChanged(int index)
{
    emit currentChanged(index >= 0 && index < items.size() ? items.at(index).data() : nullptr);
}

// Emits for the index even if it is already current, when the combo box itself would stay silent.
// A real change is announced twice.
void GCMLItemSelect::selectIndex(int index)
{
    setCurrentIndex(index);
    currentItemChanged(index);
}

TIGCMLCfg *GCMLItemSelect::currentItem() const
{
    const int index = currentIndex();
    return index >= 0 && index < items.size() ? items.at(index).data() : nullptr;
}

// Keeps one of several items visible in the configuration, the chosen one. Those not chosen are
// hidden, and the ones the wizard created are dropped on Finish.
GCMLActiveItemSelect::GCMLActiveItemSelect(QWidget *parent, const QList<TIGCMLCfg *> &list, const QStringList &names)
    : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, &GCMLActiveItemSelect::currentItemChanged);
    fill(list, names);
    // The first entry was announced before its item was stored, so the first item is still hidden;
    // this makes it visible.
    selectIndex(0);
}

void GCMLActiveItemSelect::fill(const QList<TIGCMLCfg *> &list, const QStringList &names)
{
    for (int i = 0; i < list.size(); ++i) {
        TIGCMLCfg *item = list.at(i);
        // A null item is skipped together with its name, so entries and items stay in step.
        if (!item)
            continue;
        const QString name = names.value(i);
        // The entry comes before its item: the first one is announced while it has none.
        addItem(name.isEmpty() ? lastPathPart(item) : name);
        items.append(item);
        item->setVisible(false);
    }
}

void GCMLActiveItemSelect::currentItemChanged(int index)
{
    // The old item is hidden first, so that choosing the same index again ends with the item
    // visible.
    if (current)
        current->setVisible(false);
    current = index >= 0 && index < items.size() ? items.at(index).data() : nullptr;
    if (current)
        current->setVisible(true);
}

void GCMLActiveItemSelect::selectIndex(int index)
{
    setCurrentIndex(index);
    currentItemChanged(index);
}

TIGCMLCfg *GCMLActiveItemSelect::currentItem() const
{
    return current;
}

// Returns false when the item is null, or when the child is missing or is not a plain element;
// otherwise the answer is the editor's.
bool setElemValue(TIGCMLCfg *item, const char *element, const QString &value, int listOp)
{
    cml_node *son = item ? item->findChildNode(element) : nullptr;
    if (!son || son->type != cml_elem)
        return false;
    // A temporary editor without a parent, so the value goes in the same way as one typed in a
    // row.
    ElemEditor setter(son, nullptr, nullptr, false, 0);
    return setter.setValue(value, listOp);
}

// One line for each visible direct child of the type that has the element. Children without it add
// no line, so line numbers need not match the children's positions.
QString childElementTexts(TreeItemBase *parent, const char *type, const QString &element)
{
    QStringList texts;
    if (!parent)
        return QString();
    for (int row = 0; row < parent->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(parent->child(row));
        if (!child || child->isHidden() || !child->isOfType(type))
            continue;
        if (cml_node *son = child->findChildNode(element)) {
            LLCfgPoolScope scope(false);
            texts << recordText(llcfg.subtreeText(son)).trimmed();
        }
    }
    return texts.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------
// The device selector

GCMLDeviceSelect *GCMLDeviceSelect::create(GCMLWizardPage *page, TIGCMLCfg *devItem, QGridLayout *grid,
                                           const QStringList &types)
{
    cml_node *name = devItem->findChildNode("name");
    if (!name)
        return nullptr;
    auto *select = new GCMLDeviceSelect(page, name, grid, 0, 255);
    GCMLWizard *w = page->gcmlWizard();
    select->setTypes(w ? w->systemNode.data() : nullptr, types);
    // The name editor is made without a parent, so the page has to delete it; accept and reject do
    // so through deleteHelperObjects.
    page->helperObjects.append(select->nameEditor.data());
    return select;
}

// Joins a type and a number into one device name, written to the name node by a hidden editor. The
// fields go into the caller's grid while this widget stays hidden. The type list is empty until
// setTypes runs.
GCMLDeviceSelect::GCMLDeviceSelect(QWizardPage *page, cml_node *nameNodeArg, QGridLayout *grid, int min, int max)
    : QWidget(page), nameNode(nameNodeArg)
{
    hide();
    warnPalette = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Base})
            warnPalette.setBrush(group, role, QBrush(warnColour));
    const int row = grid->rowCount();
    typeCombo = new QComboBox(page);
    grid->addWidget(richLabel(QStringLiteral("<b>Device type</b>"), page), row, 0);
    grid->addWidget(typeCombo, row, 1);
    typeLabel = new QLabel(page);
    typeLabel->hide();
    // Shares its cell with the combo box; setTypes shows one of the two.
    grid->addWidget(typeLabel, row, 1);
    numberEdit = new QLineEdit(QString::number(min), page);
    numberEdit->setValidator(new QIntValidator(min, max, numberEdit));
    grid->addWidget(richLabel(QStringLiteral("<b>Device number</b>"), page), row + 1, 0);
    grid->addWidget(numberEdit, row + 1, 1);
    nameEditor = new ElemEditor(nameNode, nullptr, nullptr, false, 2);
    nameEditor->hide();
    auto *wizardPage = qobject_cast<GCMLWizardPage *>(page);
    // On a plain QWizardPage there is no list to join, so the name is then not part of a page
    // check.
    if (wizardPage) {
        if (GCMLWizard *w = wizardPage->gcmlWizard())
            w->registerEditor(QStringLiteral("Device name"), nameEditor);
        wizardPage->editorRows.append({QStringLiteral("Device type and number"), nameEditor});
        wizardPage->addFieldHelp(QStringLiteral("Device type"), QStringLiteral("Choose the type of the device."));
        wizardPage->addFieldHelp(QStringLiteral("Device number"),
                                 QStringLiteral("Select the number of the device (of the above selected type)."));
    }
    connect(typeCombo.data(), &QComboBox::currentIndexChanged, this, &GCMLDeviceSelect::typeChanged);
    connect(numberEdit.data(), &QLineEdit::textChanged, this, &GCMLDeviceSelect::valueChanged);
    page->installEventFilter(this);
}

GCMLDeviceSelect::~GCMLDeviceSelect()
{
    // The array was allocated in setTypes. The completers in it are children of this widget and
    // are deleted by Qt.
    delete[] restrictions;
}

bool GCMLDeviceSelect::eventFilter(QObject *watched, QEvent *event)
{
    // The free numbers' popup outlives its page otherwise: a click or a key in it would
    // change the number of a page no longer shown.
    if (event->type() == QEvent::Hide && watched == parent() && numberEdit)
        if (QCompleter *completer = numberEdit->completer())
            if (completer->popup() && completer->popup()->isVisible())
                completer->popup()->hide();
    // The filter only watches: the page still gets its event.
    return QWidget::eventFilter(watched, event);
}

// Fills the types, collects the numbers already used for each and proposes the lowest free one.
// Call it once: it allocates the restrictions that the destructor frees.
void GCMLDeviceSelect::setTypes(TIGCMLCfg *systemItem, const QStringList &types)
{
    typeCount = int(types.size());
    for (const QString &type : types)
        typeCombo->addItem(type);
    // A single type is shown as text, with nothing to choose. It still stands in the hidden combo
    // box, where deviceName reads it.
    if (typeCount == 1) {
        typeLabel->setText(types.first());
        typeLabel->show();
        typeCombo->hide();
    } else {
        typeLabel->hide();
        typeCombo->show();
    }
    restrictions = new DeviceRestriction[std::max(typeCount, 1)];
    if (systemItem) {
        QList<cml_node *> names;
        systemItem->findNodesByPath(names, {QStringLiteral("interface"), QStringLiteral("dev")}, QStringLiteral("name"));
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        for (cml_node *node : std::as_const(names)) {
            // The device being edited must not count, or its own present number would show as
            // taken.
            if (node == nameNode)
                continue;
            QString text;
            {
                LLCfgPoolScope scope(false);
                text = recordText(llcfg.subtreeText(node)).trimmed();
            }
            // Splits at the first digit: eth12 gives the type eth and the number 12. A name
            // without digits counts as number 0 of a type with that whole name.
            const QRegularExpressionMatch match = digits.match(text);
            const QString prefix = match.hasMatch() ? text.left(match.capturedStart()) : text;
            const int number = match.hasMatch() ? text.mid(match.capturedStart()).toInt() : 0;
            const int type = int(types.indexOf(prefix));
            // Devices of types that are not offered do not limit the choice.
            if (type >= 0)
                restrictions[type].used.append(number);
        }
    }
    int firstFree = 0;
    for (int type = 0; type < typeCount; ++type) {
        QStringList free;
        // Collects the five lowest free numbers: with 0 and 2 in use, they are 1, 3, 4, 5 and 6.
        for (int n = 0; free.size() < 5; ++n)
            if (!restrictions[type].used.contains(n))
                free << QString::number(n);
        if (type == 0)
            firstFree = free.first().toInt();
        restrictions[type].completer = new QCompleter(free, this);
        // Unfiltered, so the popup offers the five numbers whatever has been typed.
        restrictions[type].completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    }
    numberEdit->setText(QString::number(firstFree));
    // The combo box announced index 0 when its first type went in, before there was a completer;
    // this call sets it.
    typeChanged(0);
}

// Switches the suggestions and keeps the number typed, which valueChanged then judges against the
// new type's used numbers.
void GCMLDeviceSelect::typeChanged(int index)
{
    currentType = index;
    if (restrictions && index >= 0 && index < typeCount)
        numberEdit->setCompleter(restrictions[index].completer);
    valueChanged();
}

// Runs on each change of type or number: writes the joined name to the configuration node, colours
// the number field and emits changed.
void GCMLDeviceSelect::valueChanged()
{
    if (!nameEditor || !numberEdit || !typeCombo)
        return;
    nameEditor->setValue(deviceName(), 0);
    // Back to the normal colours first, so that a corrected number loses its warning.
    numberEdit->setPalette(palette());
    const int number = numberEdit->text().toInt();
    if (!nameEditor->isValid())
        numberEdit->setPalette(warnPalette);
    else if (restrictions && currentType >= 0 && currentType < typeCount
             && restrictions[currentType].used.contains(number))
        numberEdit->setPalette(warnPalette);
    emit changed(typeCombo->currentText(), number);
}

QString GCMLDeviceSelect::deviceName() const
{
    return typeCombo->currentText() + numberEdit->text();
}

void GCMLDeviceSelect::setNumber(int number)
{
    // Setting text from code is not held to the validator's range. The change reaches valueChanged
    // through textChanged.
    numberEdit->setText(QString::number(number));
}

// ---------------------------------------------------------------------------------------
// The system and interface selectors

GCMLSystemSelect::GCMLSystemSelect(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    connect(rbSimple, &QRadioButton::toggled, this, &GCMLSystemSelect::pbToggled);
    connect(rbCluster, &QRadioButton::toggled, this, &GCMLSystemSelect::pbToggled);
    QList<TIGCMLCfg *> variables;
    QList<TIGCMLCfg *> sections;
    cml_node *root = llcfg.root();
    for (cml_node *node = root ? llcfg.firstChild(root) : nullptr; node; node = node->next) {
        // Hidden nodes and those not defined by the system keyword are left out. Only top-level
        // nodes are looked at.
        if ((node->flags & CML_HIDDEN) || !node->cdf || qstrcmp(node->cdf->keyword, "system") != 0)
            continue;
        TIGCMLCfg *item = itemOfNode(node);
        if (!item)
            continue;
        if (node->type == cml_sect)
            sections << item;
        else if (node->type == cml_vars)
            variables << item;
    }
    for (TIGCMLCfg *item : std::as_const(variables)) {
        // Keeps the first two words of the item's text, the keyword and the name that follows it.
        const QString text = item->data(0, Qt::DisplayRole).toString().section(QLatin1Char(' '), 0, 1);
        // Each entry carries its index in systems, because rows differ between the boxes. With one
        // variable and two sections, systems holds three items, and rows 0 and 1 of the master box
        // carry 1 and 2.
        cbClusterCommon->addItem(iconOfItem(item), text, int(systems.size()));
        systems << item;
    }
    for (TIGCMLCfg *item : std::as_const(sections)) {
        const QString text = item->data(0, Qt::DisplayRole).toString();
        const int index = int(systems.size());
        systems << item;
        // Sections are offered in every box, variables only as the common part of a cluster.
        for (QComboBox *box : {cbSimple, cbClusterMaster, cbClusterBackup, cbClusterCommon})
            box->addItem(iconOfItem(item), text, index);
    }
    cbClusterMaster->setCurrentIndex(0);
    // The second section is proposed as backup. Where there is no second one the box has no
    // selection, which itemOf returns as null.
    cbClusterBackup->setCurrentIndex(1);
    // The variables were added first, so row 0 is a variable if there is one and the first section
    // otherwise.
    cbClusterCommon->setCurrentIndex(0);
    cbSimple->setCurrentIndex(0);
    const QString commonTip =
        QStringLiteral("Select the system section/section variable that defines the common part of the cluster.");
    const QString masterTip = QStringLiteral("Select the system section that defines the master system of the cluster.");
    const QString backupTip = QStringLiteral("Select the system section that defines the backup system of the cluster.");
    lblCommon->setToolTip(commonTip);
    cbClusterCommon->setToolTip(commonTip);
    lblMaster->setToolTip(masterTip);
    cbClusterMaster->setToolTip(masterTip);
    lblBackup->setToolTip(backupTip);
    cbClusterBackup->setToolTip(backupTip);
    if (sections.size() == 1) {
        rbSimple->setChecked(true);
        rbCluster->setEnabled(false);
        rbCluster->setToolTip(QStringLiteral("Only one system section was detected in the configuration. Multiple "
                                             "system sections needed for cluster functionality."));
        rbSimple->setToolTip(QStringLiteral("check this option if a single system configuraiton (i.e., not a cluster) "
                                            "is being edited."));
        lblHelp->setText(QStringLiteral("A single system section was detected. Please check and confirm the system "
                                        "section where the wizard's settings will be configured."));
        cbSimple->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Reached with several sections or with none. Without sections the master and backup boxes are
    // empty, so isValid stays false.
    rbCluster->setChecked(true);
    rbCluster->setToolTip(QStringLiteral("Check this option if the cluster configuration is being edited."));
    if (sections.isEmpty())
        lblHelp->setText(QStringLiteral("No system section was detected in the configuration. Please, create the "
                                        "system sections first."));
    else
        lblHelp->setText(QStringLiteral("Multiple system sections were detected, a cluster configuration is therefore "
                                        "assumed. Please, check and confirm the displayed sections."));
    cbClusterMaster->setFocus(Qt::OtherFocusReason);
}

TIGCMLCfg *GCMLSystemSelect::itemOf(const QComboBox *box) const
{
    // Both a box without a selection and an entry without an index give null, so isValid can rest
    // on this one method.
    if (box->currentIndex() < 0)
        return nullptr;
    const QVariant index = box->currentData();
    return index.isValid() ? systems.value(index.toInt()) : nullptr;
}

TIGCMLCfg *GCMLSystemSelect::commonSystem() const
{
    return itemOf(isCluster() ? cbClusterCommon : cbSimple);
}

// For a single system, master, backup and common are the same item, and callers can ask for any of
// them without testing isCluster.
TIGCMLCfg *GCMLSystemSelect::masterSystem() const
{
    return isCluster() ? itemOf(cbClusterMaster) : commonSystem();
}

TIGCMLCfg *GCMLSystemSelect::backupSystem() const
{
    return isCluster() ? itemOf(cbClusterBackup) : commonSystem();
}

bool GCMLSystemSelect::isCluster() const
{
    return rbCluster->isChecked();
}

bool GCMLSystemSelect::isValid() const
{
    if (isCluster())
        return commonSystem() && masterSystem() && backupSystem();
    return commonSystem() != nullptr;
}

void GCMLSystemSelect::pbToggled(bool checked)
{
    // A switch between the two buttons sends two signals; the one from the button going off is
    // ignored.
    if (!checked)
        return;
    if (rbSimple->isChecked())
        stackedWidget->setCurrentWidget(pgSimple);
    else if (rbCluster->isChecked())
        stackedWidget->setCurrentWidget(pgCluster);
}

GCMLMultiInterfaceSelect::GCMLMultiInterfaceSelect(QWidget *parent, GCMLSystemSelect *systemSelectArg)
    : QListWidget(parent), systemSelect(systemSelectArg)
{
    refresh();
}

// Reads the common system as it is chosen now. A later change there shows after another call,
// which also sets the check marks back to their defaults.
void GCMLMultiInterfaceSelect::refresh()
{
    clear();
    // Clearing the list deletes its entries, so their pointers must not stay in the map as keys.
    itemMap.clear();
    TIGCMLCfg *system = systemSelect ? systemSelect->commonSystem() : nullptr;
    if (!system)
        return;
    for (int row = 0; row < system->childCount(); ++row) {
        auto *child = qobject_cast<TIGCMLCfg *>(system->child(row));
        cml_node *node = child ? child->node : nullptr;
        if (!node || node->type != cml_sect || !node->cdf || qstrcmp(node->cdf->keyword, "interface") != 0
            || (node->flags & CML_HIDDEN))
            continue;
        const QString text = child->data(0, Qt::DisplayRole).toString();
        auto *entry = new QListWidgetItem(iconOfItem(child), text, this);
        // Interfaces whose name begins with int, in either case, start out ticked: interface
        // internal is, interface ext is not.
        entry->setCheckState(text.startsWith(QLatin1String("interface int"), Qt::CaseInsensitive) ? Qt::Checked
                                                                                                    : Qt::Unchecked);
        itemMap.insert(entry, child);
    }
}

QList<TIGCMLCfg *> GCMLMultiInterfaceSelect::selectedInterfaces() const
{
    QList<TIGCMLCfg *> selected;
    // Follows the list's order, and so the order of the interfaces in the configuration.
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = item(row);
        if (entry->checkState() != Qt::Unchecked)
            selected << itemMap.value(entry);
    }
    return selected;
}

// Hides the widget and whatever stands to its left in the same row; cells to its right stay.
// Returns the row, or -1 when the widget is not in the grid. The row itself remains in the layout.
int hideGridRowThrough(QGridLayout *grid, QWidget *widget)
{
    const int index = grid->indexOf(widget);
    if (index < 0)
        return -1;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    for (int c = 0; c <= column; ++c)
        if (QLayoutItem *cell = grid->itemAtPosition(row, c))
            if (QWidget *widget = cell->widget())
                widget->hide();
    return row;
}
