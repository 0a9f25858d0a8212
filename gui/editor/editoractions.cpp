/*
 * Builds the editor window's actions and sorts them into the lists the window keeps for its
 * toolbar, context menu and menus. Most actions are either auto-target ones, which carry a slot
 * name or an insertion number, or plain ones, which are tied by name to a slot of the window
 * itself. One action object may stand in several lists, so enabling or disabling it shows in all
 * of them. The commit action's editable state is settled last, once the lists are filled.
 * Background verification is started on request through a builder stored in the window; the shared
 * instance itself holds no state.
 */
#include "gui/editor/editoractions.h"

#include "gui/editor/verifier.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/smallwidgets.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

// The name is the bare file name: "diff" becomes ":/res/diff.svg".
QIcon icon(const char *name)
{
    return QIcon(QStringLiteral(":/res/") + QLatin1String(name) + QStringLiteral(".svg"));
}

// Makes a new object on each call. A widget holds a given action only once, so one separator added
// twice to the same menu would show only at its last place.
QAction *separator(GCMLWidget *window)
{
    auto *action = new QAction(window);
    action->setSeparator(true);
    return action;
}

// Sets up an action and hands back the same pointer in its own type, so creation and setup fit in
// one expression. The text is read as Latin-1, and an "&" in it marks the mnemonic.
template <class A>
A *tool(A *action, const char *text, const char *iconName, const QList<QKeySequence> &keys = {})
{
    action->setText(QLatin1String(text));
    if (iconName)
        action->setIcon(icon(iconName));
    // The first key of the list is the primary shortcut, the one a menu shows; the others work
    // beside it.
    if (!keys.isEmpty())
        action->setShortcuts(keys);
    return action;
}

// An action whose slot a later part of the editor provides: it stays disabled until the
// window has that slot, and is then connected to it.
QAction *plain(GCMLWidget *window, const char *text, const char *iconName, const char *slot,
               const QList<QKeySequence> &keys = {})
{
    auto *action = tool(new QAction(window), text, iconName, keys);
    // The meta object knows methods by their full signature: "commit" is looked up as "commit()".
    // Only slots without arguments can be named this way.
    const QByteArray signature = QByteArray(slot) + "()";
    // The lookup covers inherited slots too, which is how "close" is found. The "1" is the prefix
    // the SLOT macro would add, so the string connected here is "1commit()". Testing first avoids
    // a failed connect at run time.
    if (window->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QObject::connect(action, SIGNAL(triggered()), window, QByteArray("1" + signature).constData());
    else
        action->setEnabled(false);
    return action;
}

}  // namespace

EditorActions *EditorActions::standard()
{
    // Created at the first call and kept until the program ends; callers share it and must not
    // delete it.
    static EditorActions parts;
    return &parts;
}

// Joins each kind with the place in one number. Places are 1, 2 and 4 and kinds start at 16, so
// the bits never overlap: place 2 gives 18, 34, 66, 130, 258, 2050, 514, 1026. The list order is
// the menu order, which is why 2048 comes before 512.
QList<int> EditorActions::insertionNumbers(int place)
{
    QList<int> numbers;
    for (int kind : {16, 32, 64, 128, 256, 2048, 512, 1024})
        numbers << (kind | place);
    return numbers;
}

// Relies on the window already knowing its connection, which decides whether the toolbar gets the
// commit action.
void EditorActions::createActions(GCMLWidget *w, const QString &revision)
{
    QAction *commit = plain(w, "Commit the configuration to Velkor", "commit_cfg", "commit", {QKeySequence("Ctrl+s")});
    QAction *saveAs = plain(w, "Save the configuration as a local file", "filesave", "saveAs");
    QAction *diffs = plain(w, "Show differences", "diff", "showDiffs");
    diffs->setToolTip(revision.isEmpty()
                          ? QStringLiteral("Shows the differences between the downloaded configuration and the locally "
                                           "changed one.")
                          : QStringLiteral("Shows the differences between the configuration version ") + revision
                                + QStringLiteral(" and the locally changed one."));
    QAction *exit = plain(w, "&Exit", "quit", "close");
    QAction *range = tool(new AutoTargetActionCheckable(QStringLiteral("range"), w), "Toggle range", "range",
                          {QKeySequence("Ctrl+r")});
    QAction *negate = tool(new AutoTargetActionCheckable(QStringLiteral("negate"), w),
                           "Exclude selected element from the set (Ctrl+N)", "not", {QKeySequence("Ctrl+n")});
    QAction *userValue = tool(new AutoTargetActionCheckable(QStringLiteral("userValue"), w),
                              "Toggle combobox/explicit value", "userval");
    QAction *moveDown = tool(new AutoTargetAction(QStringLiteral("moveDown"), w), "Move &Down", "down",
                             {QKeySequence("ctrl+down")});
    QAction *moveUp = tool(new AutoTargetAction(QStringLiteral("moveUp"), w), "Move &Up", "up", {QKeySequence("ctrl+up")});
    QAction *remove = tool(new AutoTargetAction(QStringLiteral("remove"), w), "&Remove", "remove",
                           {QKeySequence("ctrl+d")});
    QAction *undelete = tool(new AutoTargetAction(QStringLiteral("undelete"), w), "Undo Removal", "undelete16");
    QAction *hide = tool(new AutoTargetActionCheckable(QStringLiteral("hide"), w), "&Hide/Unhide", "hide",
                         {QKeySequence("ctrl+h")});
    for (QAction *a : {range, negate, moveDown, moveUp, remove, undelete, hide})
        a->setEnabled(false);
    // Number 0 has neither a kind nor a place bit, so it matches none of the insertion numbers.
    // Its menu is attached here and filled further down, once the place and wizard actions exist.
    QAction *addNode = tool(new AutoTargetAction(0, w), "Add new node", "section");
    auto *addMenu = new QMenu(w);
    addNode->setMenu(addMenu);

    QList<QAction *> places;
    const char *placeTexts[] = {"Insert new node as &first child", "Insert new node as &last child",
                                "Add node &next to this node"};
    const char *placeIcons[] = {"insert_as_first", "insert_as_last", "append_as_next"};
    // Runs beside place to index the two arrays above, since the places 1, 2, 4 are bits and not
    // positions.
    int n = 0;
    for (int place : {1, 2, 4}) {
        auto *menu = new QMenu(w);
        for (int number : insertionNumbers(place)) {
            auto *numbered = new AutoTargetAction(number, w);
            // 18 is 16 | 2, the first kind as last child; 20 is 16 | 4, the same kind next to the
            // node. A change of the bits in insertionNumbers must be followed here, or the two
            // shortcuts vanish or move.
            if (number == 18)
                numbered->setShortcut(QKeySequence("Ins"));
            else if (number == 20)
                numbered->setShortcut(QKeySequence("Ctrl+I"));
            menu->addAction(numbered);
        }
        // Only carries the submenu; the numbered actions inside it are the ones to trigger.
        auto *action = tool(new QAction(w), placeTexts[n], placeIcons[n]);
        action->setMenu(menu);
        places << action;
        ++n;
    }
    auto *wizardMenu = new QMenu(w);
    QAction *overview = plain(w, "Overview of the wizards", "wizard", "gcmlWizardOverview");
    wizardMenu->addAction(overview);
    wizardMenu->addAction(separator(w));
    // No icon name is passed because a composed one, proxy with a direction overlay, is set right
    // after.
    QAction *external = plain(w, "TCP proxy to external network", nullptr, "tcpTranspProxyWizard");
    external->setIcon(OverlayIcon(QStringLiteral(":/res/proxy16.svg"), QStringLiteral(":/res/traffic_out.svg"), 16));
    QAction *internal = plain(w, "TCP proxy to internal network", nullptr, "tcpNotranspProxyWizard");
    internal->setIcon(OverlayIcon(QStringLiteral(":/res/proxy16.svg"), QStringLiteral(":/res/traffic_in.svg"), 16));
    wizardMenu->addAction(external);
    wizardMenu->addAction(internal);
    wizardMenu->addAction(plain(w, "OpenVPN Remote Access Server", "openvpnras", "vpnRasWizard"));
    wizardMenu->addAction(plain(w, "OpenVPN Network to Network", "openvpnn2n", "vpnP2PWizard"));
    wizardMenu->addAction(plain(w, "Generate CA and server certificates", "filerights", "genCertsWizard"));
    QAction *wizard = tool(new QAction(w), "Configuration wizard", "wizard");
    wizard->setMenu(wizardMenu);
    addMenu->addActions(places);
    addMenu->addAction(wizard);

    QAction *cut = tool(new AutoTargetAction(QStringLiteral("cut"), w), "Cut configuration item/section", "cut",
                        {QKeySequence("Shift+Del"), QKeySequence("Ctrl+x")});
    QAction *copy = tool(new AutoTargetAction(QStringLiteral("copy"), w), "Copy configuration item/section", "copy",
                         {QKeySequence("Ctrl+Ins"), QKeySequence("Ctrl+c")});
    QAction *paste = tool(new AutoTargetAction(QStringLiteral("paste"), w), "Paste configuration item/section", "paste",
                          {QKeySequence("Shift+Ins"), QKeySequence("Ctrl+v")});
    QAction *find = plain(w, "Find in configuration tree", "find", "search", {QKeySequence("Ctrl+F")});
    QAction *verify = plain(w, "Verify the configuration", "lights", "verify", {QKeySequence("F9")});
    QAction *preferences = plain(w, "Preferences", "preferences16", "preferences");
    // Connected to the message list by the first verification.
    QAction *next = tool(new QAction(w), "Next &Message", "lights_next", {QKeySequence("F8")});
    QAction *expand = tool(new AutoTargetAction(QStringLiteral("expandRecursively"), w),
                           "Expand current tree node recursively", nullptr, {QKeySequence("Ctrl++")});
    QAction *collapse = tool(new AutoTargetAction(QStringLiteral("collapseRecursively"), w),
                             "Collapse current tree node recursively", nullptr, {QKeySequence("Ctrl+-")});
    auto *expandedMenu = new QMenu(QStringLiteral("View expanded configuration"), w);
    expandedMenu->setIcon(icon("glasses"));
    // Two actions for one slot: this one reads well inside the "View expanded configuration"
    // submenu, while the next stands alone in the context menu and needs the full text.
    QAction *subtree = tool(new AutoTargetAction(QStringLiteral("showExpanded"), w), "Current subtree", nullptr);
    QAction *subtreePopup = tool(new AutoTargetAction(QStringLiteral("showExpanded"), w),
                                 "View expanded configuration: Current subtree", "glasses");
    QAction *bookmark = tool(new AutoTargetAction(QStringLiteral("addBookmark"), w), "&Bookmark this node", "bookmark");
    QAction *all = tool(new AutoTargetAction(QStringLiteral("showExpandedAll"), w), "Complete configuration", nullptr);
    expandedMenu->addAction(subtree);
    expandedMenu->addAction(all);
    QAction *bookmarks = tool(new AutoTargetActionCheckable(QStringLiteral("showHideBookmarks"), w),
                              "Show/Hide Bookmarks Window", "bookmark", {QKeySequence("Ctrl+B")});
    // Ctrl+R is the range toggle's: the relevants window takes Ctrl+Shift+R.
    QAction *relevants = tool(new AutoTargetActionCheckable(QStringLiteral("showHideRelevants"), w),
                              "Show/Hide Relevants Window", "relevants", {QKeySequence("Ctrl+Shift+R")});
    QAction *highlight = tool(new AutoTargetAction(QStringLiteral("highlightRelevants"), w),
                              "Highlight relevant nodes", "relevants");
    QAction *help = plain(w, "Velkor Help", "help", "help", {QKeySequence("F1")});
    QAction *about = plain(w, "About Velkor GUI", "velkorlogo16", "about");
    QAction *aboutQt = plain(w, "About Qt", "help", "aboutQt");

    w->commitAction = commit;
    w->nextMessageAction = next;
    // Enabled with the editable flag once the commit exists.
    if (w->metaObject()->indexOfMethod("commit()") >= 0)
        w->editableActions = {commit};

    auto sep = [w] { return separator(w); };
    // The toolbar list is built by appending, so old entries would stay in front; the other lists
    // are assigned whole.
    w->toolBarItems.clear();
    // Without a connection the toolbar has no commit button, though the file menu below lists the
    // action either way.
    if (w->connection())
        w->toolBarItems << commit;
    w->toolBarItems << saveAs << diffs << sep() << range << negate << sep() << userValue << sep() << moveDown << moveUp
                    << remove << hide << sep() << addNode << sep() << cut << copy << paste << sep() << find << sep()
                    << verify << next << sep() << bookmarks << relevants;
    w->contextMenuItems = {moveUp, moveDown, sep(), remove, hide, sep()};
    w->contextMenuItems << places[0] << places[1] << places[2] << wizard << sep() << cut << copy << paste << sep()
                        << find << sep() << expand << collapse << sep() << subtreePopup << sep() << bookmark
                        << highlight;
    w->fileMenuActions = {commit, saveAs, diffs, sep(), exit};
    w->editMenuActions = {range,  negate, sep(),   userValue, sep(), moveUp, moveDown, sep(), remove, undelete,
                          hide,   sep(),  cut,     copy,      paste, sep(),  find,     sep(), expand, collapse};
    w->viewMenuItems = {sep(), expandedMenu, sep(), preferences, sep(), bookmarks, relevants};
    // The same objects as in the "Add new node" menu and the context menu, submenus included.
    w->insertMenuActions = {places[0], places[1], places[2], wizard};
    w->verifyMenuActions = {verify, next};
    w->settingsMenuActions = {preferences};
    w->helpMenuActions = {help, sep(), aboutQt, about};
    // Comes after editableActions is filled, so that the present flag can reach the commit action.
    w->setEditable(GCMLWidget::isEditable());
}

// Adds nothing: the relevants and bookmarks docks are made by GCMLWidget::createRelevantsDocks.
void EditorActions::createDocks(GCMLWidget *)
{
}

// The builder is made at the first request and reused for later ones.
void EditorActions::refreshErrors(GCMLWidget *window)
{
    if (!window->errorMapBuilder)
        window->errorMapBuilder = new ErrorMapBuilder(window);
    window->errorMapBuilder->start();
}

void EditorActions::refreshRelevants(GCMLWidget *)
{
}
