/*
 * Turns the chosen column, operator and text into one condition and searches the list with it.
 * Both buttons go through find(bool), which hands a condition that differs from the previous one
 * to the marker root as drag data, then asks the list for a step of 1 or -1. The condition's XML
 * text is kept in lastCondition, so repeated presses walk the list without adding the same marker
 * again.
 */
#include "gui/lists/lvfindbox.h"

#include <QMimeData>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/columnmatcher.h"
#include "gui/lists/listview.h"
#include "gui/lists/matcherroots.h"

LVFindBox::LVFindBox(QWidget *parent, ListViewWidget *listView, RowDescriptor *rowDescriptor,
                     TIMatcherMarkerRoot *markerRoot)
    : QDialog(parent), rowDescriptor(rowDescriptor), markerRoot(markerRoot), listView(listView)
{
    setupUi(this);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    whatToFind->setFocus();
    for (int c = 0; c < rowDescriptor->columnCount(); ++c)
        columnCombo->addItem(rowDescriptor->columnName(c));
    columnCombo->setCurrentIndex(rowDescriptor->messageColumn());
    ColumnMatcher *matcher = rowDescriptor->createColumnMatcher(0, this);
    for (int i = 0; i < matcher->operatorCount(); ++i)
        opCombo->addItem(matcher->operatorName(i));
    opCombo->setCurrentIndex(matcher->defaultOperator());
    connect(btnFindNext, &QPushButton::clicked, this, qOverload<>(&LVFindBox::find));
    connect(btnFindPrev, &QPushButton::clicked, this, &LVFindBox::findPrev);
    connect(whatToFind, &QLineEdit::textChanged, this, &LVFindBox::changed);
    changed();
}

void LVFindBox::changed()
{
    // Trimming only decides whether the buttons work. find() passes the text on as typed, so
    // spaces around it are part of the condition.
    const bool any = !whatToFind->text().trimmed().isEmpty();
    btnFindNext->setEnabled(any);
    btnFindPrev->setEnabled(any);
}

void LVFindBox::focusText()
{
    whatToFind->setFocus(Qt::OtherFocusReason);
    whatToFind->selectAll();
}

void LVFindBox::find(bool next)
{
    TIMatcherAtom condition(rowDescriptor, columnCombo->currentIndex(), whatToFind->text());
    condition.setOperator(opCombo->currentIndex());
    QDomDocument doc(QStringLiteral("FilterMatcher"));
    doc.appendChild(condition.toDomElement(doc));
    const QString text = doc.toString(1);
    if (text != lastCondition) {
        // The drag data belongs to this block and is freed once the drop has returned.
        std::unique_ptr<QMimeData> data(condition.mimeData());
        markerRoot->dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex());
        lastCondition = text;
    }
    listView->findNext(next ? 1 : -1);
}
