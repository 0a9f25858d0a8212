/*
 * Saves a chosen subset of a container's filters as one XML set, either to a file or as text under
 * a name. The constructor lists the container's children as ticked rows that carry their object
 * pointers; ok() turns the rows still ticked back into matchers, gathers their elements under one
 * MultiFilterMatcher element and passes the document to TIMatcherBase. A step that fails or is
 * abandoned returns with the dialog still open, so the choice of rows is kept for another try.
 */
#include "gui/lists/storemultiplefilters.h"

#include <QInputDialog>
#include <QMessageBox>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/lists/matcherroots.h"

StoreMultipleFilters::StoreMultipleFilters(QWidget *parent, TIMatcherRootBase *container)
    : QDialog(parent), container(container)
{
    setupUi(this);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    connect(pbOK, &QPushButton::clicked, this, &StoreMultipleFilters::ok);
    connect(pbCancel, &QPushButton::clicked, this, &StoreMultipleFilters::cancel);
    for (int i = 0; i < container->childCount(); ++i) {
        TreeItemBase *child = container->child(i);
        auto *row = new QTreeWidgetItem(treeWidget);
        row->setText(0, child->data(0, Qt::DisplayRole).toString());
        row->setCheckState(0, Qt::Checked);
        // Stored as a QObject pointer so that ok() can recover the type with qobject_cast; a child
        // that is not a TIMatcherBase is listed but left out of the set.
        row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(child)));
    }
    treeWidget->header()->hide();
    treeWidget->setRootIsDecorated(false);
}

void StoreMultipleFilters::ok()
{
    const QString title = QStringLiteral("Velkor GUI");
    QList<TIMatcherBase *> chosen;
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = treeWidget->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            if (auto *item = qobject_cast<TIMatcherBase *>(row->data(0, Qt::UserRole).value<QObject *>()))
                chosen << item;
    }
    // The container is a QPointer and reads null if it was destroyed while the dialog was open;
    // rowType() below needs it alive.
    if (chosen.isEmpty() || !container) {
        OwnedMsgBox::critical(this, title, tr("Nothing to be stored."));
        return;
    }
    const QString rowType = container->rowType();
    QDomDocument doc(QStringLiteral("FilterMatcherSet"));
    QDomElement set = doc.createElement(QStringLiteral("MultiFilterMatcher"));
    set.setAttribute(QStringLiteral("type"), rowType);
    doc.appendChild(set);
    for (TIMatcherBase *item : chosen)
        set.appendChild(item->toDomElement(doc));

    if (cbStoreToFile->isChecked()) {
        const QString path = TIMatcherBase::askFileName(this, tr("File name to store the markers/filters to"), true);
        if (path.isEmpty())
            return;
        const QString error = TIMatcherBase::writeDocument(path, doc);
        if (!error.isEmpty()) {
            OwnedMsgBox::critical(this, title, error);
            return;
        }
        TIMatcherBase::rememberFile(rowType, path);
        OwnedMsgBox::information(this, title, tr("Filters/Markers have been successfully written to the file %1.").arg(path));
        accept();
        return;
    }
    bool given = false;
    const QString name = OwnedInputDialog::getText(this, title, tr("Enter the name to store the markers/filters as:"),
                                                   QLineEdit::Normal, QString(), &given)
                             .trimmed();
    if (!given)
        return;
    if (name.isEmpty()) {
        OwnedMsgBox::critical(this, title, tr("Failed to store the markers/filters to the registry: no name given."));
        return;
    }
    // A QDomElement is a handle on shared data, so an attribute set after appendChild() still
    // lands in doc. Only the named form carries a name; a set written to a file has just its type.
    set.setAttribute(QStringLiteral("name"), name);
    TIMatcherBase::storeText(rowType, doc.toString(1));
    accept();
}

void StoreMultipleFilters::cancel()
{
    reject();
}
