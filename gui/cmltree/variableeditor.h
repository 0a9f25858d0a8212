#pragma once

#include <QGroupBox>
#include <QPointer>

struct cml_node;
class ElemEditor;
class QComboBox;
class QGridLayout;

// The value of a data variable or of one application parameter: a type combo (single
// value, list, or for data variables a concatenation) above the element editor of that type.
class VariableEditor : public QGroupBox
{
    Q_OBJECT

public:
    VariableEditor(cml_node *valueNode, QWidget *parent);

    cml_node *valueNode;
    QPointer<QComboBox> editTypeCombo;
    QPointer<ElemEditor> simpleEditor;
    QPointer<ElemEditor> listEditor;
    QPointer<ElemEditor> concatEditor;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void valueChanged();

protected slots:
    void editTypeIndexChanged();

private:
    QGridLayout *grid;
};
