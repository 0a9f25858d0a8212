#pragma once

#include "gui/kit/geom.h"
#include "ui_createcmlnodedialog.h"

#include <QDialog>
#include <QString>

class C3HEditor;
class QLineEdit;
struct cdf_node;
struct cml_node;

// Asks what node to create below parentNode: its type, from the completion engine's
// candidates there, and its name where the type takes one. It creates nothing itself.
class CreateCmlNodeDialog : public QDialog, public Geom, public Ui_CreateCmlNodeDialog
{
    Q_OBJECT

public:
    enum NodeType { ItemOrSection = 0, VariableApplication = 1, VariableDefinition = 2 };

    CreateCmlNodeDialog(NodeType nodeType, cml_node *parentNode, QWidget *parent = nullptr,
                        const QString &chosenType = QString(), const QString &chosenName = QString());
    ~CreateCmlNodeDialog() override;

    // Accepted at once, without showing, when the caller gave the type.
    int exec() override;
    QString type() const;
    // Null when no name applies.
    QString name() const;
    C3HEditor *typeEditorWidget() const { return typeEditor; }

    static QString describeRecord(const cdf_node *record);

    cdf_node *chosenRecord = nullptr;
    cml_node *chosenNode = nullptr;

public slots:
    void enableDisable();

private:
    // A name that applies enables the name area; true when it is free.
    bool testName();

    QLineEdit *nameEditor = nullptr;
    QString chosenType;
    cml_node *parentNode;
    QLineEdit *comboLineEdit;
    NodeType nodeType;
    C3HEditor *typeEditor;
    QString nameLabelText;
};
