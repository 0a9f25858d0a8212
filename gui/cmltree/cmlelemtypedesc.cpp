/*
 * Fills the label, tooltip and help menu that stand beside an element's value editor, out of the
 * node's schema record and what the ElemEditor says about the value. baseTypeName is the step they
 * share: tooltip and menu use it to name the type that a set, list or name is built on. The menu's
 * actions lead to a section of the configuration manual, to the host-matching page, or to a page
 * built here from the schema's enumeration record. The editor is asked again each time the menu
 * opens, so it must still exist then.
 */
#include "gui/cmltree/cmlelemtypedesc.h"

#include "cml/cdf.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/elemresources.h"
#include "gui/kit/browser.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/lists/detailwidget.h"
#include "runtime/qt/codec.h"
#include "runtime/util.h"

#include <QMenu>
#include <QRegularExpression>
#include <QTextBrowser>

#include <cstdlib>

namespace {

QString str(const char *text)
{
    return text ? from8bit(text) : QString();
}

// A type without a case of its own is shown as its decimal number, so the tooltip never has a gap
// there.
QString valueTypeName(int type)
{
    switch (type) {
    case TYPE_UINT8: return QStringLiteral("uint8");
    case TYPE_UINT16: return QStringLiteral("uint16");
    case TYPE_UINT31: return QStringLiteral("uint31");
    case TYPE_UINT32: return QStringLiteral("uint32");
    case TYPE_UINT64: return QStringLiteral("uint64");
    case TYPE_FRACT: return QStringLiteral("fract");
    case TYPE_HOST: return QStringLiteral("host");
    case TYPE_ADDR: return QStringLiteral("addr");
    case TYPE_NET: return QStringLiteral("net");
    case TYPE_STR: return QStringLiteral("str");
    case TYPE_RE: return QStringLiteral("regexp");
    case TYPE_PORT: return QStringLiteral("port");
    case TYPE_SOCK: return QStringLiteral("sock");
    case TYPE_TIME: return QStringLiteral("time");
    case TYPE_NAME: return QStringLiteral("name");
    case TYPE_WORD: return QStringLiteral("key");
    default: return QString::number(type);
    }
}

// Gives the linked record only when it is an enumeration; a null record, a missing link or a link
// of another kind all give null.
cdf_node *enumRecord(const cdf_node *rec)
{
    return rec && rec->link && rec->link->type == cdf_enum ? rec->link : nullptr;
}

} // namespace

CmlElemTypeDesc::CmlElemTypeDesc(QWidget *parent, cml_node *node, ElemEditor *editor)
    : QWidget(parent), node(node), record(node ? node->cdf : nullptr), editor(editor)
{
    // The methods below use record and editor without testing them again, so a node without a
    // schema record cannot get this far.
    if (!record || !editor)
        std::exit(1);
    elemIconPath("i");
    setupUi(this);

    // A required value has its description in bold. With description "Port to use", keyword "port"
    // and type "uint16" the label shows the description, a line break and "port:uint16". All five
    // parts go into one arg call, so a percent sign followed by a digit in the schema's text is
    // not taken for a placeholder.
    const bool required = editor->isValueRequired();
    const QString description = str(record->descr);
    label->setText(tr("%1%2%3%4:%5")
                       .arg(required ? QStringLiteral("<b>") : QString(),
                            description.isEmpty() ? QString() : richEscaped(description) + QStringLiteral("<br/>"),
                            required ? QStringLiteral("</b>") : QString(), richEscaped(str(record->keyword)),
                            richEscaped(str(record->tname))));
    label->adjustSize();
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    QString tip = tr("Element name: %1\nElement type: %2").arg(str(record->keyword), str(record->tname));
    if (editor->isSet())
        tip += tr(" (set of %1)").arg(baseTypeName());
    else if (editor->isList())
        tip += tr(" (list of %1)").arg(baseTypeName());
    else if (record->vtype == TYPE_NAME)
        tip += tr(" (name of '%1' section)").arg(baseTypeName());
    // The flag alone is not enough: a default whose text is blank adds no line.
    if ((record->flags & CDF_HASDEF) && !str(record->deftext).trimmed().isEmpty())
        tip += tr("\nDefault value: %1").arg(str(record->deftext));
    setToolTip(tip);

    toolButton->setToolTip(tr("Help related to type %1").arg(str(record->tname)));
    connect(toolButton, &QToolButton::clicked, this, &CmlElemTypeDesc::help);

    const QString dir = LogDetailWidget::helpDirectory();
    // Directory and file name are joined as they stand, so helpDirectory has to end in its
    // separator.
    manualUrl = QUrl::fromLocalFile(QStringLiteral("%1configuration.7.html").arg(dir));
    hostMatchingUrl = QUrl::fromLocalFile(QStringLiteral("%1host-matching.7.html").arg(dir));
}

CmlElemTypeDesc::~CmlElemTypeDesc() = default;

// Sets and lists of plain values are named by their value type, so a set with TYPE_HOST gives
// "host" whatever its type name says. Enumerations and names are known only by their type name,
// from which the suffix is cut: "color-set" gives "color", "acl-name" gives "acl". The pattern is
// anchored, so a suffix in the middle of a name stays.
QString CmlElemTypeDesc::baseTypeName() const
{
    const bool set = editor->isSet(), list = editor->isList();
    if (!editor->isEnumeration() && (set || list))
        return valueTypeName(record->vtype);
    // The schema writes the suffixes in either case ("host-SET").
    QString name = str(record->tname);
    const char *suffix = set ? "-set$" : list ? "-list$" : record->vtype == TYPE_NAME ? "-name$" : nullptr;
    if (suffix)
        name.remove(QRegularExpression(QLatin1String(suffix), QRegularExpression::CaseInsensitiveOption));
    return name;
}

// The entries add up by kind: a set of an enumeration gets the enumeration's page, the general
// enumeration help and the help to sets, while a plain number gets just the basic types.
QMenu *CmlElemTypeDesc::createHelpMenu()
{
    auto *menu = new QMenu;
    const QIcon icon = elemIcon("help");
    const bool enumeration = editor->isEnumeration();
    const bool set = editor->isSet(), list = editor->isList();
    // The schema's word: its "&" marks no mnemonic.
    const QString base = withoutMnemonics(baseTypeName());
    if (record->vtype != TYPE_NAME && !enumeration)
        menu->addAction(icon, tr("Help to basic configuration types (%1)").arg(base), this,
                        &CmlElemTypeDesc::helpBaseType);
    if (enumeration) {
        menu->addAction(icon, tr("Help to '%1' enumeration").arg(base), this, &CmlElemTypeDesc::helpBaseType);
        menu->addAction(icon, tr("Generic help to enumerations"), this, &CmlElemTypeDesc::helpGenEnumerations);
    }
    if (set || list) {
        menu->addAction(icon, tr("Generic help to %1").arg(set ? tr("'-set' types") : tr("'-list' types")), this,
                        &CmlElemTypeDesc::helpGenListSet);
        if (base == QLatin1String("host"))
            menu->addAction(icon, tr("host-matching(7)"), this, &CmlElemTypeDesc::helpHostMatching);
    }
    if (record->vtype == TYPE_NAME)
        menu->addAction(icon, tr("Generic help to '-name' types"), this, &CmlElemTypeDesc::helpName);
    return menu;
}

void CmlElemTypeDesc::help()
{
    // The menu is built anew for each click, since createHelpMenu leaves it to its caller to
    // delete.
    QMenu *menu = createHelpMenu();
    execOwned(*menu, toolButton->mapToGlobal(QPoint(toolButton->width(), toolButton->height())));
    delete menu;
}

void CmlElemTypeDesc::openManual(const QString &fragment)
{
    // The fragment goes onto a copy, so manualUrl stays the bare page for the next call.
    QUrl url = manualUrl;
    url.setFragment(fragment);
    openDocument(url, nullptr, true);
}

void CmlElemTypeDesc::helpName()
{
    openManual(tr("configuration_namerefs"));
}

void CmlElemTypeDesc::helpGenEnumerations()
{
    openManual(tr("configuration_enums"));
}

void CmlElemTypeDesc::helpGenListSet()
{
    // The menu offers this for sets and lists alone, so whatever is not a set is a list here.
    openManual(tr("configuration_%1").arg(editor->isSet() ? QStringLiteral("sets") : QStringLiteral("lists")));
}

void CmlElemTypeDesc::helpHostMatching()
{
    openDocument(hostMatchingUrl, nullptr, true);
}

void CmlElemTypeDesc::helpBaseType()
{
    if (!editor->isEnumeration()) {
        openManual(tr("configuration_types"));
        return;
    }
    // The page is built on first use and kept for later calls. The QPointer turns null if the
    // window is destroyed, and the page is then built again.
    if (!enumHelpWindow) {
        const cdf_node *type = enumRecord(record);
        // The editor calls the value an enumeration, so its record must link to one; if the two
        // disagree there are no values to list.
        if (!type)
            std::exit(1);
        QString html = tr("<h3>Enumeration name: %1</h3>").arg(str(type->keyword));
        if (type->descr && *type->descr)
            html += tr("%1").arg(str(type->descr));
        html += tr("<h4>Possible values</h4>") + QStringLiteral("<dl>");
        for (const cdf_node *v = type->son; v; v = v->next) {
            html += tr("<dt><b>%1</b></dt>").arg(str(v->keyword));
            if (v->descr && *v->descr)
                html += tr("<dd>%1</dd>").arg(str(v->descr));
        }
        html += QStringLiteral("</dl>")
                + tr("<p><i>This information is also displayed as a tooltip for the enumeration combobox.</i>")
                + tr("<p>Note that the command 'Edit | Toggle combobox/explicit value' can be used for setting the "
                     "value explicitly (i.e., using the variable).");
        enumHelpWindow = new InertTextBrowser;
        enumHelpWindow->setHtml(html);
        enumHelpWindow->resize(640, 480);
        enumHelpWindow->setWindowTitle(tr("Velkor GUI: Help to %1").arg(str(record->keyword)));
        // The window has no parent, so without this it would outlive the element it explains.
        connect(this, &QObject::destroyed, enumHelpWindow.data(), &QObject::deleteLater);
    }
    enumHelpWindow->show();
    // A page that is already open may lie behind other windows, where show alone would change
    // nothing.
    enumHelpWindow->raise();
}
