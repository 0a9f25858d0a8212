/*
 * Builds the settings dialog, whose rows load their stored values on construction and write them
 * back on each edit, so there is no apply step. An edit goes from the input widget's signal to a
 * store slot, then into QSettings, then to Preferences::notifyChanged, which emits changed() on
 * one process-wide dialog, built on demand. Initial values are set before the store slots are
 * connected, so that loading does not count as an edit. A row may still store while it is being
 * built, and the file-level pointers let that notification reach the unfinished dialog.
 */
#include "gui/kit/preferences.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"

namespace {

// The guarded pointer turns null by itself when the dialog is deleted, so the next instance() call
// builds a new one instead of returning a dangling pointer.
QPointer<Preferences> theInstance;
// The one dialog while instance() builds it: its rows may store (and notify) before
// the guarded pointer is set.
bool buildingInstance = false;
// Non-null only from the start of the constructor that instance() runs until that constructor has
// returned.
Preferences *instanceUnderConstruction = nullptr;

// Reads and writes share this one location. QSettings cannot be copied, so the return expression
// must stay a temporary, built directly in the caller; returning a named local would not compile.
QSettings openSettings()
{
    return QSettings(QStringLiteral("zev"), QStringLiteral("gui"));
}

// Giving ROW to the constructor installs the layout on it, so widgets added later become children
// of ROW and are deleted with it.
QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Gives a line edit completion of typed paths.
void addPathCompleter(QLineEdit *edit, QObject *owner)
{
    // The model belongs to the completer and the completer to OWNER, so both go when the row or
    // page goes.
    auto *completer = new QCompleter(owner);
    auto *model = new QFileSystemModel(completer);
    model->setRootPath(QString());
    completer->setModel(model);
    edit->setCompleter(completer);
}

} // namespace

// ---- Preference --------------------------------------------------------------------

Preference::Preference(const QString &name) : QWidget(nullptr), m_name(name)
{
}

// A missing key gives the default without writing it, so a default that was never edited does not
// appear in the stored settings.
QVariant Preference::value(const QVariant &defaultValue) const
{
    return openSettings().value(m_name, defaultValue);
}

// Writes first and notifies second: the temporary QSettings is gone at the end of its statement,
// so a listener that reads the key on changed() gets the new value.
void Preference::setValue(const QVariant &v)
{
    openSettings().setValue(m_name, v);
    Preferences::notifyChanged();
}

void Preference::restoreDefaultValue()
{
}

// Does nothing for a PreferencePage, whose rows store themselves, nor for a ProgramPreference,
// which writes its several keys in storeToSettings().
void Preference::storeValue()
{
}

// The base class's name is the tab title here, not a settings key, so value() and setValue() are
// of no use on a page. Adding the rows to the layout makes them children of the page, which then
// deletes them; m_rows only points at them.
PreferencePage::PreferencePage(const QString &title, const QList<Preference *> &rows)
    : Preference(title), m_rows(rows)
{
    auto *layout = new QVBoxLayout(this);
    for (Preference *row : rows)
        layout->addWidget(row, 0);
    layout->addStretch();
}

IntPreference::IntPreference(const QString &label, const QString &key, int defaultValue, int minimum,
                             int maximum, int step)
    : Preference(key), m_defaultValue(defaultValue)
{
    m_value = value(defaultValue).toInt();
    // An out-of-range value is replaced by the default, not by the nearest bound: with a range of
    // 1000 to 60000 and a default of 2000, a stored 500 becomes 2000, not 1000. Text that is no
    // number reads as 0 and is checked the same way.
    const bool correct = m_value < minimum || m_value > maximum;
    if (correct)
        m_value = defaultValue;
    QHBoxLayout *layout = rowLayout(this);
    layout->addWidget(new QLabel(label), 0);
    m_spinBox = new QSpinBox;
    // The range must come before the value: a new spin box spans 0 to 99 and would clamp 2000 to
    // 99.
    m_spinBox->setRange(minimum, maximum);
    m_spinBox->setSingleStep(step);
    m_spinBox->setValue(m_value);
    m_spinBox->setAccelerated(true);
    layout->addWidget(m_spinBox, 0);
    // The correction is stored explicitly because the signal is not connected yet. storeValue()
    // reads the spin box, so this has to follow its setup. It also notifies, possibly while the
    // whole dialog is still under construction.
    if (correct)
        storeValue();
    connect(m_spinBox, &QSpinBox::valueChanged, this, &IntPreference::storeValue);
}

void IntPreference::storeValue()
{
    setValue(m_spinBox->value());
}

BoolPreference::BoolPreference(const QString &label, const QString &key, bool defaultValue)
    : Preference(key), m_defaultValue(defaultValue)
{
    // Read as a number, where any non-zero value means on. A bool default converts to 0 or 1, but
    // a stored word such as "true" converts to 0 and reads as off, so the key has to hold a
    // number.
    m_value = value(QVariant(defaultValue)).toInt() != 0;
    QHBoxLayout *layout = rowLayout(this);
    m_checkBox = new QCheckBox(label);
    m_checkBox->setChecked(m_value);
    layout->addWidget(m_checkBox, 0);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &BoolPreference::storeValue);
}

void BoolPreference::storeValue()
{
    // Writes the check state's number, 0 for unchecked and 2 for checked, which the constructor's
    // test against zero reads back correctly.
    setValue(int(m_checkBox->checkState()));
}

StringPreference::StringPreference(const QString &label, const QString &key, const QString &defaultValue)
    : Preference(key), m_defaultValue(defaultValue)
{
    m_value = value(defaultValue).toString();
    QHBoxLayout *layout = rowLayout(this);
    layout->addWidget(new QLabel(label), 0);
    m_lineEdit = new QLineEdit(m_value);
    layout->addWidget(m_lineEdit, 0);
    // textChanged fires for each character typed and for setText() from code, so both store at
    // once and notify.
    connect(m_lineEdit, &QLineEdit::textChanged, this, &StringPreference::storeValue);
}

void StringPreference::storeValue()
{
    setValue(m_lineEdit->text());
}

FileNamePreference::FileNamePreference(const QString &label, const QString &key, const QString &defaultValue)
    : StringPreference(label, key, defaultValue)
{
    m_browseButton = new QPushButton(tr("Browse..."));
    // The base constructor has already installed the row layout, so the button lands to the right
    // of the line edit.
    layout()->addWidget(m_browseButton);
    addPathCompleter(m_lineEdit, this);
    connect(m_browseButton, &QPushButton::clicked, this, &FileNamePreference::browse);
}

void FileNamePreference::browse()
{
    const QString file = OwnedFileDialog::getOpenFileName(nullptr, tr("Program"), m_value);
    // An empty name means nothing was chosen, and the old text stays. Setting the text is enough
    // to store it, through the textChanged connection.
    if (!file.isEmpty())
        m_lineEdit->setText(file);
}

// ---- external program pages --------------------------------------------------------

ProgramPreference::ProgramPreference(const ProgramPageTexts &texts)
    : Preference(QString::fromUtf8(texts.title)),
      m_group(QString::fromUtf8(texts.settingsGroup)),
      m_customKey(QString::fromUtf8(texts.customKey)),
      m_caption(QString::fromUtf8(texts.dialogCaption))
{
    const QString kind = QString::fromUtf8(texts.kind);
    setObjectName(QString::fromUtf8(texts.objectName));
    setWindowTitle(tr("Form"));

    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    radDefault = new QRadioButton(QString::fromUtf8(texts.defaultText), this);
    radDefault->setObjectName(QStringLiteral("radDefault") + kind);
    gridLayout->addWidget(radDefault, 0, 0);
    radCustom = new QRadioButton(QString::fromUtf8(texts.customText), this);
    radCustom->setObjectName(QStringLiteral("radCustom") + kind);
    // Custom starts checked so that choosing the default further down is a real change of state:
    // its toggled signal then disables the group box. The two buttons exclude each other because
    // they share a parent.
    radCustom->setChecked(true);
    gridLayout->addWidget(radCustom, 1, 0);
    groupBox = new QGroupBox(QString::fromUtf8(texts.groupTitle), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    gridLayout->addWidget(groupBox, 2, 0);
    gridLayout->addItem(new QSpacerItem(267, 41, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);

    const Qt::Alignment captionAlignment = Qt::AlignRight | Qt::AlignVCenter;
    gridLayout1 = new QGridLayout(groupBox);
    gridLayout1->setObjectName(QStringLiteral("gridLayout1"));
    label = new QLabel(tr("&Program"), groupBox);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(captionAlignment);
    if (texts.programTip) {
        const QString tip = QStringLiteral("<html><body style=\"font-family:'Arial'; font-size:10pt;\"><p>%1</p>"
                                           "</body></html>")
                                .arg(QString::fromUtf8(texts.programTip));
        label->setToolTip(tip);
        label->setWhatsThis(tip);
        // Without this mark the plain-text rules would show the HTML source as the tooltip. The
        // tip text goes into the markup unescaped, so it has to remain the program's own wording.
        markRichToolTips(label);
    }
    gridLayout1->addWidget(label, 0, 0);
    leProgram = new QLineEdit(groupBox);
    leProgram->setObjectName(QStringLiteral("leProgram"));
    gridLayout1->addWidget(leProgram, 0, 1);
    btnBrowse = new QPushButton(tr("&Browse..."), groupBox);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    gridLayout1->addWidget(btnBrowse, 0, 2);
    label_2 = new QLabel(tr("&Arguments"), groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(captionAlignment);
    gridLayout1->addWidget(label_2, 1, 0);
    leArgs = new QLineEdit(groupBox);
    leArgs->setObjectName(QStringLiteral("leArgs"));
    gridLayout1->addWidget(leArgs, 1, 1);
    // The buddy makes the "&" in a caption a shortcut that focuses its field, so it is set once
    // both fields exist.
    label->setBuddy(leProgram);
    label_2->setBuddy(leArgs);

    // Rows 0 and 1 hold the program and its arguments. Notes start at row 2, and the example takes
    // the row after the last note: with two notes they are label_5 and label_6 in rows 2 and 3,
    // and the example is in row 4. Numbering starts at 5 because the lower names are used by the
    // fixed captions and the example.
    int row = 2;
    int labelNumber = 5;
    for (const char *note : texts.notes) {
        auto *noteLabel = new QLabel(QString::fromUtf8(note), groupBox);
        noteLabel->setObjectName(QStringLiteral("label_%1").arg(labelNumber++));
        noteLabel->setWordWrap(true);
        gridLayout1->addWidget(noteLabel, row++, 1, 1, 2);
    }
    if (texts.example) {
        auto *exampleCaption = new QLabel(tr("For example:"), groupBox);
        exampleCaption->setObjectName(QStringLiteral("label_3"));
        exampleCaption->setAlignment(captionAlignment);
        gridLayout1->addWidget(exampleCaption, row, 0);
        auto *example = new QLabel(QString::fromUtf8(texts.example), groupBox);
        example->setObjectName(QStringLiteral("label_4"));
        gridLayout1->addWidget(example, row, 1, 1, 2);
    }
    connect(radDefault, &QRadioButton::toggled, groupBox, &QGroupBox::setDisabled);

    QSettings settings = openSettings();
    bool converts = false;
    const int custom = settings.value(key(texts.customKey), 0).toInt(&converts);
    // A missing key, a 0 or text that is no number selects the default program; another number,
    // such as the 1 that storeToSettings() writes, leaves custom selected.
    if (custom == 0 || !converts)
        radDefault->setChecked(true);
    addPathCompleter(leProgram, this);
    leProgram->setText(settings.value(key("programName")).toString());
    leArgs->setText(settings.value(key("programArgs"), QString::fromUtf8(texts.defaultArgs)).toString());

    // Connected only after both fields are loaded. Otherwise setting the program text would run
    // storeToSettings() while the arguments field was still empty, and overwrite the saved
    // arguments before they were read.
    connect(btnBrowse, &QPushButton::clicked, this, &ProgramPreference::browseAppl);
    connect(radDefault, &QRadioButton::toggled, this, &ProgramPreference::storeToSettings);
    connect(radCustom, &QRadioButton::toggled, this, &ProgramPreference::storeToSettings);
    connect(leProgram, &QLineEdit::textChanged, this, &ProgramPreference::storeToSettings);
    connect(leArgs, &QLineEdit::textChanged, this, &ProgramPreference::storeToSettings);
}

// The slash is QSettings' group separator: group "diff" and name "programName" give
// "diff/programName".
QString ProgramPreference::key(const char *name) const
{
    return m_group + QLatin1Char('/') + QString::fromUtf8(name);
}

// Writes the page's three keys together, whichever field changed. Program and arguments are kept
// even when the default is selected, so going back to custom finds them again. Switching the
// choice toggles both radio buttons, so one click stores and notifies twice.
void ProgramPreference::storeToSettings()
{
    {
        // The inner block ends this object's life before listeners are told of the change.
        QSettings settings = openSettings();
        settings.setValue(key("programName"), leProgram->text());
        settings.setValue(key("programArgs"), leArgs->text());
        settings.setValue(m_group + QLatin1Char('/') + m_customKey, radDefault->isChecked() ? 0 : 1);
    }
    Preferences::notifyChanged();
}

void ProgramPreference::browseAppl()
{
    // The page is passed as the loop's owner because leProgram is used after the nested loop
    // returns.
    const QString file = OwnedFileDialog::getOpenFileName(this, m_caption, leProgram->text());
    if (!file.isEmpty())
        leProgram->setText(file);
}

// The texts are matched to ProgramPageTexts by position alone. Most are plain C strings, so two
// swapped entries would still compile and end up as a wrong caption or settings key. The "%1 %2"
// arguments apply only while no arguments are stored.
PreferenceDiff::PreferenceDiff()
    : ProgramPreference({"Diff", "PreferenceDiff", "Diff", "&Default diff program", "&Custom diff program",
                         "Custom diff settings", "diff", "customDiff", "%1 %2", "Diff program",
                         {"%1 will be substitued by file containing first version of the configuration",
                          "%2 will be substitued by file containing second version of the configuration"},
                         "-u %1 %2",
                         "Program to to be used for comparing two versions of the confgiuration in the "
                         "textual form."})
{
}

PreferenceEditor::PreferenceEditor()
    : ProgramPreference({"File Editor", "PreferenceEditor", "Editor", "&Default file editor",
                         "&Custom file editor", "Custom file editor settings", "fileEditor", "customEditor",
                         "%1", "Editor program", {"%1 will be substitued by name of the file being edited"},
                         "-u %1", nullptr})
{
}

PreferenceBrowser::PreferenceBrowser()
    : ProgramPreference({"Browser", "PreferenceBrowser", "Browser", "&Default html browser",
                         "&Custom html browser", "Custom html browser settings", "fileBrowser",
                         "customBrowser", "%1", "Browser program",
                         {"%1 will be substitued by the URL to be displayed"}, nullptr, nullptr})
{
}

// The empty list and the two nulls leave out the notes, the example row and the program tooltip.
PreferenceConsole::PreferenceConsole()
    : ProgramPreference({"Console", "PreferenceConsole", "Console", "&Default console (xterm -e)",
                         "&Custom console", "Custom console settings", "console", "customConsole", "-e",
                         "Console program", {}, nullptr, nullptr})
{
}

// ---- the dialog --------------------------------------------------------------------

Preferences::Preferences(QWidget *parent, const QList<Preferences::PageId> &pages) : QDialog(parent)
{
    // Must come before the pages are built, since a row that corrects its value notifies from its
    // own constructor. The flag is cleared at once so that another Preferences made meanwhile is
    // not taken for the shared one.
    if (buildingInstance) {
        buildingInstance = false;
        instanceUnderConstruction = this;
    }
    setObjectName(QStringLiteral("Preferences"));
    resize(576, 313);
    setWindowTitle(tr("Velkor GUI Preferences"));
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(6, 6, 6, 6);
    tabWidget = new QTabWidget(this);
    tab = new QWidget;
    tabWidget->addTab(tab, tr("Tab 1"));
    gridLayout->addWidget(tabWidget, 0, 0);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    gridLayout->addWidget(buttonBox, 1, 0);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));

    // An empty list asks for every page. The list only selects: tabs appear in the order of the
    // tests below, whatever order the caller gave.
    const auto wanted = [&pages](PageId id) { return pages.isEmpty() || pages.contains(id); };
    if (wanted(DiffPage))
        m_pages.append(new PreferenceDiff);
    if (wanted(FileEditorPage))
        m_pages.append(new PreferenceEditor);
    if (wanted(BrowserPage))
        m_pages.append(new PreferenceBrowser);
    if (wanted(AppearancePage))
        m_pages.append(new PreferencePage(
            tr("&Appearance"),
            {new BoolPreference(tr("Show complete path in title bar in CML editor"),
                                QStringLiteral("gcml/showPathInTitle"), false),
             new BoolPreference(tr("Display state icons in the main window"),
                                QStringLiteral("ruvo/showStateIcons"), true),
             new BoolPreference(tr("Display application icons in the main window"),
                                QStringLiteral("ruvo/showApplIcons"), true),
             new BoolPreference(tr("Display component state in background"),
                                QStringLiteral("ruvo/showStateInBackground"), true),
             new BoolPreference(tr("Thin rows in tables"), QStringLiteral("ruvo/TableThinRows"), true)}));
    if (wanted(AutoClosePage))
        m_pages.append(new PreferencePage(
            tr("Auto &Close"),
            {new BoolPreference(tr("Automatically close Restart/Reload/Start/Stop progress dialog"),
                                QStringLiteral("autoClose/rcdProgress"), false)}));
    if (wanted(RefreshRatesPage))
        m_pages.append(new PreferencePage(
            tr("&Refresh Rates"), {new IntPreference(tr("RUVO application list [msec]"),
                                                     QStringLiteral("refreshRates/ruvoApplList"), 2000,
                                                     1000, 60000, 100)}));
    if (wanted(RssPage))
        m_pages.append(new PreferencePage(
            tr("R&SS"),
            {new BoolPreference(tr("Watch the RSS channel"), QStringLiteral("rss/watchRSS"), true),
             new IntPreference(tr("News exchange rate [sec]"), QStringLiteral("rss/exchangeRate"), 10, 0,
                               300, 1),
             new StringPreference(tr("News feed address (http or https)"), QStringLiteral("rss/feedAddress"),
                                  QString())}));

    tabWidget->clear();
    // clear() removes the tabs without deleting their widgets, so the placeholder page has to be
    // deleted by hand; the public pointer is then reset so that it does not dangle.
    delete tab;
    tab = nullptr;
    for (Preference *page : m_pages)
        tabWidget->addTab(page, page->name());
    if (tabWidget->count() > 0)
        tabWidget->setCurrentIndex(0);
}

Preferences::~Preferences() = default;

// OWNER counts only on the call that builds the dialog; later calls return the existing one and
// ignore it. When that owner is destroyed the dialog is deleted too, and a later call builds
// another. With a null owner, as notifyChanged() passes, no such tie is made.
Preferences *Preferences::instance(QObject *owner)
{
    if (theInstance)
        return theInstance;
    buildingInstance = true;
    auto *dialog = new Preferences(nullptr, {});
    instanceUnderConstruction = nullptr;
    theInstance = dialog;
    if (owner)
        connect(owner, &QObject::destroyed, dialog, &QObject::deleteLater);
    return dialog;
}

// With no shared dialog yet, for instance when a Preferences was constructed directly, this builds
// one just to emit from it, so listeners should connect to instance() and not to a dialog of their
// own. During the shared dialog's construction theInstance is still null, and calling instance()
// would build a second dialog; the signal is therefore queued on the unfinished one and emitted
// once the event loop runs.
void Preferences::notifyChanged()
{
    if (instanceUnderConstruction) {
        // Listeners can only connect once instance() has returned the dialog.
        QMetaObject::invokeMethod(instanceUnderConstruction, &Preferences::changed, Qt::QueuedConnection);
        return;
    }
    emit instance(nullptr)->changed();
}
