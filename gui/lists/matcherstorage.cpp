// The stored text form of filters and markers: settings, files, drag data and the menus.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/smallwidgets.h"
#include "gui/lists/matcherroots.h"
#include "runtime/qt/codec.h"

namespace {

const QString title = QStringLiteral("Velkor GUI");

// Opens the settings of one row type, so each kind of list has its own entries and its own
// numbering. The object is kept in short scopes where dialogs or new nodes follow, because other
// methods open the same group themselves.
struct Group
{
    explicit Group(const QString &rowType) : settings(QStringLiteral("zev"), QStringLiteral("gui"))
    {
        settings.beginGroup(QStringLiteral("filtermarkers"));
        settings.beginGroup(rowType);
    }
    QSettings settings;
};


}  // namespace

// Kept in a std::function so that the question for a file name can be replaced. The flag chooses
// between saving and opening. An empty answer makes both callers give up without a message.
std::function<QString(QWidget *, const QString &, bool)> TIMatcherBase::askFileName =
    [](QWidget *parent, const QString &caption, bool save) {
        return save ? askSaveFileName(parent, caption, QString()) : OwnedFileDialog::getOpenFileName(parent, caption);
    };

// The declaration is put in front by hand because parseBytes() recognises UTF-8 files by it.
// Without it the bytes would be read back in the 8-bit codec.
QByteArray TIMatcherBase::documentBytes(const QDomDocument &doc)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + doc.toString(1).toUtf8();
}

// Returns false when the text is not well-formed XML. It does not check that the document holds a
// filter or marker; doDeserialize() does that.
bool TIMatcherBase::parseBytes(const QByteArray &bytes, QDomDocument *doc)
{
    // Files without a declaration were written in the 8-bit codec.
    if (bytes.trimmed().startsWith("<?xml"))
        return bool(doc->setContent(bytes));
    return bool(doc->setContent(fromEightBit(bytes)));
}

// Returns an empty string on success and otherwise the message to show, so the caller decides how
// to report it.
QString TIMatcherBase::writeDocument(const QString &path, const QDomDocument &doc)
{
    LocalSave file(path, LocalSave::UserFile);
    if (!file.open())
        return file.notRegular() ? nonRegularFileText(path)
                                 : tr("Failed to open the given file (%1) for writing.").arg(path) + QLatin1Char(' ')
                                       + file.reason();
    // After a failed write the commit is not attempted. Both failures give the same message with
    // the reason of the file object.
    if (!file.write(documentBytes(doc)) || !file.commit())
        return tr("Failed to write the given file (%1): %2").arg(path, file.reason());
    return QString();
}

// Stores the text under the next free number and returns that key: with nextName at 4 the text
// goes under "4" and nextName becomes 5. The counter never goes back here, so a deleted entry's
// key, which may still be in the auto-load list, does not come to mean a different entry.
QString TIMatcherBase::storeText(const QString &rowType, const QString &text)
{
    Group g(rowType);
    const int n = g.settings.value(QStringLiteral("nextName"), 0).toInt();
    g.settings.setValue(QString::number(n), text);
    g.settings.setValue(QStringLiteral("nextName"), n + 1);
    return QString::number(n);
}

void TIMatcherBase::rememberFile(const QString &rowType, const QString &path)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.beginGroup(QStringLiteral("filtermarkers"));
    QStringList recent = settings.value(recentFilesKey(rowType)).toStringList();
    // Removing the path first keeps it from appearing twice: with a, b, c in the list, using b
    // gives b, a, c.
    recent.removeOne(path);
    recent.prepend(path);
    settings.setValue(recentFilesKey(rowType), recent);
}

void TIMatcherBase::doSerialize()
{
    QDomDocument doc(QStringLiteral("FilterMatcher"));
    QDomElement element = toDomElement(doc);
    doc.appendChild(element);
    // One slot serves both save actions and tells them apart by the sender. Any other way of
    // calling it leads to the file branch.
    if (sender() == saveToRegistryAct) {
        bool ok = false;
        auto *root = qobject_cast<TIMatcherRootBase *>(this);
        const QString text = OwnedInputDialog::getText(dialogParent(), tr("Marker/Filter Name"),
                                                       tr("Enter the name for the filter/marker:"), QLineEdit::Normal,
                                                       root ? root->name : QString(), &ok);
        if (!ok)
            return;
        // QDomElement refers to the node inside the document, so this changes the text stored
        // below although the element was appended earlier. The node in the tree keeps its own
        // name.
        element.setAttribute(QStringLiteral("name"), text);
        storeText(rowType(), doc.toString(1));
        return;
    }
    const QString path = askFileName(dialogParent(), tr("Choose the filename to store the filter/marker to"), true);
    if (path.isEmpty())
        return;
    const QString error = writeDocument(path, doc);
    if (!error.isEmpty()) {
        OwnedMsgBox::critical(dialogParent(), title, error);
        return;
    }
    // Only a file that was written completely gets into the recent list.
    rememberFile(rowType(), path);
    OwnedMsgBox::information(dialogParent(), title, tr("Filter/Marker has been successfully written to the file %1.").arg(path));
}

// Loads from the named file, or, when the name is null, from the settings entry whose key is in
// the data of the triggering action. In both cases the result is checked before it is inserted at
// the end of this node.
void TIMatcherBase::doDeserialize(const QString &fileName)
{
    QDomDocument doc;
    if (!fileName.isNull()) {
        QFile file;
        QString why;
        if (!openRegularFile(file, fileName, QIODevice::ReadOnly, &why)) {
            OwnedMsgBox::critical(dialogParent(), title, why);
            return;
        }
        if (!parseBytes(file.readAll(), &doc)) {
            OwnedMsgBox::critical(dialogParent(), title,
                                  tr("Failed to parse the file. The file does not contain valid filter/marker."));
            return;
        }
        // A different row type is no error: the user may load the file anyway, and Yes is the
        // default.
        if (doc.documentElement().attribute(QStringLiteral("type")) != rowType()) {
            const auto answer = OwnedMsgBox::critical(
                dialogParent(), title,
                tr("Filter/Markser descriptor stored in file %1 does not contain a proper filter for thistype of view. "
                   "Do you really want it to be loaded?")
                    .arg(fileName),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
        }
    } else if (auto *action = qobject_cast<QAction *>(sender())) {
        Group g(rowType());
        doc.setContent(g.settings.value(action->data().toString()).toString());
    }
    // Also catches a document that stayed empty, for instance when the settings entry is gone or
    // no action triggered the call; its tag name is empty.
    const QString tag = doc.documentElement().tagName();
    if (tag != QLatin1String("filter") && tag != QLatin1String("marker") && tag != QLatin1String("MultiFilterMatcher")) {
        OwnedMsgBox::critical(dialogParent(), title, tr("The file does not contain filter/marker."));
        return;
    }
    TIMatcherBase *loaded = fromDomElement(doc.documentElement(), this);
    // The node is not in the tree yet, so it has to be deleted here. A null result shows no
    // message and inserts nothing below, but the file is still remembered.
    if (loaded && !loaded->isValid()) {
        delete loaded;
        OwnedMsgBox::critical(dialogParent(), title, tr("The filter/marker definition is corrupted."));
        return;
    }
    if (!fileName.isNull())
        rememberFile(rowType(), fileName);
    if (loaded)
        insertChild(loaded, -1, true);
}

void TIMatcherBase::doDeserialize()
{
    doDeserialize(QString());
}

// Serves both "From File...", which carries no data and therefore asks for a path, and the recent
// files, which carry theirs.
void TIMatcherBase::doDeserializeFromFile()
{
    auto *action = qobject_cast<QAction *>(sender());
    QString path = action ? action->data().toString().trimmed() : QString();
    if (path.isEmpty())
        path = askFileName(dialogParent(), tr("Choose the file that contains the filter/marker"), false);
    if (path.isEmpty())
        return;
    doDeserialize(path);
}

void TIMatcherBase::doDelete()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString key = action->data().toString();
    QDomDocument doc;
    {
        // The group is closed before the question is shown, so no settings object stays open while
        // the dialog waits. It is opened again for the removal.
        Group g(rowType());
        doc.setContent(g.settings.value(key).toString());
    }
    const QString name = doc.documentElement().attribute(QStringLiteral("name"));
    if (OwnedMsgBox::question(dialogParent(), title, tr("Do you really want to delete filter/marker '%1'?").arg(name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    Group g(rowType());
    g.settings.remove(key);
}

// Removes the key if it is in the list and puts it in front otherwise. With 3, 1 stored, toggling
// 1 leaves 3, and toggling it again gives 1, 3.
void TIMatcherBase::doToggleAutoMarker()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString key = action->data().toString();
    Group g(rowType());
    QStringList list = g.settings.value(QStringLiteral("autoLoadAsMarker")).toStringList();
    if (!list.removeOne(key))
        list.prepend(key);
    g.settings.setValue(QStringLiteral("autoLoadAsMarker"), list);
}

// Builds one action per stored filter, marker or set, with the settings key as its data. The
// actions have no parent, so the caller has to give them one. anyKey also becomes true for the
// auto-load list and for unreadable entries, so it can be true while the result is empty.
QList<QAction *> TIMatcherBase::storedEntries(bool withIcons, bool *anyKey)
{
    Group g(rowType());
    QList<QAction *> entries;
    *anyKey = false;
    for (const QString &key : g.settings.allKeys()) {
        if (key == QLatin1String("nextName"))
            continue;
        *anyKey = true;
        if (key == QLatin1String("autoLoadAsMarker"))
            continue;
        QDomDocument doc;
        doc.setContent(g.settings.value(key).toString());
        const QDomElement e = doc.documentElement();
        // A set with a single member is presented like a plain filter or marker. Two filters in a
        // set show as "filters", one shows as "filter". The kind comes from the first member, the
        // displayed name from the outer element.
        bool set = e.tagName() == QLatin1String("MultiFilterMatcher");
        QDomElement f = e;
        if (set) {
            f = e.firstChildElement();
            if (f.nextSiblingElement().isNull())
                set = false;
        }
        QString kind;
        QString picture;
        if (f.tagName() == QLatin1String("filter")) {
            kind = set ? QStringLiteral("filters") : QStringLiteral("filter");
            picture = QStringLiteral(":/res/filter.svg");
        } else if (f.tagName() == QLatin1String("marker")) {
            kind = set ? QStringLiteral("markers") : QStringLiteral("marker");
            picture = QStringLiteral(":/res/artsfftscope.svg");
        } else {
            // Entries that are neither filters nor markers, including texts that do not parse, are
            // left out without a message.
            continue;
        }
        // Qt takes an '&' in menu text as a shortcut mark, so names go through withoutMnemonics().
        // The text may differ from the stored name, which is why the slots work with the key.
        auto *a = new QAction(withoutMnemonics(QStringLiteral("%1 (%2)").arg(e.attribute(QStringLiteral("name")), kind)), nullptr);
        a->setData(key);
        if (withIcons)
            a->setIcon(set ? QIcon(OverlayIcon(picture, QStringLiteral(":/res/star_overlay.svg"), 16))
                           : QIcon(picture));
        entries << a;
    }
    return entries;
}

QMenu *TIMatcherBase::createLoadMenu()
{
    auto *menu = new QMenu(tr("Load filter/marker"));
    menu->setIcon(QIcon(QStringLiteral(":/res/open.svg")));
    bool anyKey = false;
    for (QAction *a : storedEntries(true, &anyKey)) {
        // Ties the action to the menu, which then frees it.
        a->setParent(menu);
        menu->addAction(a);
        connect(a, &QAction::triggered, this, qOverload<>(&TIMatcherBase::doDeserialize));
    }
    if (anyKey)
        menu->addSeparator();
    connect(menu->addAction(tr("From File...")), &QAction::triggered, this, &TIMatcherBase::doDeserializeFromFile);
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.beginGroup(QStringLiteral("filtermarkers"));
    QMenu *recent = nullptr;
    for (const QString &path : settings.value(recentFilesKey(rowType())).toStringList()) {
        // A file that no longer exists is hidden but stays in the settings, so it shows up again
        // if it returns. The submenu is created with the first file found, so it is never empty.
        if (!QFile::exists(path))
            continue;
        if (!recent)
            recent = menu->addMenu(tr("Recent Files"));
        QAction *a = recent->addAction(withoutMnemonics(path));
        // The slot needs the real path, which the text prepared for the menu may not be.
        a->setData(path);
        connect(a, &QAction::triggered, this, &TIMatcherBase::doDeserializeFromFile);
    }
    return menu;
}

QMenu *TIMatcherBase::createDeleteMenu()
{
    auto *menu = new QMenu(tr("Delete saved filter/marker"));
    menu->setIcon(QIcon(QStringLiteral(":/res/remove.svg")));
    bool anyKey = false;
    for (QAction *a : storedEntries(true, &anyKey)) {
        a->setParent(menu);
        menu->addAction(a);
        connect(a, &QAction::triggered, this, &TIMatcherBase::doDelete);
    }
    // Without any stored key there is nothing to delete, so the whole submenu is greyed out.
    menu->setEnabled(anyKey);
    return menu;
}

QMenu *TIMatcherBase::createAutoLoadMenu()
{
    auto *menu = new QMenu(tr("Automatically loaded markers"));
    menu->setIcon(QIcon(QStringLiteral(":/res/autoload16.svg")));
    bool anyKey = false;
    const QList<QAction *> entries = storedEntries(false, &anyKey);
    QStringList automatic;
    {
        Group g(rowType());
        automatic = g.settings.value(QStringLiteral("autoLoadAsMarker")).toStringList();
    }
    for (QAction *a : entries) {
        a->setParent(menu);
        a->setCheckable(true);
        // The check mark is set before the action is connected and follows the stored list. A
        // click flips it, and doToggleAutoMarker() flips the stored entry in the same way.
        a->setChecked(automatic.contains(a->data().toString()));
        menu->addAction(a);
        connect(a, &QAction::triggered, this, &TIMatcherBase::doToggleAutoMarker);
    }
    menu->setEnabled(anyKey);
    return menu;
}

// Called from the constructor of a marker container, which clears the dirty flag afterwards. Newly
// chosen keys are put in front of the list, so the latest choice is inserted first.
void TIMatcherMarkerRoot::autoLoad()
{
    QStringList keys;
    QStringList texts;
    {
        // All texts are read before the first node is built, so the settings are closed while
        // nodes are created and inserted.
        Group g(rowType());
        keys = g.settings.value(QStringLiteral("autoLoadAsMarker")).toStringList();
        for (const QString &key : keys)
            texts << g.settings.value(key).toString();
    }
    for (const QString &text : texts) {
        QDomDocument doc;
        doc.setContent(text);
        TIMatcherBase *loaded = fromDomElement(doc.documentElement(), this);
        // An entry that gives no valid node is dropped without a message, so one bad entry does
        // not stop the others. Deleting a null pointer does nothing.
        if (loaded && loaded->isValid())
            insertChild(loaded, -1, true);
        else
            delete loaded;
    }
}
