#pragma once

#include "ui_cmlelemtypedesc.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class ElemEditor;
class QMenu;

struct cml_node;
struct cdf_node;

// The label beside an element's value editor: its description, keyword and type, a
// tooltip with the type details and default, and a help button into the manual.
class CmlElemTypeDesc : public QWidget, public Ui_CmlElemTypeDesc
{
    Q_OBJECT

public:
    CmlElemTypeDesc(QWidget *parent, cml_node *node, ElemEditor *editor);
    ~CmlElemTypeDesc() override;

    QString baseTypeName() const;
    // The help button's menu; the caller owns it.
    QMenu *createHelpMenu();
    QTextBrowser *enumerationPage() const { return enumHelpWindow; }

public slots:
    void help();
    void helpGenListSet();
    void helpBaseType();
    void helpHostMatching();
    void helpName();
    void helpGenEnumerations();

private:
    void openManual(const QString &fragment);

    cml_node *node;
    cdf_node *record;
    ElemEditor *editor;
    QUrl manualUrl;
    QUrl hostMatchingUrl;
    QPointer<QTextBrowser> enumHelpWindow;
};
