#pragma once

#include <QString>
#include <QUrl>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// Shows a document or address to the user: local files in the help browser, others in
// the desktop's browser, or all in the browser program chosen in the preferences.
bool openDocument(const QUrl &url, QWidget *parent = nullptr, bool reportErrors = true);

// What the window takes from the program that loaded it.
struct BrowserHost
{
    void (*initResources)();
    QString (*applicationDir)();
    void (*about)();
    // An address that is no page of the manual, for the desktop's (or the chosen) browser:
    // the engine looks up no host name in this program.
    bool (*openOutside)(const QUrl &url, QWidget *parent);
    // The kit's owned loops (gui/kit/ownedloop.h) for the window's questions and menus.
    int (*execDialog)(QDialog &dialog);
    QAction *(*execMenu)(QMenu &menu, const QPoint &pos);
    void (*aboutQt)(QWidget *parent);
};

// The kit's resources, directory and about box, for the help browser.
const BrowserHost *kitBrowserHost();

// The help browser's library opens its window here; the program looks it up by name.
extern "C" Q_DECL_EXPORT void velkor_open_help_browser(const BrowserHost *host, QWidget *parent, const QUrl &url);
