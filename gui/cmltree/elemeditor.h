#pragma once

#include "gui/cmltree/c3heditor.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

struct cml_node;
struct cdf_node;
class FileRights;
class QMenu;
class RemoteFilesManager;
class TIGCMLCfg;

// The editor of one element's value: a completing line, a check box for a keyword, a
// combo box for an enumeration, a group of member editors for a list, or two bound
// editors for a range. Every change is written into the tree at once.
class ElemEditor : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool range READ range WRITE setRange)
    Q_PROPERTY(bool rangeIsEnabled READ rangeIsEnabled)
    Q_PROPERTY(bool negate READ negate WRITE setNegate)
    Q_PROPERTY(bool negateIsEnabled READ negateIsEnabled)
    Q_PROPERTY(bool moveUpIsEnabled READ moveUpIsEnabled)
    Q_PROPERTY(bool moveDownIsEnabled READ moveDownIsEnabled)
    Q_PROPERTY(bool removeIsEnabled READ removeIsEnabled)
    Q_PROPERTY(bool userValue READ userValue WRITE setUserValue)
    Q_PROPERTY(bool userValueIsEnabled READ userValueIsEnabled)

public:
    // mode: 0 detail pane, 1 obligatory wizard field, 2 wizard field, 3 optional wizard
    // field, 4 special wizard field, 5 file selection wizard field.
    ElemEditor(cml_node *node, QBoxLayout *listLayout, QWidget *parent, bool inVarApp, int mode);
    ~ElemEditor() override;

    QString getValue(bool fromTree);
    bool setValue(const QString &text, int listOp);
    bool isValid() const;
    void setCheckValidity(bool on);

    bool isEmpty() const;
    bool isEnumeration() const;
    bool isValueRequired() const;
    bool isBranchHidden() const;
    bool isList() const;
    bool isSet() const;
    bool isListRoot() const;
    bool isConcatenation() const;
    bool isOutsideVariable() const;
    static bool isSetNode(cml_node *node);
    ElemEditor *parentEditor() const;
    QString keyword() const;
    QString typeName() const;

    bool range() const;
    bool rangeIsEnabled() const;
    bool negate() const;
    bool negateIsEnabled() const;
    bool moveUpIsEnabled() const;
    bool moveDownIsEnabled() const;
    bool removeIsEnabled() const;
    bool userValue() const;
    bool userValueIsEnabled() const;

    cml_node *elementNode() const { return node; }
    int editorMode() const { return mode; }
    C3HEditor *lineEditorWidget() const { return lineEditor; }
    QComboBox *comboBoxWidget() const { return comboBox; }
    QCheckBox *checkBoxWidget() const { return checkBox; }
    QGroupBox *listGroupBoxWidget() const { return listGroupBox; }
    QWidget *valueWidgetPtr() const { return valueWidget; }
    QLabel *notLabelWidget() const { return notLabel; }
    QList<ElemEditor *> memberEditors() const;

    // Rights and key generation command for a file this editor creates, uploads or generates.
    void setFileRights(FileRights *rights);
    FileRights *fileRightsObject() const;
    // The button of the file actions or of the shared-file menu after the line, if any.
    QPushButton *fileButtonWidget() const { return fileButton; }
    QMenu *sharedFileMenuWidget() const { return sharedFileMenu; }

signals:
    void valueChanged();
    void newNodeCreated(ElemEditor *editor, TIGCMLCfg *node);

public slots:
    void setRange(bool on);
    void setNegate(bool on);
    void moveUp();
    void moveDown();
    void remove();
    void setUserValue(bool on);
    void jumpToFile();
    // Shared files: the menu of sections, and the actions on the file a section names.
    void showSharedFileSelectionMenu();
    void constructSharedFileSelectionMenu(QMenu *mnu);
    void createSharedFileSelectionMenu(QPushButton *btn, bool fileTypeSelector = false);
    void updateSharedFileSelectionMenu();
    void chooseSharedFile();
    void createSharedFile();
    void selectSharedFile(const char *name);
    void chooseFile();
    void uploadFile();
    void generateFile();
    void editFile();
    void refreshFile();
    void changeFileRights();
    void RCSBrowser();

protected slots:
    void appendListNode();
    void appendList();
    void appendRange();
    void commitC3HValue();
    void commitCheckBoxValue();
    void commitComboBoxValue();
    void commitValue();
    void listGroupBoxToggled(bool on);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void createListEditor();
    void createRangeEditor();
    void createComboBox();
    void createLineEditor();
    void createFileReferenceEditor();
    void createFileButtons();
    TIGCMLCfg *sectionItem() const;
    // The remote files and the path of the element's shared file; null (the user told
    // with `unnamed`) when the section names none.
    RemoteFilesManager *namedSharedFile(QString &path, const QString &unnamed);
    TIGCMLCfg *nearestItem(cml_node *start) const;
    void setPathText(const QString &path);
    int runCommand(const QString &command, QStringList *output = nullptr);
    ElemEditor *addMember(cml_node *member, QWidget *parent);
    ElemEditor *rangeResolved() const;
    void markComboBox();
    bool setListValue(const QString &text, int listOp);

    cml_node *node;
    bool deleteNodeOnDestroy = false;
    QHBoxLayout *rowLayout = nullptr;
    QHBoxLayout *outerLayout = nullptr;
    QPointer<QBoxLayout> listLayout;
    bool inVarApp;
    QPointer<C3HEditor> lineEditor;
    QPointer<QComboBox> comboBox;
    QPointer<QCheckBox> checkBox;
    QPointer<QWidget> rangeWidget;
    QPointer<QGroupBox> listGroupBox;
    cml_node *detachedMembers = nullptr;
    QPointer<QVBoxLayout> membersLayout;
    QPointer<QWidget> valueWidget;
    QPointer<QWidget> primaryWidget;
    QPointer<QWidget> explicitWidget;
    QPointer<QLabel> notLabel;
    QList<QPointer<ElemEditor>> members;
    int mode;
    bool checkValidityOn = true;
    bool defaultMarked = false;
    QPointer<FileRights> fileRights;
    QMenu *sharedFileMenu = nullptr;
    QPointer<QPushButton> fileButton;
};
