/*
 * Shows documents and addresses to the user and links the program to the help browser's library,
 * which is loaded at run time on first use. openDocument picks the route: the program chosen in
 * the settings, the help browser for local files, or the desktop for other addresses. The library
 * gets a BrowserHost table of functions through which it calls back into this program. If no route
 * starts, the user is offered the preferences page where the browser is chosen.
 */
#include "gui/kit/browser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QLibrary>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStringList>

#include "gui/kit/aboutdialog.h"
#include "gui/kit/appdir.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/preferences.h"
#include "gui/kit/viewresources.h"
#include "gui/kit/webpane.h"

#if QT_CONFIG(opengl)
// Qt's own: the context that the others share with.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
#endif

// ---- openDocument ------------------------------------------------------------------

namespace {

// The web engine draws through contexts shared with Qt's global one, which must exist
// before the engine loads. Qt would make it at the application's start when asked to
// (Qt::AA_ShareOpenGLContexts), but that starts OpenGL in every process, most of the
// launcher's start-up, for the few that ever show a page: it is made here, as Qt makes it.
void makeGlobalShareContext()
{
#if QT_CONFIG(opengl)
    // A context that exists already is kept, which also makes repeated calls harmless.
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    // The clean-up runs while the application object is being destroyed. A post routine is a plain
    // function pointer and can capture nothing, so it fetches the context again, and it clears the
    // global pointer before deleting so that nobody can pick up a dead context.
    qAddPostRoutine([] {
        QOpenGLContext *made = qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
        delete made;
    });
#endif
}

// The help browser's library (beside the program, else where the build left it): the
// address of one of its entry points, null when it cannot be loaded.
QFunctionPointer browserLibrarySymbol(const char *name)
{
    // Must come before resolve, which loads the library and the web engine with it.
    makeGlobalShareContext();
    for (const QString &path : {applicationDir() + QStringLiteral("/" VELKOR_BROWSER_LIBRARY_NAME),
                                QStringLiteral(VELKOR_BROWSER_LIBRARY_BUILT)}) {
        // Destroying a QLibrary object does not unload the library, so the returned address stays
        // valid after this loop.
        QLibrary library(path);
        if (QFunctionPointer fn = library.resolve(name))
            return fn;
    }
    return nullptr;
}

bool openHelpBrowser(QWidget *parent, const QUrl &url)
{
    using OpenFn = void (*)(const BrowserHost *, QWidget *, const QUrl &);
    // Looked up once per process. A failure is remembered too, so a library that appears later is
    // found only after a restart.
    static const auto open = reinterpret_cast<OpenFn>(browserLibrarySymbol("velkor_open_help_browser"));
    if (!open)
        return false;
    open(kitBrowserHost(), parent, url);
    return true;
}

bool isOpenableScheme(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("file")};
    return schemes.contains(url.scheme().toLower());
}

} // namespace

// Returns null when the library or its entry point cannot be found, so callers need to be ready to
// do without the pane.
WebPane *createWebPane(QWidget *parent)
{
    using CreateFn = WebPane *(*)(QWidget *);
    static const auto create = reinterpret_cast<CreateFn>(browserLibrarySymbol("velkor_create_web_pane"));
    return create ? create(parent) : nullptr;
}

const BrowserHost *kitBrowserHost()
{
    // The entries are matched by position, so their order must follow the fields of BrowserHost.
    // The table is static because the library keeps the pointer after the call that passes it. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    static const BrowserHost host{initViewResources, applicationDir,
                                  [] {
                                      AboutDialog dialog;
                                      execOwned(dialog);
                                  },
                                  [](const QUrl &url, QWidget *parent) { return openDocument(url, parent); },
                                  [](QDialog &dialog) { return execOwned(dialog); },
                                  [](QMenu &menu, const QPoint &pos) { return execOwned(menu, pos); },
                                  [](QWidget *parent) { OwnedMsgBox::aboutQt(parent); }};
    return &host;
}

// Returns whether something was started, not whether the page was displayed. reportErrors governs
// the message about a failed start; a missing local file is reported in either case.
bool openDocument(const QUrl &url, QWidget *parent, bool reportErrors)
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.beginGroup(QStringLiteral("fileBrowser"));
    const bool isFile = url.scheme() == QLatin1String("file");
    if (isFile && !QFileInfo::exists(url.toLocalFile())) {
        OwnedMsgBox::critical(parent, QObject::tr("Velkor GUI"),
                              QObject::tr("The file to be displayed ('%1') does not exist.").arg(url.toLocalFile()),
                              QMessageBox::Ok);
        return false;
    }

    bool started = false;
    // Filled only for a browser program chosen by the user, so the message box below shows details
    // only in that case.
    QString command;
    // Any other scheme could name a handler that runs something; such addresses are refused.
    if (!isOpenableScheme(url)) {
        started = false;
    } else if (settings.value(QStringLiteral("customBrowser"), 0).toInt() != 0) {
        const QString program = settings.value(QStringLiteral("programName")).toString();
        // The argument text is split before the address is put in, so an address containing spaces
        // remains one argument: "--new %1" gives two arguments, the second being the address.
        QStringList arguments = QProcess::splitCommand(settings.value(QStringLiteral("programArgs")).toString());
        for (QString &argument : arguments)
            argument.replace(QLatin1String("%1"), url.toString());
        // The quotes are for display only; startDetached receives the unquoted list.
        QStringList shown;
        for (const QString &word : QStringList{program} + arguments)
            shown.append(word.contains(QLatin1Char(' ')) ? QLatin1Char('"') + word + QLatin1Char('"') : word);
        command = shown.join(QLatin1Char(' '));
        started = !program.isEmpty() && QProcess::startDetached(program, arguments);
    } else if (isFile) {
        started = openHelpBrowser(parent, url);
    } else {
        started = QDesktopServices::openUrl(url);
    }

    if (!started && reportErrors) {
        initViewResources();
        QMessageBox box(QMessageBox::Critical, QObject::tr("Velkor GUI"),
                        QObject::tr("Failed to open the browser.\n\nIn order to change the browser preferences, "
                                    "press 'Browser Preferences' button."));
        if (!command.isEmpty())
            box.setDetailedText(QObject::tr("Failed to start the following command:\n\n%1").arg(command));
        QPushButton *preferences = box.addButton(QObject::tr("Browser Preferences"), QMessageBox::AcceptRole);
        preferences->setIcon(QIcon(QStringLiteral(":/res/preferences16.svg")));
        // Ok is the default button, so pressing Enter just dismisses the message.
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        execOwned(box);
        // Visiting the preferences does not retry the document; the result stays false and the
        // caller may ask again.
        if (box.clickedButton() == preferences) {
            Preferences dialog(parent, {Preferences::BrowserPage});
            execOwned(dialog);
        }
    }
    return started;
}

