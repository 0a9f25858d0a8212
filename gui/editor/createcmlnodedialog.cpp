/*
 * Dialog for choosing the type of a new node below parentNode and, where the type calls for one,
 * its name. The constructor adapts labels and completion query to the node type; after that every
 * change of text runs enableDisable, which works out the chosen candidate, the name editor in use,
 * the description and the state of OK. Callers run exec() and then read type() and name(). A type
 * given to the constructor skips the interaction.
 */
#include "gui/editor/createcmlnodedialog.h"
#include "gui/kit/plaintext.h"

#include "cml/c3h.h"
#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3hcandidate.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/cmltree/detailparent.h"
#include "gui/kit/dialoghelpers.h"
#include "runtime/qt/codec.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>

namespace {

const int maxNameLength = 64;

// The access list that a proxy-like section of a system links to: its names are those
// of the engine's candidates, not free text.
bool isSessionAcl(const cdf_node *record)
{
    // Both ancestors are tested first, so a record at the top of the schema gives false instead of
    // a null access. The parent's link must point to this very record; an equal keyword is not
    // enough.
    const cdf_node *parent = record->parent;
    return parent && parent->parent && parent->parent->keyword && qstrcmp(parent->parent->keyword, "system") == 0
           && parent->link == record;
}

QString recordText(const char *text)
{
    return text ? from8bit(text) : QString();
}

}  // namespace

CreateCmlNodeDialog::CreateCmlNodeDialog(NodeType nodeTypeArg, cml_node *parentNodeArg, QWidget *parent,
                                         const QString &chosenTypeArg, const QString &chosenName)
    : QDialog(parent), Geom(QStringLiteral("CreateCmlNodeDialog"), this), chosenType(chosenTypeArg),
      parentNode(parentNodeArg), nodeType(nodeTypeArg)
{
    setupUi(this);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));

    nameEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z][\\w-]*")), nameEdit));
    nameEdit->setMaxLength(maxNameLength);
    comboLineEdit = nameCombo->lineEdit();
    // Unlike nameEdit, this one also takes a lone asterisk as the whole name; an asterisk followed
    // by letters does not match.
    comboLineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\*|[a-zA-Z][\\w-]*")), comboLineEdit));
    comboLineEdit->setMaxLength(maxNameLength);

    QPalette palette = descriptionBrowser->palette();
    palette.setColor(QPalette::Active, QPalette::Base, QColor(239, 239, 239));
    palette.setColor(QPalette::Inactive, QPalette::Base, QColor(239, 239, 239));
    palette.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    descriptionBrowser->setPalette(palette);

    int queryKind = 1;
    QString initialText;
    switch (nodeType) {
    case VariableApplication:
        setWindowTitle(tr("Apply Section Variable"));
        mainLabel->setText(tr("Variable Name"));
        queryKind = 2;
        initialText = QStringLiteral("$");
        // No name is asked for here and nameEditor is not set, so name() returns an empty string.
        editorStackedWidget->hide();
        descriptionBrowser->hide();
        break;
    case VariableDefinition:
        setWindowTitle(tr("Create Section Variable"));
        mainLabel->setText(tr("Section Variable Context"));
        nameLabelText = tr("Section Variable Name:");
        queryKind = 6;
        editorStackedWidget->setCurrentWidget(lineEditorPage);
        nameEditor = nameEdit;
        break;
    default:
        setWindowTitle(tr("Create Item/Section"));
        mainLabel->setText(tr("Type"));
        nameLabelText = tr("Section Name:");
        break;
    }
    typeEditor = new C3HEditor(parentNode, queryKind, 3, listWidget, QString(), this);

    // Connected only once typeEditor exists, because enableDisable reads it. The presets below
    // therefore already pass through enableDisable, and the call at the end covers a dialog opened
    // without any.
    connect(typeEditor, &C3HEditor::textChanged, this, &CreateCmlNodeDialog::enableDisable);
    connect(nameEdit, &QLineEdit::textChanged, this, &CreateCmlNodeDialog::enableDisable);
    connect(comboLineEdit, &QLineEdit::textChanged, this, &CreateCmlNodeDialog::enableDisable);
    // click() does nothing on a disabled button, so a double click cannot get past the checks in
    // enableDisable.
    connect(listWidget, &QListWidget::itemDoubleClicked, okButton, &QPushButton::click);

    page_5->layout()->addWidget(typeEditor);
    typeEditor->setFocus();

    if (!initialText.isEmpty()) {
        typeEditor->setText(initialText);
        typeEditor->updateC3H();
    }
    if (!chosenType.isEmpty()) {
        typeEditor->setText(chosenType);
        nameEdit->setText(chosenName);
    }
    enableDisable();
    restoreGeom(0, 0);
}

CreateCmlNodeDialog::~CreateCmlNodeDialog() = default;

int CreateCmlNodeDialog::exec()
{
    // With a preset type the dialog is never shown; the constructor has already filled the
    // editors, so type() can be read as after a normal OK.
    if (!chosenType.isEmpty())
        return QDialog::Accepted;
    return QDialog::exec();
}

QString CreateCmlNodeDialog::type() const
{
    return typeEditor->text();
}

QString CreateCmlNodeDialog::name() const
{
    // isEnabled() is also false when the surrounding stacked widget is disabled, which is how
    // enableDisable signals that the chosen type takes no name. Text left over from an earlier
    // choice is then not returned.
    if (!nameEditor || !nameEditor->isEnabled())
        return QString();
    return nameEditor->text();
}

void CreateCmlNodeDialog::enableDisable()
{
    // Cleared on each pass so that text matching no candidate does not keep the record or node of
    // the previous text.
    chosenRecord = nullptr;
    chosenNode = nullptr;
    const C3HCandidate *candidate = typeEditor->currentCandidate();
    // The candidate's pointer is untyped; kind tells which of the two casts is valid.
    if (candidate && candidate->kind == C3H_SCHEMA)
        chosenRecord = static_cast<cdf_node *>(candidate->pointer);
    else if (candidate && candidate->kind == C3H_NODE)
        chosenNode = static_cast<cml_node *>(candidate->pointer);

    if (nodeType != VariableApplication)
        descriptionBrowser->setHtml(chosenRecord ? describeRecord(chosenRecord) : QString());

    bool nameApplies = false;
    if (nodeType == VariableDefinition) {
        nameApplies = chosenRecord != nullptr;
    } else if (nodeType == ItemOrSection && chosenRecord) {
        if (isSessionAcl(chosenRecord)) {
            nameEditor = comboLineEdit;
            editorStackedWidget->setCurrentWidget(comboEditorPage);
            if (nameCombo->count() == 0) {
                // Adding the first item to an empty editable combo also sets its edit text, which
                // would call this method again in the middle of the filling. The list is filled
                // only while empty, so later passes keep what the user typed.
                disconnect(comboLineEdit, &QLineEdit::textChanged, this, &CreateCmlNodeDialog::enableDisable);
                QList<C3HCandidate> names;
                c3hQueryAll(&names, 5, parentNode, chosenRecord);
                for (const C3HCandidate &c : names)
                    nameCombo->addItem(c.text);
                connect(comboLineEdit, &QLineEdit::textChanged, this, &CreateCmlNodeDialog::enableDisable);
            }
        } else {
            nameEditor = nameEdit;
            editorStackedWidget->setCurrentWidget(lineEditorPage);
        }
        // Only a repeatable section needs a name to tell its instances apart. For an item or a
        // section without CDF_REPEAT the name field is disabled and a matching candidate alone
        // enables OK.
        nameApplies = chosenRecord->type == cdf_sect && (chosenRecord->flags & CDF_REPEAT);
    }

    bool okEnabled = false;
    if (!nameApplies) {
        okEnabled = candidate != nullptr;
    } else if (nameEditor) {
        const QString wanted = nameEditor->text().trimmed();
        // A name the reader would not read back as one (too long, say) is refused here, in
        // yellow as the panes show it, rather than cut or refused after OK.
        const std::optional<ApplianceText> name = ApplianceText::of(wanted);
        // An empty name is not marked as refused, it just keeps OK disabled. The test of name
        // comes before its use, since the conversion may give no value.
        const bool refused = !wanted.isEmpty() && (!name || check_name(name->constData(), 0, NAME_WORD) == NAME_BAD);
        DetailParent::markRefused(nameEditor, refused);
        okEnabled = !wanted.isEmpty() && !refused;
        // The completion queries move the engine's current node; the name is looked up below the parent.
        llcfg.setPosition(parentNode, 2);
        // A sibling section already has this name. The early return leaves the editor enabled so
        // that the name can be corrected, and the next pass without a clash puts the normal label
        // text back.
        if (name && !wanted.isEmpty() && llcfg.findChild(cml_sect, 2, name->constData())) {
            okButton->setEnabled(false);
            nameLabel->setText(tr("Duplicit name!"));
            name2Label->setText(tr("Duplicit name!"));
            editorStackedWidget->setEnabled(true);
            nameLabel->setEnabled(true);
            return;
        }
    }
    okButton->setEnabled(okEnabled);
    editorStackedWidget->setEnabled(nameApplies);
    nameLabel->setEnabled(nameApplies);
    nameLabel->setText(nameLabelText);
    name2Label->setText(nameLabelText);
}

QString CreateCmlNodeDialog::describeRecord(const cdf_node *record)
{
    if (!record)
        return QString();
    QString text = (record->flags & CDF_REPEAT) ? QStringLiteral("<h3>Repeatable ") : QStringLiteral("<h3>");
    text += record->type == cdf_sect ? QStringLiteral("Section") : QStringLiteral("Item");
    // Schema texts such as "bytes < 512" are shown as written.
    text += QStringLiteral(" \"") + richEscaped(recordText(record->keyword)) + QStringLiteral("\"</h3>");
    QString description = richEscaped(recordText(record->descr));
    // Line breaks are inserted after escaping; done the other way round, the tags would be escaped
    // too and appear as text.
    text += description.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return text;
}
