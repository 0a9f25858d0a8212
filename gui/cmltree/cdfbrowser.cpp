/*
 * Renders configuration nodes as text or HTML for reading, and shows a node's schema records in a
 * tree window. showExpanded wraps each chosen node through getExpandedHtml, which escapes what
 * getExpanded returns; getExpanded picks between the tree's own label, the engine's visible text
 * and a full export read back from a temporary file. showCdf builds one TIGCMLCdf, whose
 * constructor builds the items below it, and hands it to a model owned by the browser. These
 * windows have no parent, so their life is tied to closing and to the object they were opened
 * from.
 */
#include "gui/cmltree/cdfbrowser.h"
#include "gui/kit/plaintext.h"

#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/treemodelbase.h"
#include "gui/transport/remotefile.h"
#include "runtime/qt/codec.h"

#include <QFile>
#include <QHeaderView>
#include <QTextBrowser>

namespace {

QString recordText(const char *text)
{
    return text ? from8bit(text) : QString();
}

}  // namespace

QString TIGCMLCfg::getExpanded(cml_node *n, bool expandVarsIncls)
{
    if (!n || n->type == cml_comm)
        return QString();
    // Without expansion these three kinds are shown by their tree label, two spaces in for each
    // ancestor: a node with three ancestors starts at column six. A node that has no tree item
    // gives only the indent and the line break.
    if (!expandVarsIncls && (n->type == cml_vapp || n->type == cml_vari || n->type == cml_incl)) {
        QString indent;
        for (cml_node *a = n->parent; a; a = a->parent)
            indent += QStringLiteral("  ");
        auto *holder = TIGCMLCfg::itemOf(n);
        const QString shown = holder ? holder->data(0, Qt::DisplayRole).toString() : QString();
        return tr("%1%2\n").arg(indent, shown);
    }
    if (!expandVarsIncls) {
        // As written: a reference stays the reference, without its expansion beside it.
        LLCfgPoolScope scope(false);
        const char *text = llcfg.visibleText(n);
        return text ? from8bit(text).trimmed() : QString();
    }
    // The expansion holds the configuration's secrets: it goes through a file of the
    // user's own (0600, in the private directory) that is gone when this returns.
    TemporaryFile file(privateCopyDir() + QStringLiteral("/VelkorGUItmp"), nullptr);
    // Each failure from here on returns the same empty string a comment gives, so a caller cannot
    // tell a failed export from a node with nothing to show.
    if (file.fileName().isEmpty())
        return QString();
    {
        LLCfgPoolScope scope;
        if (llcfg.exportNode(n, QFile::encodeName(file.fileName()).constData()) != 0)
            return QString();
    }
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    file.close();
    // The text ends at the first zero byte: five bytes with a zero in third place are cut to two.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return from8bit(bytes.constData()).trimmed();
}

QString TIGCMLCfg::getExpandedHtml(cml_node *n, bool expandVarsIncls)
{
    return QStringLiteral("<pre>") + richEscaped(getExpanded(n, expandVarsIncls)) + QStringLiteral("</pre>");
}

void TIGCMLCfg::showExpanded(bool all)
{
    if (!model)
        return;
    QString html;
    if (all) {
        html = getExpandedHtml(llcfg.root(), true);
    } else {
        for (const QModelIndex &index : selectedRows(2)) {
            auto *item = qobject_cast<TIGCMLCfg *>(model->itemFromIndex(index));
            // Comments expand to nothing: they add no empty block.
            if (!item || getExpanded(item->node, true).isEmpty())
                continue;
            html += getExpandedHtml(item->node, true) + QStringLiteral("<hr/>");
        }
    }
    // With all set the html holds at least the pre element, so this stops only a selection in
    // which no item had text.
    if (html.trimmed().isEmpty())
        return;
    auto *browser = new InertTextBrowser(nullptr);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    // The whole configuration is named by the root's path, not by the item asked.
    TIGCMLCfg *root = all && editorWindow() ? editorWindow()->rootItem() : nullptr;
    browser->setWindowTitle(tr("Velkor gui: %1").arg(root ? root->path() : path()));
    browser->setHtml(html);
    browser->setWindowIcon(QIcon(QStringLiteral(":/res/glasses.svg")));
    browser->resize(640, 480);
    // The browser has no parent to delete it, so it is tied to the editor window here; closing it
    // earlier is covered by the attribute above.
    if (GCMLWidget *window = editorWindow())
        connect(window, &QObject::destroyed, browser, &QObject::deleteLater);
    browser->show();
}

void TIGCMLCfg::showCdf()
{
    if (!node || !node->cdf)
        return;
    auto *browser = new CdfBrowser(nullptr);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QObject::destroyed, browser, &QObject::deleteLater);
    // The model goes with the browser, closed or not.
    auto *cdfModel = new TreeModelBase(browser);
    // One label per column: the kind and the repeatable mark would stay out of view under one.
    cdfModel->setHeaders({tr("Record"), tr("Kind"), tr("Flags")});
    browser->setModel(cdfModel);
    cdfModel->setView(browser);
    auto *top = new TIGCMLCdf(node->cdf, nullptr);
    // The item goes into the model before its index is asked for, as the index is needed to expand
    // it and make it current.
    cdfModel->appendItem(top);
    browser->setWindowIcon(QIcon(QStringLiteral(":/res/bug.svg")));
    browser->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    const QModelIndex topIndex = cdfModel->indexForItem(top, 0);
    browser->expand(topIndex);
    // Making the top record current also runs CdfBrowser::currentChanged, which sets the window
    // title.
    browser->setCurrentIndex(topIndex);
    browser->resize(640, 480);
    browser->show();
}

// Builds the whole subtree by recursion: each sub-record's item puts itself into its parent, so
// the result of new is not kept. An excluded record is left out with everything below it. The top
// item gets no parent and is placed by showCdf.
TIGCMLCdf::TIGCMLCdf(cdf_node *record, TIGCMLCdf *parent) : record(record)
{
    for (cdf_node *sub = record ? record->son : nullptr; sub; sub = sub->next)
        if (!(sub->flags & CDF_EXCLUDED))
            new TIGCMLCdf(sub, this);
    if (parent)
        parent->insertChild(this, -1, true);
}

QVariant TIGCMLCdf::data(int column, int role)
{
    if (!record)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return tr("%1%2").arg(recordText(record->keyword),
                                  record->tname && *record->tname ? tr(" (%1)").arg(recordText(record->tname)) : QString());
        if (column == 1) {
            static const char *const kinds[] = {"none", "enum", "sect", "item", "elem", "case"};
            return QString::fromLatin1(record->type < 6 ? kinds[record->type] : "???");
        }
        if (column == 2)
            return (record->flags & CDF_REPEAT) ? QStringLiteral("repeatable") : QString();
        return QVariant();
    case Qt::ToolTipRole:
        return recordText(record->descr);
    case Qt::DecorationRole:
        return column == 0 ? QVariant(recordIcon(record)) : QVariant();
    default:
        return QVariant();
    }
}

QIcon TIGCMLCdf::recordIcon(const cdf_node *record)
{
    if (record && record->type == cdf_sect)
        return QIcon(QStringLiteral(":/res/section.svg"));
    if (record && record->type == cdf_item)
        return QIcon(QStringLiteral(":/res/item.svg"));
    return QIcon();
}

// Climbs from the record to the root and prepends each keyword, so the title reads from the top
// down: "b" inside "a" gives "a.b", and the root itself gives an empty title. An index without an
// item leaves the title as it was.
void CdfBrowser::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    TreeView::currentChanged(current, previous);
    auto *tree = qobject_cast<TreeModelBase *>(model());
    auto *item = tree ? qobject_cast<TIGCMLCdf *>(tree->itemFromIndex(current)) : nullptr;
    if (!item)
        return;
    QStringList keywords;
    // The schema's root record names no statement: the path starts below it.
    for (const cdf_node *r = item->record; r && r->parent; r = r->parent)
        if (r->keyword && *r->keyword)
            keywords.prepend(recordText(r->keyword));
    setWindowTitle(keywords.join(QLatin1Char('.')));
}
