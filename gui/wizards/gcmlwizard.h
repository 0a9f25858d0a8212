#pragma once
// The configuration wizards' framework: the wizard and its pages, the row builders, the
// branch widgets, the routes editor, the item, device, interface and system selectors.
// A wizard edits the editor's live tree only through the tree items and value editors,
// and remembers every node it made, so that Cancel can take all of them back.

#include "gui/editor/messagelist.h"
#include "ui_gcmlsystemselect.h"

#include <QByteArray>
#include <QComboBox>
#include <QHash>
#include <QList>
#include <QListWidget>
#include <QPair>
#include <QPalette>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <QWizard>
#include <QWizardPage>

#include <memory>

struct cml_node;
class ElemEditor;
class FileRights;
class GCMLElemBranch;
class GCMLRoutesEditor;
class GCMLWidget;
class GCMLWizardPage;
class LineEditDefault;
class QCheckBox;
class QCompleter;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QRadioButton;
class QTextEdit;
class QToolButton;
class QValidator;
class SectionNameEditor;
class TIGCMLCfg;
class TreeItemBase;
class TreeModelHold;

class GCMLWizard : public QWizard
{
    Q_OBJECT

public:
    // parent: the configuration editor window.
    explicit GCMLWizard(QWidget *parent);
    ~GCMLWizard() override;

    // Node registry: every node made here or registered is taken back by Cancel.
    // A null parent means the system section, always as its last son.
    TIGCMLCfg *createNode(TIGCMLCfg *parent, const QString &type, const QString &name, int appendType);
    TIGCMLCfg *findOrCreateNode(TIGCMLCfg *parent, const QString &type, bool &created);
    TIGCMLCfg *createSectionVarApplication(TIGCMLCfg *parent, const QString &name, int appendType);
    TIGCMLCfg *createSectionVarDefinition(TIGCMLCfg *parent, const QString &type, const QString &name,
                                          int appendType);
    TIGCMLCfg *createDataVar(TIGCMLCfg *parent, const QString &name, int appendType);
    TIGCMLCfg *createInclude(TIGCMLCfg *parent, const QString &path, int appendType, int verbose);

    void setValue(const QString &name, const QVariant &value);
    QVariant value(const QString &name) const;
    // The trimmed value, as the node holds it, of the editor registered under name.
    QString editorValue(const QString &name);
    // 0 when the node took the name; otherwise the engine's refusal.
    int renameNode(TIGCMLCfg *item, const QByteArray &name);

    // Rights that a shared-file wizard recorded with the remote files for the file of the
    // section it made (wasCached: the file was in the manager before). The section may be
    // taken back by an enclosing wizard's Cancel, and the rights go with it.
    static void noteRecordedRights(TIGCMLCfg *section, const QString &path, FileRights *rights, bool wasCached);
    // Takes back the rights recorded for those sections, but those of keptPath, while the
    // file still has them.
    static void takeBackRecordedRights(const QList<TIGCMLCfg *> &sections, const QString &keptPath = QString());

    QWizardPage *createErrorPage(const QString &message, const QString &details);
    void refreshRecapitulation();
    void setHelpText(const QString &text);
    TIGCMLCfg *rootNodeItem();

    void accept() override;
    void reject() override;

    QPointer<GCMLWidget> editorWindow;
    QPointer<TIGCMLCfg> currentNode;
    QPointer<TIGCMLCfg> systemNode;
    QList<QPointer<TIGCMLCfg>> createdNodes;
    QList<QPair<QPointer<TIGCMLCfg>, QPointer<ElemEditor>>> optionalValues;
    QHash<QString, QPointer<ElemEditor>> editors;
    QHash<QString, QVariant> values;
    CmlErrWidget verifyBox;
    QPointer<QLabel> recapLabel;
    int pageCount = 0;
    bool errorState = false;
    QString wizardName;
    QString finalQuestion;
    QString cancelQuestion;
    QPointer<TIGCMLCfg> mainNode;
    QPointer<QTextEdit> helpText;
    QPointer<QDialog> helpWindow;
    QPoint helpPos;
    QSize helpSize;

public slots:
    void registerEditor(QString name, ElemEditor *editor);
    void registerOptionalValue(TIGCMLCfg *item, ElemEditor *editor);
    void registerNode(TIGCMLCfg *item);
    void registerValue(QString name);

public:
    virtual int appendPage(QWizardPage *page);
    virtual QString newErrorsText();
    virtual QString recapitulationText();

protected slots:
    virtual void changePage(int id);
    virtual void showHelp(bool show);

protected:
    void resizeEvent(QResizeEvent *event) override;
    virtual void finalizeNodes();
    virtual void restoreOptionalNodes();
    // The registered items whose every optional value is empty.
    QList<TIGCMLCfg *> emptyOptionalNodes();

private:
    // What Finish and Cancel share at their end.
    void releaseModel(TIGCMLCfg *current);

    // Cancel puts back what a row of this wizard, or of one run from it, wrote into the
    // copies of appliance files (an upload): the copy as it was, or none.
    void restoreFiles();

    std::unique_ptr<TreeModelHold> modelHold;
    struct FileBefore
    {
        QString path;
        bool cached;
        QByteArray data;
    };
    QList<FileBefore> filesBefore;
    TIGCMLCfg *placeNull(TIGCMLCfg *parent, int &appendType);
};

class GCMLWizardPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit GCMLWizardPage(QWidget *parent);

    void initializePage() override;
    bool validatePage() override;

    GCMLWizard *gcmlWizard() const;

    // Element rows. The marker is "__OPTIONAL__", "__SPECIAL__", "__OBLIGATORY__",
    // "__SELECTFILE__", "__DEFAULT__", empty, or a value to write.
    ElemEditor *addEditorRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name, const QString &label,
                             const QString &help, const QString &marker);
    void addFileEditorRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name, const QString &label,
                          const QString &help, FileRights *rights, const QString &marker);
    ElemEditor *addHiddenEditorRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name, const QString &label,
                                   QWidget *widget, const QString &help);
    void addSectionNameRow(TIGCMLCfg *item, QGridLayout *grid, const QString &label, const QString &help);
    void addFieldHelp(const QString &label, const QString &help);
    void beginFieldHelpGroup(const QString &title, bool closePrevious);
    void endFieldHelpGroup();
    void addFieldDependency(const QString &dependent, const QString &required);
    GCMLElemBranch *addElemBranchRow(TIGCMLCfg *item, QGridLayout *grid, const QString &name, const QString &label,
                                     const QStringList &branchNames, const QStringList &branchElements,
                                     const QString &help);
    GCMLRoutesEditor *addRoutesEditorRow(TIGCMLCfg *routesItem, bool routesCreated, const QString &staticName,
                                         QGridLayout *grid, const QString &title, const QString &help);
    void addSummaryRows(QGridLayout *grid, int flags);

    // Rows of plain fields and the layout operations.
    // The box drives the setVisible(bool) slot of each dependent: widgets and tree items.
    void addToggleCheckBoxRow(const QList<QObject *> &dependents, QGridLayout *grid, const QString &text,
                              const QString &help, bool checked);
    void addToggleCheckBoxRow(QObject *dependent, QGridLayout *grid, const QString &text, const QString &help,
                              bool checked);
    QCheckBox *addCheckBoxField(const QString &name, QGridLayout *grid, const QString &text, const QString &help,
                                bool checked);
    // The label is the wizard's own rich text.
    void addFieldRow(const QString &name, QGridLayout *grid, const QString &label, const QString &help,
                     QWidget *widget);
    QLineEdit *addLineEditField(const QString &name, QGridLayout *grid, const QString &label, const QString &help,
                                const QString &text, QValidator *validator);
    LineEditDefault *addDefaultLineEditField(const QString &name, QGridLayout *grid, const QString &label,
                                             const QString &help, const QString &defaultValue, const QString &text,
                                             QValidator *validator, const QString &defaultFormat);
    void addWidgetRow(QGridLayout *grid, const QString &label, QWidget *widget, const QString &help);
    QLabel *addValueLabelRow(QGridLayout *grid, const QString &caption, const QString &text);
    QGridLayout *addGroupBox(QGridLayout *grid, const QString &title);
    QWidget *lastRowWidget(QGridLayout *grid, int column);
    QWidget *fieldWidget(const QString &name);

    bool contentsCreated = false;
    QList<QPair<QString, QPointer<ElemEditor>>> editorRows;
    QList<QPair<QString, QPointer<SectionNameEditor>>> nameRows;
    QHash<QString, QWidget *> fieldWidgets;
    QGridLayout *grid = nullptr;
    QList<QPair<QString, QString>> fieldHelp;
    QString pageHelp;
    QList<QPair<QString, QString>> requirements;
    QList<QPointer<QObject>> helperObjects;

public slots:
    virtual void undoChanges();
    virtual void deleteHelperObjects();
    virtual void setupPage(const QString &title, const QString &subtitle, const QString &help);
    virtual void addVerticalSpacer();
    virtual void updateHelp();
    virtual void createContents() = 0;
    virtual void pageEntered();
    virtual void pageValidated();
    virtual void showError(const QString &message);

protected slots:
    void nodeCreated(ElemEditor *editor, TIGCMLCfg *item);

private:
    void registerFieldWidget(const QString &name, QWidget *widget);
};

class GCMLRecapPage : public GCMLWizardPage
{
    Q_OBJECT

public:
    GCMLRecapPage(GCMLWizard *parent, const QString &wizardName, const QString &createdWhat);

    void createContents() override;
    void pageEntered() override;

    QString wizardName;
    QString createdWhat;

public slots:
    void lblLinkActivated(const QString &link);
};

// The description of an element, else of its parent, without one final full stop.
QString elemDescription(cml_node *node);
// " (keyword:type)" of an element's schema record, empty without one.
QString elemTypeSuffix(cml_node *node);
// Sets the item's son element as its value editor does, with the list operation (0 adds a
// member, 1 deletes the member of that text); false when there is none or it is refused.
bool setElemValue(TIGCMLCfg *item, const char *element, const QString &value, int listOp);
// The printed elements of that name of the visible children of that type, one a line.
QString childElementTexts(TreeItemBase *parent, const char *type, const QString &element);
// Hides the cells of the widget's grid row up to and with its column; the row, -1 when the
// widget is not in the grid.
int hideGridRowThrough(QGridLayout *grid, QWidget *widget);

class GCMLWizardBranch : public QWidget
{
    Q_OBJECT

public:
    GCMLWizardBranch(const QStringList &names, const QStringList &helps);

    QGridLayout *branchLayout(int branch) const;
    QString branchHelp(int branch) const;
    void setBranchContents(int branch, const QList<TIGCMLCfg *> &items, const QList<ElemEditor *> &editors);
    void selectBranch(int branch);

    QList<QGridLayout *> branchLayouts;
    QList<QRadioButton *> radioButtons;
    QList<QList<QPointer<TIGCMLCfg>>> branchItems;
    QList<QList<QPointer<ElemEditor>>> branchEditors;
    QStringList branchHelps;

signals:
    void branchChanged(int branch);

public slots:
    void branchToggled(bool checked);

private:
    void addBranch(const QString &name, const QString &help);
    void setBranchActive(int branch, bool active, bool announce);
};

class GCMLElemBranch : public QWidget
{
    Q_OBJECT

public:
    GCMLElemBranch(GCMLWizardPage *page, const QString &label, cml_node *selector, const QStringList &names,
                   const QList<cml_node *> &elements);

    QHBoxLayout *layout = nullptr;
    int currentBranch = -1;
    QList<QPointer<ElemEditor>> branchEditors;
    QPointer<ElemEditor> selectorEditor;
    QPointer<QComboBox> comboBox;

public slots:
    void branchChanged(int branch);
};

class GCMLRoutesEditor : public QWidget
{
    Q_OBJECT

public:
    GCMLRoutesEditor(GCMLWizardPage *page, TIGCMLCfg *routesItem, bool routesCreated, const QString &staticName,
                     QGridLayout *grid);

    void setGateway(const QString &gateway);

    QHash<QToolButton *, QPair<QPointer<TIGCMLCfg>, QPointer<TIGCMLCfg>>> networks;
    QPointer<TIGCMLCfg> routesItem;
    QString staticName;
    bool routesCreated;
    QGridLayout *networksLayout = nullptr;
    QLabel *emptyLabel = nullptr;
    QPointer<GCMLWizardPage> page;

public slots:
    void addNetwork();
    void removeNetwork();

private:
    void failed();
};

class GCMLItemSelect : public QComboBox
{
    Q_OBJECT

public:
    explicit GCMLItemSelect(QWidget *parent);

    void addItem(TIGCMLCfg *item);
    void addItems(TreeItemBase *parent, const char *type);
    void selectIndex(int index);
    TIGCMLCfg *currentItem() const;

    QList<QPointer<TIGCMLCfg>> items;

signals:
    void currentChanged(TIGCMLCfg *item);

protected slots:
    void currentItemChanged(int index);
};

class GCMLActiveItemSelect : public QComboBox
{
    Q_OBJECT

public:
    GCMLActiveItemSelect(QWidget *parent, const QList<TIGCMLCfg *> &items, const QStringList &names);

    void selectIndex(int index);
    TIGCMLCfg *currentItem() const;

    QList<QPointer<TIGCMLCfg>> items;
    QPointer<TIGCMLCfg> current;

protected slots:
    void currentItemChanged(int index);

private:
    void fill(const QList<TIGCMLCfg *> &list, const QStringList &names);
};

// The numbers of one device type that other interfaces use, and the free ones offered.
class DeviceRestriction : public QObject
{
    Q_OBJECT

public:
    QCompleter *completer = nullptr;
    QList<int> used;
};

class GCMLDeviceSelect : public QWidget
{
    Q_OBJECT

public:
    static GCMLDeviceSelect *create(GCMLWizardPage *page, TIGCMLCfg *devItem, QGridLayout *grid,
                                    const QStringList &types);
    GCMLDeviceSelect(QWizardPage *page, cml_node *nameNode, QGridLayout *grid, int min, int max);
    ~GCMLDeviceSelect() override;

    void setTypes(TIGCMLCfg *systemItem, const QStringList &types);
    QString deviceName() const;
    void setNumber(int number);

    QPointer<QComboBox> typeCombo;
    QPointer<QLabel> typeLabel;
    QPointer<QLineEdit> numberEdit;
    QPointer<ElemEditor> nameEditor;
    QPalette warnPalette;
    DeviceRestriction *restrictions = nullptr;
    int currentType = 0;
    cml_node *nameNode;
    int typeCount = 0;

signals:
    void changed(QString type, int number);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void valueChanged();
    void typeChanged(int index);
};

class GCMLSystemSelect : public QWidget, public Ui_GCMLSystemSelect
{
    Q_OBJECT

public:
    explicit GCMLSystemSelect(QWidget *parent);

    TIGCMLCfg *commonSystem() const;
    TIGCMLCfg *masterSystem() const;
    TIGCMLCfg *backupSystem() const;
    bool isCluster() const;
    bool isValid() const;

    QList<TIGCMLCfg *> systems;

protected slots:
    void pbToggled(bool checked);

private:
    TIGCMLCfg *itemOf(const QComboBox *box) const;
};

class GCMLMultiInterfaceSelect : public QListWidget
{
    Q_OBJECT

public:
    GCMLMultiInterfaceSelect(QWidget *parent, GCMLSystemSelect *systemSelect);

    void refresh();
    QList<TIGCMLCfg *> selectedInterfaces() const;

    QHash<QListWidgetItem *, TIGCMLCfg *> itemMap;
    GCMLSystemSelect *systemSelect;
};
