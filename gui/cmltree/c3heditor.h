#pragma once

#include "gui/cmltree/c3hcandidate.h"

#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;
struct cml_node;

// The one-line editor of a configuration value, a new node's type or name, or a
// variable name: completes through the engine, marks what the engine refuses, and
// shows a hint while an optional or defaulted value is empty.
class C3HEditor : public QWidget
{
    Q_OBJECT

public:
    // requirement: 0 obligatory, 1 defaulted, 2 optional, 3 empty allowed without hint.
    C3HEditor(cml_node *node, int queryKind, int requirement, QListWidget *listWidget, const QString &prefix,
              QWidget *parent = nullptr);
    ~C3HEditor() override;

    QString text() const;
    void setText(const QString &text);
    const C3HCandidate *currentCandidate() const { return currentCandidatePtr; }
    bool isValid() const;
    void setCheckValidity(bool on);
    // atom -2: not a value; operator 58 ":" and 60 "<" join the second atom.
    void splitValue(int &atom, QString &text, int &op, int &atom2, QString &text2) const;
    QLineEdit *lineEditWidget() const { return lineEdit; }
    QToolButton *validityToolButton() const { return validityButton; }
    const QStringList &errors() const { return errorLog; }
    // The text of the box displayErrLog shows.
    QString errorText() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // A field built before its window shows gets its hint and its marking then.
    void showEvent(QShowEvent *event) override;

signals:
    void textChanged(const QString &text);
    void valueChanged();

public slots:
    void updateC3H();
    void listCurrentTextChanged(const QString &text);
    void editCurrentTextChanged(const QString &text);
    void displayErrLog();
    void testRegex();
    void editInEditor();
    void checkValidity();
    void setFocus();
    void lineEditContextMenu(const QPoint &pos);
    void alignCompleter();
    void refreshFoundPalette();

private:
    void setLineText(const QString &text, bool blockSignals);
    // The value as the node would take it: empty while a hint stands in the line.
    QString valueText() const;
    void splitText(const QString &text, int &atom, QString &first, int &op, int &atom2, QString &second) const;
    // Whether the engine takes the value, shown or not; its words into errors.
    bool valueValid(QStringList *errors) const;
    void installCompleter();

    cml_node *node;
    int queryKind;
    int requirement;
    QString prefix;
    QLineEdit *lineEdit;
    QPointer<QListWidget> listWidget;
    QToolButton *validityButton;
    QToolButton *regexButton;
    QStringList errorLog;
    C3HCandidate candidate;
    const C3HCandidate *currentCandidatePtr = nullptr;
    bool hintShown = false;
    bool emptyHint = false;
    bool checkValidityOn = true;
    QPalette invalidPalette;
    QPalette foundPalette;
    QPalette hintPalette;
    QTimer *alignTimer;
    QTimer *alignTimer2;
};
