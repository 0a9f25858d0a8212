/*
 * Small helpers for dialogs: window flags, text, file names, message boxes and lists. The two
 * file-name questions share one path: rememberedPath picks the start, the dialog runs, and
 * storeRememberedPath keeps the answer under the caption. Message box widths are handled by an
 * event filter on the application, so the code that opens a box needs no call of its own.
 */
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintooltip.h"
#include "gui/kit/plaintext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTextDocument>
#include <QTreeWidget>

#include <cmath>

// Changes the caller's flags in place and returns the same value, so it can be used inside an
// expression.
Qt::WindowFlags withoutHelpButton(Qt::WindowFlags &flags)
{
    flags &= ~Qt::WindowContextHelpButtonHint;
    return flags;
}

// Callers put appliance text into rich-text widgets.
QString htmlEscape(QString &text)
{
    text = richEscaped(text);
    return text;
}

QStringList htmlEscape(QStringList &list)
{
    for (QString &text : list)
        htmlEscape(text);
    return list;
}

QString formatByteSize(qint64 bytes)
{
    long double x = bytes;
    int unit = 0;
    // The threshold is 1000 while the divisor is 1024: 1000..1023 show as 0.9 of the next unit.
    while (x >= 1000) {
        x /= 1024;
        // The largest qint64 is just below 2^63, which six divisions bring to about 8, so the unit
        // never passes the letter E.
        ++unit;
    }
    const QChar letter = QStringLiteral("BKMGTPE").at(unit);
    const long double whole = std::trunc(x);
    // The first decimal is cut, not rounded, and left out when it is 0: 2040 bytes give 1.9K, 2100
    // give 2K, and 1000 give 0.9K.
    if (x - whole >= 0.1L)
        return QString::number(double(std::trunc(x * 10) / 10), 'f', 1) + letter;
    return QString::number(qint64(whole)) + letter;
}

void dumpWindowFlags(Qt::WindowFlags flags)
{
    QString text;
    // The low byte holds the window type as one value, not as separate bits: Dialog, 0x03,
    // contains the bit of Window, 0x01. It is therefore compared whole, while the hints below are
    // tested bit by bit. 0x1003 gives "Qt::Dialog | Qt::WindowTitleHint".
    switch (int(flags) & 0xff) {
    case 0x01: text = "Qt::Window"; break;
    case 0x03: text = "Qt::Dialog"; break;
    case 0x05: text = "Qt::Sheet"; break;
    case 0x07: text = "Qt::Drawer"; break;
    case 0x09: text = "Qt::Popup"; break;
    case 0x0b: text = "Qt::Tool"; break;
    case 0x0d: text = "Qt::ToolTip"; break;
    case 0x0f: text = "Qt::SplashScreen"; break;
    default: break;
    }
    static const struct { int bit; const char *name; } hints[] = {
        {0x100, "Qt::MSWindowsFixedSizeDialogHint"}, {0x400, "Qt::X11BypassWindowManagerHint"},
        {0x800, "Qt::FramelessWindowHint"},          {0x1000, "Qt::WindowTitleHint"},
        {0x2000, "Qt::WindowSystemMenuHint"},        {0x4000, "Qt::WindowMinimizeButtonHint"},
        {0x8000, "Qt::WindowMaximizeButtonHint"},    {0x10000, "Qt::WindowContextHelpButtonHint"},
        {0x20000, "Qt::WindowShadeButtonHint"},      {0x40000, "Qt::WindowStaysOnTopHint"},
        {0x2000000, "Qt::CustomizeWindowHint"},
    };
    for (const auto &hint : hints)
        if (int(flags) & hint.bit)
            text += QString(" | ") + hint.name;
    qDebug() << text;
}

void showCritical(QWidget *parent, const QString &text)
{
    OwnedMsgBox::critical(parent, QStringLiteral("Velkor GUI"), text);
}

// "Save list" becomes "DirsFiles/Save_list". The copy is needed because replace works in place;
// captions that differ only in space and underscore share an entry.
static QString rememberedKey(const QString &key)
{
    return "DirsFiles/" + QString(key).replace(' ', '_');
}

QString rememberedPath(const QString &key, const QString &defaultPath)
{
    // A leading question mark asks for the remembered path; a default without it is returned as it
    // stands, whatever is stored.
    if (!defaultPath.startsWith('?'))
        return defaultPath;
    QString result = defaultPath.mid(1);
    QSettings settings("zev", "gui");
    // A stored path is returned literally; the placeholders below are replaced only in the
    // default.
    if (settings.contains(rememberedKey(key)))
        return settings.value(rememberedKey(key)).toString();
    result.replace("$program", QCoreApplication::applicationDirPath());
    result.replace("$home", QDir::homePath());
    return result;
}

void storeRememberedPath(const QString &key, const QString &chosenPath)
{
    // Leaving here keeps the earlier path after a cancelled dialog.
    if (chosenPath.isEmpty()) // cancelled
        return;
    QSettings settings("zev", "gui");
    settings.setValue(rememberedKey(key), chosenPath);
}

// The caption is both the title and the settings key: dialogs with equal captions share a path,
// and a changed caption starts again from the default.
QString getOpenFileNameRemembered(QWidget *parent, const QString &caption, const QString &defaultPath,
                                  const QString &filter, QString *selectedFilter, QFileDialog::Options options)
{
    const QString chosen = OwnedFileDialog::getOpenFileName(parent, caption, rememberedPath(caption, defaultPath),
                                                            filter, selectedFilter, options);
    storeRememberedPath(caption, chosen);
    return chosen;
}

namespace {

// Settles the final name in accept(), before the question about replacing a file, and hands it
// over in chosen.
class SaveFileDialog : public QFileDialog
{
public:
    SaveFileDialog(QWidget *parent, const QString &caption, const QString &start, const QString &filter,
                   const QString &suffix)
        : QFileDialog(parent, caption, start, filter), suffix(suffix)
    {
        setAcceptMode(AcceptSave);
        setFileMode(AnyFile);
        // accept() finds the name field and the list as child widgets by their object names, and
        // only Qt's own dialog has them.
        setOption(DontUseNativeDialog);
    }

    // Stays empty unless accept() has settled a name; askSaveFileName reads this and not
    // selectedFiles(), which would lack the added suffix.
    QString chosen;

protected:
    void accept() override
    {
        // The name as Qt's dialog takes it (the file chosen in its list, else the one typed),
        // but for a typed name with double quotes, which it would read as a list of names: such
        // a name is the file's own, in the folder shown.
        const auto *line = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView"));
        const QString typed = line ? line->text() : QString();
        const bool chosenInList = list && list->selectionModel() && list->selectionModel()->hasSelection();
        QString name = !chosenInList && typed.contains(QLatin1Char('"')) && !typed.contains(QLatin1Char('/'))
                           ? directory().absoluteFilePath(typed)
                           : selectedFiles().value(0);
        // No name, or a folder to go into: the dialog's own way.
        if (typed.isEmpty() || name.isEmpty() || QFileInfo(name).isDir()) {
            QFileDialog::accept();
            return;
        }
        // With ".cml", "plan" becomes "plan.cml", and "plan.CML" becomes "plan.CML.cml".
        if (!suffix.isEmpty() && !name.endsWith(suffix))
            name += suffix;
        const QFileInfo file(name);
        // Checked a second time because the suffix may have turned the name into that of an
        // existing folder; the dialog then enters it and stays open.
        if (file.isDir()) {
            setDirectory(name);
            return;
        }
        // Any answer but Yes returns with the dialog still open, so another name can be given.
        if (file.exists() && !testOption(DontConfirmOverwrite)
            && OwnedMsgBox::warning(this, windowTitle(),
                                    QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(file.fileName()),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        chosen = name;
        // QFileDialog::accept() would examine the name field again, without the suffix, and could
        // ask its own question about replacing.
        QDialog::accept();
    }

private:
    QString suffix;
};

} // namespace

QString askSaveFileName(QWidget *parent, const QString &caption, const QString &start, const QString &filter,
                        const QString &suffix)
{
    // Owned here, not by the stack: a parent that goes while it is shown takes it along.
    QPointer<SaveFileDialog> dialog = new SaveFileDialog(parent, caption, start, filter, suffix);
    // The pointer is tested after the loop has ended, since it turns null if the dialog was
    // destroyed meanwhile.
    const bool accepted = execOwned(*dialog) == QDialog::Accepted && dialog;
    // The name is copied out before the dialog is deleted; deleting a null pointer below does
    // nothing.
    const QString chosen = accepted ? dialog->chosen : QString();
    delete dialog.data();
    return chosen;
}

QString getSaveFileNameRemembered(QWidget *parent, const QString &caption, const QString &defaultPath,
                                  const QString &filter, const QString &suffix)
{
    const QString chosen = askSaveFileName(parent, caption, rememberedPath(caption, defaultPath), filter, suffix);
    storeRememberedPath(caption, chosen);
    return chosen;
}

namespace {

// A box sized for its text alone leaves the window manager no room for the title: one
// spacer row as wide as the title makes the box's own sizing keep it.
class MessageBoxTitleFit : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Installed on the application, the filter sees the events of all kinds of objects. It
        // returns false on every path, so the event still reaches its receiver.
        if (event->type() != QEvent::Show)
            return false;
        auto *box = qobject_cast<QMessageBox *>(object);
        auto *grid = box ? qobject_cast<QGridLayout *>(box->layout()) : nullptr;
        if (!grid || box->property("velkorTitleFitted").toBool())
            return false;
        // The mark stays on the box, so showing it again does not add a second spacer row.
        box->setProperty("velkorTitleFitted", true);
        // rowCount() is the first row after the existing ones; the spacer has no height and spans
        // all columns, so only the width is affected.
        grid->addItem(new QSpacerItem(messageBoxTitleWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
        return false;
    }
};

} // namespace

int messageBoxTitleWidth(const QWidget *box)
{
    // The title bar's icon and buttons take about this much beside the text.
    const int width = box->fontMetrics().horizontalAdvance(box->windowTitle()) + 160;
    const QScreen *screen = box->screen();
    // A title 1200 pixels wide asks for 1360; where 1280 are available it gets 1240.
    return screen ? qMin(width, screen->availableGeometry().width() - 40) : width;
}

void fitMessageBoxesToTitles()
{
    static QPointer<MessageBoxTitleFit> filter;
    // Without an application object nothing is installed, so the call has to come after its
    // creation. The filter belongs to the application, and the QPointer becomes null when it goes.
    if (filter || !qApp)
        return;
    filter = new MessageBoxTitleFit(qApp);
    qApp->installEventFilter(filter);
}

// Text that Qt would take for HTML is converted so that its tags show as characters, with spaces
// and line breaks kept; other text passes unchanged.
QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

void showNotRead(QTreeWidget *tree, const QString &text)
{
    {
        const QSignalBlocker quiet(tree);
        // Deletes the items, so pointers to them held elsewhere become invalid.
        tree->clear();
    }
    auto *line = new QTreeWidgetItem(tree, {QCoreApplication::translate("showNotRead", "Not read: %1").arg(text)});
    line->setFlags(Qt::NoItemFlags);
    // Works only once the item is in a tree, which its constructor has seen to.
    line->setFirstColumnSpanned(true);
    // Nothing here enables the tree again; code that fills it later has to.
    tree->setEnabled(false);
}
