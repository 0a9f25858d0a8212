/*
 * Edits one configuration value in a line edit, offering completions and marking a value the
 * engine rejects. Completions come either from a popup completer rebuilt at each focus or from a
 * list widget given by the caller. A reported text change leads to checkValidity, which lets
 * valueValid test the text through the shared llcfg objects while log messages are captured, then
 * shows the result by colour and a button. An empty, unfocused field may hold a hint in the line
 * edit itself; hintShown marks that state, so the value has to be read through valueText.
 */
#include "gui/cmltree/elemresources.h"
#include "gui/kit/plaintext.h"
#include "gui/cmltree/c3heditor.h"
#include "gui/kit/ownedloop.h"

#include "cml/c3h.h"
#include "cml/cdf.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/c3hcompleter.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/findbox.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/treeview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/lists/detailwidget.h"
#include "runtime/qt/codec.h"
#include "runtime/util.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>

namespace {

const int shareContent = 117;

QString trimmedString(const cml_node *n)
{
    return n && n->string ? from8bit(n->string).trimmed() : QString();
}

QString optionalHint()
{
    return C3HEditor::tr("Enter value to include the item in configuration");
}

// Only the start is fixed: the default value and a closing bracket follow it, so checkValidity
// recognises this hint by its beginning.
QString defaultHintStart()
{
    return C3HEditor::tr("Enter value to change the default (");
}

// ^a.b gives b and $x gives x; text without a separator is returned whole, and text ending in a
// separator gives an empty string.
QString lastSection(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[.$^]"));
    const int at = int(text.lastIndexOf(separators));
    return at < 0 ? text : text.mid(at + 1);
}

QIcon candidateIcon(const C3HCandidate &c)
{
    if (c.kind == C3H_SCHEMA && c.pointer) {
        const auto *rec = static_cast<const cdf_node *>(c.pointer);
        if (rec->type == cdf_sect)
            return QIcon(rec->flags & CDF_PROTO ? elemIconPath("prototype") : elemIconPath("section"));
        if (rec->type == cdf_item)
            return elemIcon("item");
        return elemIcon("cdf");
    }
    if (c.kind == C3H_NODE && c.pointer) {
        switch (static_cast<const cml_node *>(c.pointer)->type) {
        case cml_sect: return elemIcon("section");
        case cml_item: return elemIcon("item");
        case cml_vars: return elemIcon("sect_var");
        case cml_vari: return elemIcon("dollar");
        default: return elemIcon("cml");
        }
    }
    return QIcon();
}

} // namespace

C3HEditor::C3HEditor(cml_node *node, int queryKind, int requirement, QListWidget *listWidget, const QString &prefix,
                     QWidget *parent)
    : QWidget(parent), node(node), queryKind(queryKind), requirement(requirement), prefix(prefix),
      listWidget(listWidget)
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lineEdit = new QLineEdit(this);
    lineEdit->setMaxLength(4099);
    layout->addWidget(lineEdit, 0, 0);
    setFocusProxy(lineEdit);
    if (!listWidget)
        installCompleter();

    // Kinds 1, 2 and 6 start with an empty line. For the others, content 103 with two sons becomes
    // a pair, so sons a and b read a : b. The text signals are not connected yet, so filling the
    // line starts no check.
    if (queryKind != 1 && queryKind != 2 && queryKind != 6 && node) {
        if (node->content == 1)
            setText(QStringLiteral("*"));
        else if (node->content == 103 && node->son && node->son->next)
            setText(trimmedString(node->son) + QStringLiteral(" : ") + trimmedString(node->son->next));
        else if (node->content != 0)
            setText(trimmedString(node));
    }

    lineEdit->installEventFilter(this);
    validityButton = new QToolButton(this);
    validityButton->setIcon(elemIcon("no"));
    validityButton->setToolTip(tr("Show why the value is not valid"));
    validityButton->hide();
    layout->addWidget(validityButton, 0, 1);
    regexButton = new QToolButton(this);
    regexButton->hide();
    layout->addWidget(regexButton, 0, 2);

    invalidPalette = validityButton->palette();
    foundPalette = palette();
    hintPalette = lineEdit->palette();
    // The roles are recoloured in every colour group, so the marks look the same in an inactive
    // window or a disabled field.
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Base})
            invalidPalette.setColor(group, role, QColor(255, 228, 35));
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
            foundPalette.setColor(group, role, QColor(0, 255, 0));
        hintPalette.setColor(group, QPalette::Text, QColor(70, 140, 0));
    }
    validityButton->setPalette(invalidPalette);

    lineEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lineEdit, &QLineEdit::customContextMenuRequested, this, &C3HEditor::lineEditContextMenu);
    connect(validityButton, &QToolButton::clicked, this, &C3HEditor::displayErrLog);
    connect(regexButton, &QToolButton::clicked, this, &C3HEditor::testRegex);
    // The list is rebuilt on textEdited, which user edits raise and setText does not. Taking an
    // entry sets the text by program, and a rebuild at that moment would clear the list under the
    // selection.
    if (listWidget) {
        connect(lineEdit, &QLineEdit::textEdited, this, &C3HEditor::updateC3H);
        connect(listWidget, &QListWidget::currentTextChanged, this, &C3HEditor::listCurrentTextChanged);
        connect(lineEdit, &QLineEdit::textChanged, this, &C3HEditor::editCurrentTextChanged);
    } else {
        connect(lineEdit, &QLineEdit::textChanged, this, &C3HEditor::checkValidity);
    }
    connect(lineEdit, &QLineEdit::textChanged, this, &C3HEditor::textChanged);
    connect(lineEdit, &QLineEdit::textChanged, this, &C3HEditor::valueChanged);
    connect(Broadcast::instance(), &Broadcast::doRefreshToolButtons, this, &C3HEditor::checkValidity);

    // Each refresh of the error list restarts the 30 ms timer, so a quick burst of them moves the
    // popup once, after the last.
    alignTimer = new QTimer(this);
    alignTimer->setSingleShot(true);
    alignTimer->setInterval(30);
    alignTimer2 = new QTimer(this);
    alignTimer2->setSingleShot(true);
    alignTimer2->setInterval(100);
    connect(Broadcast::instance(), &Broadcast::errorListRefreshedSignal, alignTimer, qOverload<>(&QTimer::start));
    connect(alignTimer, &QTimer::timeout, this, &C3HEditor::alignCompleter);
    connect(alignTimer2, &QTimer::timeout, this, &C3HEditor::alignCompleter);
    if (GCMLWidget *window = GCMLWidget::instance())
        if (TreeView *view = window->treeView())
            connect(view, &TreeView::searchPerformed, this, &C3HEditor::refreshFoundPalette);

    if (listWidget)
        updateC3H();
    editCurrentTextChanged(QString());
}

C3HEditor::~C3HEditor() = default;

void C3HEditor::installCompleter()
{
    // Each focus gets a new completer over the tree as it is now; the old one goes.
    QCompleter *old = lineEdit->completer();
    lineEdit->setCompleter(new C3HCompleter(node, queryKind, this));
    // The completer's parent is this editor, not the line edit, so setCompleter leaves the old one
    // alive. deleteLater puts its end off until the current event, such as a focus change, has
    // been handled.
    if (old)
        old->deleteLater();
}

// Returns what the line shows, a hint included; valueText gives an empty string in that case.
QString C3HEditor::text() const
{
    return lineEdit->text();
}

// The flag goes first because setting the text can run checkValidity, which returns early while a
// hint is marked as shown.
void C3HEditor::setText(const QString &text)
{
    hintShown = false;
    lineEdit->setText(text);
}

// With block set, the text changes without a textChanged signal, which keeps hints from being
// reported as values. The previous blocking state is restored, not simply cleared.
void C3HEditor::setLineText(const QString &text, bool block)
{
    const bool was = lineEdit->blockSignals(block);
    lineEdit->setText(text);
    lineEdit->blockSignals(was);
}

bool C3HEditor::isValid() const
{
    // From the value: a field never shown has never been painted.
    return !checkValidityOn || valueValid(nullptr);
}

QString C3HEditor::valueText() const
{
    return hintShown ? QString() : lineEdit->text();
}

void C3HEditor::setCheckValidity(bool on)
{
    if (on) {
        checkValidityOn = true;
        // Lets the check run through; a hint still standing in an unfocused line is recognised
        // there by its text.
        hintShown = false;
        checkValidity();
    } else {
        checkValidityOn = false;
        validityButton->hide();
        lineEdit->setPalette(palette());
    }
}

// Asks the engine about prefix plus line and takes the first candidate whose last section equals
// that of the line, so ^a.b matches an offered b. No match leaves currentCandidatePtr null.
void C3HEditor::editCurrentTextChanged(const QString &)
{
    QList<C3HCandidate> list;
    // A text the configuration cannot hold matches no candidate.
    if (const std::optional<ApplianceText> query = ApplianceText::of(prefix + lineEdit->text()))
        c3hQuery(query->constData(), &list, queryKind, node, nullptr);
    currentCandidatePtr = nullptr;
    const QString last = lastSection(lineEdit->text());
    for (const C3HCandidate &c : list) {
        if (lastSection(c.text) == last) {
            candidate = c;
            currentCandidatePtr = &candidate;
            break;
        }
    }
    hintShown = false;
    checkValidity();
}

void C3HEditor::updateC3H()
{
    if (!listWidget)
        return;
    listWidget->clear();
    const QString text = lineEdit->text();
    QList<C3HCandidate> list;
    if (const std::optional<ApplianceText> query = ApplianceText::of(prefix + text))
        c3hQuery(query->constData(), &list, queryKind, node, nullptr);
    const QString trimmed = text.trimmed();
    if ((trimmed.startsWith(QLatin1Char('$')) || trimmed.startsWith(QLatin1Char('^')))
        && (queryKind == 1 || queryKind == 6))
        return;

    // Takes the tail from the last character that cannot be part of a name. In ^a.fo that is .fo,
    // which becomes fo; in $fo the $ stays, since variable candidates may carry it.
    static const QRegularExpression wordPattern(QStringLiteral("([^-a-zA-Z0-9_][-a-zA-Z0-9_]*$)"));
    const QRegularExpressionMatch m = wordPattern.match(text);
    QString word = m.hasMatch() ? m.captured(0) : text;
    if (word.startsWith(QLatin1Char('.')))
        word.remove(0, 1);
    if (word.startsWith(QLatin1Char('^')))
        word.remove(0, 1);
    word = word.toLower();

    QStringList listed;
    for (const C3HCandidate &c : list) {
        if (listed.contains(c.text))
            continue;
        // On an element node a variable is listed only if testValue accepts its name; an element
        // whose schema record is of TYPE_SOCK skips this test.
        if (c.kind == C3H_NODE && c.pointer && static_cast<const cml_node *>(c.pointer)->type == cml_vari
            && node && node->type == cml_elem) {
            const bool sockArgument = node->cdf && node->cdf->type == cdf_elem && node->cdf->vtype == TYPE_SOCK;
            const std::optional<ApplianceText> name = ApplianceText::of(c.text);
            if (!sockArgument && (!name || llcfg.testValue(14, name->constData(), 0, 0, nullptr, 4) != 0))
                continue;
        }
        if (c.text.toLower().startsWith(word) && c.text != QLatin1String(".")) {
            listed.append(c.text);
            listWidget->addItem(new QListWidgetItem(candidateIcon(c), c.text));
        }
    }
}

void C3HEditor::listCurrentTextChanged(const QString &picked)
{
    if (!listWidget || listWidget->currentRow() < 0)
        return;
    QString text = picked;
    if (text.startsWith(QLatin1Char('$')))
        text.remove(0, 1);
    // Matches the last section with its separator, or the whole line if there is none. The
    // separator is put back from the capture, so ^a.fo with foo picked becomes ^a.foo. A $ on the
    // picked entry is dropped above, or $x would turn into $$x.
    static const QRegularExpression lastPart(QStringLiteral("([$.^])[^$.^]*$|^()[^$.^]*$"));
    QString line = lineEdit->text();
    const QRegularExpressionMatch m = lastPart.match(line);
    if (m.hasMatch())
        line.replace(m.capturedStart(0), m.capturedLength(0), m.captured(1) + text);
    setText(line);
}

void C3HEditor::splitValue(int &atom, QString &text, int &op, int &atom2, QString &text2) const
{
    splitText(lineEdit->text(), atom, text, op, atom2, text2);
}

// Cuts a value into up to two tokens joined by op. An atom of -2 means invalid and 0 means absent:
// a : b yields the tokens of a and b with op ':', while a alone yields atom2 0 and, outside a
// share, op 0. The parser object is shared, so its earlier input is lost.
void C3HEditor::splitText(const QString &line, int &atom, QString &text, int &op, int &atom2, QString &text2) const
{
    atom = atom2 = -2;
    text.clear();
    text2.clear();
    const bool share = node && node->parent && node->parent->content == shareContent;
    op = share ? '<' : 0;
    const QString value = line.trimmed();
    if (value.isEmpty()) {
        atom = atom2 = 0;
        return;
    }
    // The configuration keeps ISO-8859-2 only: a value with any other character is no value.
    const std::optional<ApplianceText> bytes = ApplianceText::of(value);
    if (!bytes)
        return;
    llcfgParser.startString(bytes->constData());
    if (llcfgParser.checkToken(nullptr) == 0) {
        if (share) {
            atom = 0;
            atom2 = llcfgParser.lastToken();
            text2 = from8bit(llcfgParser.tokenText());
        } else {
            atom = llcfgParser.lastToken();
            text = from8bit(llcfgParser.tokenText());
            // The two steps pass the colon and reach the token behind it. If that token fails, the
            // first half is made invalid too, so half a pair does not pass.
            if (llcfgParser.peekChar() == ':') {
                llcfgParser.nextToken();
                llcfgParser.nextToken();
                op = ':';
                atom2 = llcfgParser.checkToken(nullptr) == 0 ? llcfgParser.lastToken() : -2;
                text2 = atom2 == -2 ? QString() : from8bit(llcfgParser.tokenText());
                if (atom2 == -2)
                    atom = -2;
            } else {
                atom2 = 0;
                text2.clear();
            }
        }
    }
    // Anything but -1 means input is left over after the tokens, and atom turns invalid. A first
    // token of -1 is treated like a blank line, with op cleared too.
    if (llcfgParser.peekChar() != -1) {
        atom = -2;
    } else if (atom == -1) {
        atom = atom2 = 0;
        text.clear();
        text2.clear();
        op = 0;
    }
}

// Tests the text anew at each call and collects the reasons in errors, if given. Kinds 4 and 8 are
// tested as values, kind 7 as a new name for the node, and other kinds pass untested.
bool C3HEditor::valueValid(QStringList *errors) const
{
    if (errors)
        errors->clear();
    const QString text = valueText();
    if (queryKind == 4 || queryKind == 8) {
        if (llcfg.setPosition(node, 0) < 0)
            std::exit(1);
        // Capture has to be switched off again after the test, so no return may be placed between
        // the two calls.
        LogHandler::setCapture(true, 4);
        int atom, op, atom2;
        QString text1, text2;
        splitText(text, atom, text1, op, atom2, text2);
        // A share value sits in the second half alone; copying it to the first lets the emptiness
        // test below work for it.
        if (op == '<') {
            atom = atom2;
            text1 = text2;
        }
        int result = -1;
        // The parts are the library's own tokens of a value it could hold.
        const std::optional<ApplianceText> first = ApplianceText::of(text1), second = ApplianceText::of(text2);
        if (atom != -2 && atom2 != -2 && first && second)
            result = llcfg.testValue(atom, first->constData(), op, atom2, second->constData(), node->flags | 4);
        LogHandler::setCapture(false, 4);
        const QStringList captured = LogHandler::capturedMessages();
        // An empty value is judged by requirement alone: 0 makes it an error and anything else
        // lets it pass, whatever testValue returned.
        const bool empty = atom == 0;
        const bool valid = empty ? requirement != 0 : result == 0;
        if (errors && !valid) {
            *errors = captured;
            if (const EightBitRefusal refusal = eightBitRefusal(text); !refusal.isEmpty())
                errors->append(tr("The value holds the character %1, which the configuration cannot keep "
                                  "(only ISO-8859-2 is kept).")
                                   .arg(refusal.words()));
            if (empty && requirement == 0)
                errors->append(tr("This element is obligatory and therefore must be filled in."));
        }
        return valid;
    }
    if (queryKind == 7) {
        LogHandler::setCapture(true, 4);
        const std::optional<ApplianceText> name = ApplianceText::of(text);
        const int result = name ? llcfg.testRename(node, name->constData()) : -1;
        LogHandler::setCapture(false, 4);
        const QStringList captured = LogHandler::capturedMessages();
        if (errors)
            *errors = captured;
        return result == 0;
    }
    return true;
}

void C3HEditor::checkValidity()
{
    // Comes first because it resets the palettes; run later, it would wipe the colours set below.
    refreshFoundPalette();
    if (!checkValidityOn || !isVisible() || hintShown) {
        // The find box's refresh took the hint's colour along with its own.
        if (hintShown && lineEdit->palette() != foundPalette)
            lineEdit->setPalette(hintPalette);
        return;
    }
    const QString text = lineEdit->text();
    // Hints exist for requirement 1 (change a default) and 2 (optional item) and are put in only
    // while the line has no focus. With a default of 25 the hint reads: Enter value to change the
    // default (25).
    if ((requirement == 1 || requirement == 2) && !lineEdit->hasFocus()) {
        if (text.isEmpty()) {
            emptyHint = true;
            const QString hint = requirement == 2
                                     ? optionalHint()
                                     : defaultHintStart() + (node && node->cdf && node->cdf->deftext
                                                                 ? from8bit(node->cdf->deftext)
                                                                 : QString())
                                           + QStringLiteral(")");
            setLineText(hint, true);
            validityButton->hide();
            lineEdit->setPalette(hintPalette);
            hintShown = true;
            return;
        }
        // The hint may already be in the line with its flag cleared, for instance after
        // setCheckValidity(true); without this it would be tested as if the user had typed it.
        if ((requirement == 2 && text == optionalHint()) || (requirement == 1 && text.startsWith(defaultHintStart()))) {
            validityButton->hide();
            lineEdit->setPalette(hintPalette);
            hintShown = true;
            return;
        }
    }
    emptyHint = false;
    if (queryKind != 4 && queryKind != 8 && queryKind != 7)
        return;
    QStringList errors;
    const bool valid = valueValid(&errors);
    if (queryKind == 7 || !valid)
        errorLog = errors;
    else
        errorLog.clear();
    validityButton->setVisible(!valid);
    // palette() is green while the find box matches, so a valid value keeps that mark; an invalid
    // one turns yellow instead.
    lineEdit->setPalette(valid ? palette() : invalidPalette);
}

// On a hidden field checkValidity stops before testing the value, so the test is made up for here.
void C3HEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    checkValidity();
}

// Each line is escaped before the joining markup is added, so a < from a value is shown as typed.
// The manual links appear only if both pages exist.
QString C3HEditor::errorText() const
{
    QStringList escaped = errorLog;
    QString text = htmlEscape(escaped).join(QStringLiteral("<br/>"));
    if (text.trimmed().isEmpty())
        text = tr("<p>Value is not in valid format.");
    else
        text.prepend(QStringLiteral("<p>"));
    const QString dir = LogDetailWidget::helpDirectory();
    const QString configuration = dir + QStringLiteral("configuration.7.html");
    const QString cml = dir + QStringLiteral("cml.8.html");
    if (QFile::exists(configuration) && QFile::exists(cml))
        text += tr("<br/><br/>Consult <a href='%1'>configuration(7)</a> or <a href='%2'>cml(8)</a> for further "
                   "information.")
                    .arg(richEscaped(configuration), richEscaped(cml));
    return text;
}

void C3HEditor::displayErrLog()
{
    RichMessageBox::warning(this, QStringLiteral("Velkor GUI"), errorText(), QMessageBox::Ok);
}

void C3HEditor::lineEditContextMenu(const QPoint &pos)
{
    QMenu *standard = lineEdit->createStandardContextMenu();
    lineEdit->setFocus();
    if (ElemEditor::isSetNode(node)) {
        auto *negate = new AutoTargetActionCheckable(QStringLiteral("negate"), standard);
        negate->setIcon(elemIcon("not"));
        negate->setText(tr("Toggle negation"));
        negate->refreshCheckState();
        auto *range = new AutoTargetActionCheckable(QStringLiteral("range"), standard);
        range->setIcon(elemIcon("range"));
        range->setText(tr("Toogle range"));
        range->refreshCheckState();
        standard->addAction(negate);
        standard->addAction(range);
    }
    // The actions stay owned by the standard menu and are only borrowed by this one, so standard
    // must live until the menu has closed.
    QMenu menu;
    for (QAction *action : standard->actions())
        if (!action->text().toLower().contains(QLatin1String("unicode")))
            menu.addAction(action);
    menu.addSeparator();
    menu.addAction(tr("Edit in editor..."), this, &C3HEditor::editInEditor);
    Broadcast::refreshToolButtons();
    execOwned(menu, lineEdit->mapToGlobal(pos));
    delete standard;
}

void C3HEditor::editInEditor()
{
    StringInputDialog dialog(this, QStringLiteral("Velkor GUI"), tr("Enter the string:"), text(), 1, 0);
    if (execOwned(dialog) == QDialog::Accepted)
        setText(dialog.value(true));
}

void C3HEditor::testRegex()
{
    RegExpTesterDialog dialog(node && node->string ? from8bit(node->string) : QString(), this);
    execOwned(dialog);
}

void C3HEditor::setFocus()
{
    lineEdit->setFocus(Qt::OtherFocusReason);
}

// Turns the field green if the find box is visible and its text matches the line. Otherwise both
// palettes go back to the default, which also removes hint and error colours.
void C3HEditor::refreshFoundPalette()
{
    GCMLWidget *window = GCMLWidget::instance();
    TreeView *view = window ? window->treeView() : nullptr;
    FindBox *box = view ? view->findBox.data() : nullptr;
    if (!box)
        return;
    if (box->isVisible() && !box->text().trimmed().isEmpty() && box->matches(lineEdit->text())) {
        setPalette(foundPalette);
        lineEdit->setPalette(foundPalette);
    } else {
        setPalette(QPalette());
        lineEdit->setPalette(QPalette());
    }
}

// The popup is a window of its own and does not follow the line when the layout shifts. It
// overlaps the line's lower edge by 2 pixels, so a height of 24 puts it at 22.
void C3HEditor::alignCompleter()
{
    QCompleter *completer = lineEdit->completer();
    if (completer && completer->popup() && completer->popup()->isVisible())
        completer->popup()->move(lineEdit->mapToGlobal(QPoint(0, lineEdit->height() - 2)));
}

bool C3HEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lineEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The hint is removed without a signal, so entering an empty field does not count as a
        // change.
        if (emptyHint) {
            hintShown = false;
            setLineText(QString(), true);
            lineEdit->setPalette(QPalette());
        }
        if (!listWidget)
            installCompleter();
        break;
    case QEvent::FocusOut:
        checkValidity();
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (listWidget) {
            const int rows = listWidget->count();
            // Up and Down walk through the list, and a new current row is written into the line by
            // listCurrentTextChanged. With no selection the row is -1, so Down picks row 0; at
            // either end the key is swallowed without a move.
            if ((key->key() == Qt::Key_Down && listWidget->isVisible()) || key->key() == Qt::Key_Up) {
                const int row = listWidget->currentRow() + (key->key() == Qt::Key_Down ? 1 : -1);
                if (row >= 0 && row < rows)
                    listWidget->setCurrentRow(row);
                return true;
            }
            // Enter takes a single remaining entry; the key is not swallowed, so the line edit
            // still receives it.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && listWidget->isVisible() && rows == 1)
                listWidget->setCurrentRow(0);
        } else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            QCompleter *completer = lineEdit->completer();
            if (!completer)
                std::exit(1);
            // An open popup is left to handle the arrows. If it is closed, the prefix is set from
            // the whole line first, since complete() filters by it.
            if (!completer->popup()->isVisible()) {
                completer->setCompletionPrefix(lineEdit->text());
                completer->complete();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
