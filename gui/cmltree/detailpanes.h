#pragma once

#include "gui/cmltree/detailparent.h"

#include <QLineEdit>
#include <QPointer>

class C3HEditor;
class QGroupBox;
class ElemEditor;
class QLabel;
class QTextEdit;
class QVBoxLayout;

// A run of plain comment lines, or one structured comment group.
class CommentDetail : public DetailParent
{
    Q_OBJECT

public:
    CommentDetail(TIGCMLCfg *item, int count, QWidget *parent);

    int commentCount;
    QTextEdit *commentEdit;
    bool structured;

signals:
    void nodeLengthChanged(int newLength);

protected slots:
    void textChanged();
};

// A data variable's definition, or without form one parameter row of another pane.
class DataVarDetail : public DetailParent
{
    Q_OBJECT

public:
    DataVarDetail(TIGCMLCfg *item, QWidget *parent, bool withForm);
    DataVarDetail(cml_node *node, QWidget *parent, bool withForm);

    void setupDetail() override;
    bool isParameter() const;

    QPointer<QLineEdit> nameEdit;

public slots:
    void commitNameChanged(bool commit);
    void commitNameChanged() { commitNameChanged(true); }
    void removeThisParam();
    void setFocus(bool selectAll);
    void setFocus() { setFocus(false); }
};

class SectionNameEditor : public QLineEdit
{
    Q_OBJECT

public:
    SectionNameEditor(TIGCMLCfg *item, QWidget *parent);
    bool isValid();

signals:
    void changed();

public slots:
    void nameEditChanged(bool commit = true);

private:
    QPointer<TIGCMLCfg> item;
};

class SectionDetail : public DetailParent
{
    Q_OBJECT

public:
    SectionDetail(TIGCMLCfg *item, QWidget *parent);

public slots:
    void nameEditChanged();
    void showMan();
    void goToACL();

private:
    QString keyword() const;
};

class SwitchDetail : public DetailParent
{
    Q_OBJECT

public:
    SwitchDetail(TIGCMLCfg *item, QWidget *parent);

public slots:
    void textChanged(const QString &text);
    void addParam();
    void addBranch();

private:
    QPointer<QLabel> controlLabel;
    QPointer<C3HEditor> controlEdit;
    QVBoxLayout *paramBox = nullptr;
};

class ForDetail : public DetailParent
{
    Q_OBJECT

public:
    ForDetail(TIGCMLCfg *item, QWidget *parent);

public slots:
    void controlVarNameEdited(const QString &name);

private:
    QPointer<QLineEdit> nameEdit;
};

// The editor and type description of one element: shown or hidden together.
struct ItemDetailRow
{
    ElemEditor *elemEditor = nullptr;
    QList<QWidget *> rowWidgets;
};

class ItemDetail : public DetailParent
{
    Q_OBJECT

public:
    ItemDetail(TIGCMLCfg *item, QWidget *parent);
    bool hasNoErrors() const;
    const QList<ItemDetailRow> &detailRows() const { return rows; }

signals:
    void sslGenerateCertificate();
    void sslUploadCertificate();

public slots:
    void branchChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Beside a narrow pane (the relevants dock open) each type description goes above its
    // editor, where it is seen whole; with room enough, beside it.
    void placeRows(bool stacked);

    QList<ItemDetailRow> rows;
    QGridLayout *inner = nullptr;
    int sideBySideWidth = 0;
    bool stacked = false;
};

// A case branch or a parameter variable: nothing but a name.
class ParamDetail : public DetailParent
{
    Q_OBJECT

public:
    ParamDetail(TIGCMLCfg *item, QWidget *parent);

public slots:
    void nameEditChanged(const QString &name);

private:
    QString heading() const;
    QPointer<QLabel> label;
    QPointer<QLineEdit> nameEdit;
};

// The "Parameters" group of a pane: a row for each parameter declaration from first on,
// in the layout it returns through rows.
QGroupBox *parameterGroup(DetailParent *pane, cml_node *first, QVBoxLayout **rows);

// Adds a parameter declaration to the pane's node behind its last plain parameter, with
// its row in rows and its tree item, and reports the change; null when refused.
DataVarDetail *addParameterRow(DetailParent *pane, QVBoxLayout *rows);

// Makes the editor's tree items build these panes.
void installDetailPanes();
