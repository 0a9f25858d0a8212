// The web engine's side of WebPane: a view with a private profile whose "file" addresses
// are served by the window's network access manager and which reaches nothing else. The
// pages are static reports: they run no script.
#include "gui/kit/webpane.h"

#include <QBuffer>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QToolTip>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>

#include <unistd.h>

namespace {

// The engine takes schemes only before its first profile; the library registers its own
// when it is loaded, before the help browser or any pane can make one.
const bool schemeRegistered = [] {
    QWebEngineUrlScheme scheme(WebPane::scheme().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local, and allowed to name "file" addresses: those are turned into ours below.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The interceptor sees requests, not WebRTC's UDP: the engine gets no interface for it
    // at all, before its first profile reads the flags.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QByteArray added = flags;
    const QByteArray noUdp("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
    // A document's own "on" overrides the engine's prefetch setting, in any frame and kind
    // of document (a srcdoc frame, XML, SVG, what an XSLT makes), and the engine has no
    // switch that turns prefetching off for good: it resolves no host name at all. Its
    // pages reach no host anyway. Given last, it holds over one given before.
    const QByteArray noNames("--host-resolver-rules=\"MAP * ~NOTFOUND\"");
    for (const QByteArray &flag : {noUdp, noNames})
        if (!added.contains(flag))
            added = added.isEmpty() ? flag : added + ' ' + flag;
    if (added != flags)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", added);
    // As root the engine's sandbox does not start, and the engine then ends the whole
    // process, every window with it. Its own switch turns the sandbox off: the pages run
    // no script and reach no host.
    if ((::getuid() == 0 || ::geteuid() == 0) && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        && !flags.contains("--no-sandbox")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("Velkor GUI runs as root: the web engine's sandbox is switched off for the pages it shows.\n",
                   stderr);
    }
    return true;
}();

bool isOwnScheme(const QUrl &url)
{
    return url.scheme() == WebPane::scheme();
}

// Inner addresses the engine needs for itself; they reach no host.
bool isInnerScheme(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("about"), QStringLiteral("data"), QStringLiteral("blob")};
    return schemes.contains(url.scheme());
}

// Past a comment that begins at `at` (just after "<!--"), as an HTML parser reads it.
qsizetype afterHtmlComment(const QByteArray &page, qsizetype at)
{
    if (page.mid(at, 1) == ">")
        return at + 1;
    if (page.mid(at, 2) == "->")
        return at + 2;
    const qsizetype plain = page.indexOf("-->", at);
    const qsizetype bang = page.indexOf("--!>", at);
    if (plain < 0 && bang < 0)
        return -1;
    return plain >= 0 && (bang < 0 || plain < bang) ? plain + 3 : bang + 4;
}

// The page with DNS prefetching switched off by its first word: a page's own "on" (which
// overrides the engine's setting) then counts no more, and no host name of its links is
// looked up before a click that is refused anyway. The rest of the page stays as it was.
QByteArray withoutDnsPrefetch(const QByteArray &page, bool xhtml)
{
    static const QByteArray off = "<meta http-equiv=\"x-dns-prefetch-control\" content=\"off\">";
    if (page.startsWith("\xff\xfe") || page.startsWith("\xfe\xff")) {
        // UTF-16, by its mark: the element in the same encoding, right after the mark.
        const bool little = page.startsWith("\xff\xfe");
        QByteArray wide;
        for (const char c : off)
            wide += little ? QByteArray{c, '\0'} : QByteArray{'\0', c};
        return page.left(2) + wide + page.mid(2);
    }
    qsizetype at = page.startsWith("\xef\xbb\xbf") ? 3 : 0;
    if (xhtml) {
        // Inside the root element, the first thing in it; its namespace said, whatever
        // prefix the page's own elements take.
        for (;;) {
            const qsizetype open = page.indexOf('<', at);
            if (open < 0)
                return page;
            if (page.mid(open, 4) == "<!--") {
                const qsizetype end = page.indexOf("-->", open + 4);
                if (end < 0)
                    return page;
                at = end + 3;
            } else if (page.mid(open, 2) == "<?" || page.mid(open, 2) == "<!") {
                // A declaration; a document type's inner subset ends with "]>".
                const qsizetype subset = page.indexOf('[', open);
                const qsizetype close = page.indexOf('>', open);
                if (close < 0)
                    return page;
                at = subset >= 0 && subset < close && page.indexOf("]>", subset) >= 0 ? page.indexOf("]>", subset) + 2
                                                                                     : close + 1;
            } else {
                char quote = 0;
                for (qsizetype i = open + 1; i < page.size(); ++i) {
                    const char c = page.at(i);
                    if (quote) {
                        if (c == quote)
                            quote = 0;
                    } else if (c == '"' || c == '\'') {
                        quote = c;
                    } else if (c == '>') {
                        // An empty root element has no links.
                        if (page.at(i - 1) == '/')
                            return page;
                        static const QByteArray element =
                            "<meta xmlns=\"http://www.w3.org/1999/xhtml\" http-equiv=\"x-dns-prefetch-control\" "
                            "content=\"off\"/>";
                        return page.left(i + 1) + element + page.mid(i + 1);
                    }
                }
                return page;
            }
        }
    }
    // Before everything but comments and the document type, which must stay first for the
    // page to keep its mode (a parser reads the element as the head's first).
    for (qsizetype next = at;; at = next) {
        while (next < page.size() && QByteArrayView(" \t\r\n\f").contains(page.at(next)))
            ++next;
        if (page.mid(next, 4) == "<!--") {
            next = afterHtmlComment(page, next + 4);
            if (next < 0)
                break;
        } else if (page.mid(next, 2) == "<?" || page.mid(next, 9).toLower() == "<!doctype") {
            // A document type, or what an HTML parser takes for a comment ("<?xml ...>").
            const qsizetype close = page.indexOf('>', next);
            if (close < 0)
                break;
            next = close + 1;
        } else {
            at = next;
            break;
        }
    }
    return page.left(at) + off + page.mid(at);
}

// Answers the own scheme from the manager's "file" replies.
class FileSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QPointer<QNetworkAccessManager> manager;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        if (!manager || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QUrl file = WebPane::toFileUrl(job->requestUrl());
        QNetworkReply *reply = manager->get(QNetworkRequest(file));
        QPointer<QWebEngineUrlRequestJob> guard(job);
        QObject::connect(job, &QObject::destroyed, reply, [reply] {
            if (!reply->isFinished())
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, file] {
            reply->deleteLater();
            if (!guard)
                return;
            if (reply->error() != QNetworkReply::NoError) {
                guard->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            QByteArray data = reply->readAll();
            QMimeDatabase types;
            QMimeType type = types.mimeTypeForFile(file.path(), QMimeDatabase::MatchExtension);
            if (type.isDefault())
                type = types.mimeTypeForData(data);
            if (type.inherits(QStringLiteral("application/xhtml+xml")))
                data = withoutDnsPrefetch(data, true);
            else if (type.inherits(QStringLiteral("text/html")))
                data = withoutDnsPrefetch(data, false);
            auto *buffer = new QBuffer(guard);
            buffer->setData(data);
            buffer->open(QIODevice::ReadOnly);
            guard->reply(type.name().toLatin1(), buffer);
        });
    }
};

// Switches the network off for the page: "file" addresses become ours, anything else
// that would leave the machine is blocked.
class Confinement : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == QLatin1String("file"))
            info.redirect(WebPane::toEngineUrl(url));
        else if (!isOwnScheme(url) && !isInnerScheme(url))
            info.block(true);
    }
};

class ConfinedPage : public QWebEnginePage
{
public:
    ConfinedPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

    std::function<void(WebPane::Refused, const QUrl &)> refusalHandler;
    QUrl lastRefused;
    // The pages reached since the user's own last choice (a report, a link, Back).
    QSet<QUrl> refreshedTo;
    QUrl ownRedirect;

    void refuse(WebPane::Refused what, const QUrl &url)
    {
        lastRefused = url;
        if (refusalHandler)
            refusalHandler(what, WebPane::toFileUrl(url));
    }

protected:
    // Scripts are off; should one run all the same, it shows no box and picks no local file.
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }

    // The window's own click watcher (linkWatcher) names the links the engine drops
    // without a word; the page's own scripts, which do not run, cannot write here.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &source) override
    {
        static const QString mark = QStringLiteral("velkor-refused-link ");
        if (message.startsWith(mark) && source == QLatin1String("userscript:velkor-link-watcher"))
            refuse(WebPane::Link, QUrl(message.mid(mark.size())));
    }

    // A link that asks for a window of its own: the page it names is shown here (a report)
    // or refused, as any other link is.
    QWebEnginePage *createWindow(WebWindowType) override;

    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && (isOwnScheme(url) || url.scheme() == QLatin1String("file"))) {
            const QUrl engine = WebPane::toEngineUrl(url);
            if (engine == ownRedirect) {
                // The load this page started for a refresh to a "file" address.
                ownRedirect.clear();
            } else if (type == NavigationTypeRedirect) {
                // A refresh (a page's own move to another, no click of the user's) goes once to
                // each page: one that comes back to a page it left would load them by turns
                // until the user chose another.
                if (refreshedTo.contains(engine)) {
                    refuse(WebPane::Navigation, url);
                    return false;
                }
                refreshedTo.insert(engine);
            } else {
                refreshedTo = {engine};
            }
        }
        // A page of the engine's own stores (a blob, a file system) is no report: not shown
        // in place of one.
        if (isMainFrame && (url.scheme() == QLatin1String("blob") || url.scheme() == QLatin1String("filesystem"))) {
            refuse(type == NavigationTypeLinkClicked ? WebPane::Link : WebPane::Navigation, url);
            return false;
        }
        if (isOwnScheme(url) || isInnerScheme(url))
            return true;
        if (url.scheme() == QLatin1String("file")) {
            // A link written with the appliance's own "file" address: followed as ours. A
            // frame of such an address stays empty, and the window says so.
            if (isMainFrame) {
                const QUrl engine = WebPane::toEngineUrl(url);
                if (type == NavigationTypeRedirect)
                    ownRedirect = engine;
                QTimer::singleShot(0, this, [this, engine] { load(engine); });
            } else {
                refuse(WebPane::Frame, url);
            }
            return false;
        }
        refuse(type == NavigationTypeLinkClicked     ? WebPane::Link
               : type == NavigationTypeFormSubmitted ? WebPane::Form
               : !isMainFrame                        ? WebPane::Frame
                                                     : WebPane::Navigation,
               url);
        return false;
    }

public:
    // Sees where the new window would go, and sends it back to the page that asked.
    class NewWindow : public QWebEnginePage
    {
    public:
        NewWindow(ConfinedPage *origin) : QWebEnginePage(origin->profile(), origin), origin(origin) {}

    protected:
        bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
        {
            if (!isMainFrame)
                return false;
            const QPointer<ConfinedPage> asked(origin);
            QTimer::singleShot(0, origin, [asked, url] {
                if (!asked)
                    return;
                if (isOwnScheme(url) || url.scheme() == QLatin1String("file"))
                    asked->load(WebPane::toEngineUrl(url));
                else
                    asked->refuse(WebPane::Link, url);
            });
            deleteLater();
            return false;
        }

    private:
        ConfinedPage *origin;
    };
};

QWebEnginePage *ConfinedPage::createWindow(WebWindowType)
{
    return new NewWindow(this);
}

// Runs in the window's own script world of every page and frame: a click on a link whose
// address the engine drops without a word (scripts, data, blobs, its own pages) is named to the
// page, which says it was not followed.
const char linkWatcher[] = R"(
document.addEventListener('click', function (event) {
  for (var node = event.target; node; node = node.parentNode) {
    if (node.localName === 'a' || node.localName === 'area') {
      var href = node.href && node.href.baseVal !== undefined ? node.href.baseVal : node.href;
      var dropped = /^\s*(javascript|data|blob|filesystem|view-source|chrome|chrome-untrusted|devtools):/i;
      // An address the engine cannot read (a file system's) resolves to its scheme alone: the
      // page's own words name it.
      var raw = node.getAttribute ? node.getAttribute('href') : null;
      if (typeof href === 'string' && dropped.test(href))
        console.log('velkor-refused-link ' + (/^\s*[a-z-]+:$/i.test(href) && typeof raw === 'string' && dropped.test(raw) ? raw : href).trim());
      return;
    }
  }
}, true);
)";

class WebPaneView : public QWebEngineView, public WebPane
{
public:
    explicit WebPaneView(QWidget *parent) : QWebEngineView(parent)
    {
        // Off the record and private to this view: its pages come from its own connection.
        auto *profile = new QWebEngineProfile(this);
        handler = new FileSchemeHandler(profile);
        profile->installUrlSchemeHandler(WebPane::scheme().toLatin1(), handler);
        profile->setUrlRequestInterceptor(new Confinement(profile));
        page = new ConfinedPage(profile, this);
        QWebEngineSettings *settings = page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        // No host name of a page is looked up before its link is clicked (and refused);
        // a page's own "on" is answered where its bytes are served.
        settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        QWebEngineScript watcher;
        watcher.setName(QStringLiteral("velkor-link-watcher"));
        watcher.setSourceCode(QString::fromLatin1(linkWatcher));
        watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
        watcher.setWorldId(QWebEngineScript::ApplicationWorld);
        watcher.setRunsOnSubFrames(true);
        page->scripts().insert(watcher);
        // A scheme the engine has no handler for would go to the desktop's; it is stopped
        // before any navigation check, and said here.
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        connect(page, &QWebEnginePage::loadingChanged, page, [this](const QWebEngineLoadingInfo &info) {
            const QUrl url = info.url();
            if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && !isOwnScheme(url) && !isInnerScheme(url)
                && url.scheme() != QLatin1String("file") && url != page->lastRefused)
                page->refuse(Link, url);
        });
        // Not accepted, a download is dropped; the window says so.
        connect(profile, &QWebEngineProfile::downloadRequested, page,
                [this](QWebEngineDownloadRequest *download) { page->refuse(Download, download->url()); });
        // The page goes before its profile.
        profile->setParent(page);
        setPage(page);
    }

    QWidget *widget() override { return this; }

protected:
    // The engine gives the page's tooltip to the view as its own, which Qt would read as
    // markup if it looked like it: it is shown here, in the window's form, as plain text
    // (the kit's tooltips are plain unless marked).
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || toolTip().isEmpty())
            return QWebEngineView::event(event);
        const QString tip = toolTipForm ? toolTipForm(toolTip()) : toolTip();
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this, QRect(), toolTipDuration());
        return true;
    }

    // The engine's menu without what does nothing here or is refused anyway: saving (the
    // window has its own Save), the page's source, new windows, downloads, the inspector.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        static const QList<QWebEnginePage::WebAction> kept{
            QWebEnginePage::Back,         QWebEnginePage::Forward,          QWebEnginePage::Reload,
            QWebEnginePage::Stop,         QWebEnginePage::Copy,             QWebEnginePage::SelectAll,
            QWebEnginePage::Unselect,     QWebEnginePage::CopyLinkToClipboard, QWebEnginePage::CopyImageToClipboard,
            QWebEnginePage::CopyImageUrlToClipboard, QWebEnginePage::OpenLinkInThisWindow};
        QList<QAction *> wanted;
        for (QWebEnginePage::WebAction action : kept)
            wanted.append(page->action(action));
        QMenu *menu = createStandardContextMenu();
        bool separatorDue = false;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator()) {
                menu->removeAction(action);
                separatorDue = !menu->actions().isEmpty();
            } else if (!wanted.contains(action)) {
                menu->removeAction(action);
            } else if (separatorDue) {
                menu->insertSeparator(action);
                separatorDue = false;
            }
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (menu->actions().isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(event->globalPos());
    }

public:
    void setAccessManager(QNetworkAccessManager *manager) override { handler->manager = manager; }
    void setToolTipForm(std::function<QString(const QString &)> form) override { toolTipForm = std::move(form); }
    void setRefusalHandler(std::function<void(Refused, const QUrl &)> handler) override
    {
        page->refusalHandler = handler;
    }

    QAction *pageAction(Action action) override
    {
        static const QWebEnginePage::WebAction actions[] = {QWebEnginePage::Back, QWebEnginePage::Forward,
                                                             QWebEnginePage::Reload, QWebEnginePage::Stop};
        return QWebEngineView::pageAction(actions[action]);
    }

    void load(const QUrl &url) override { QWebEngineView::load(toEngineUrl(url)); }
    QUrl url() const override { return toFileUrl(QWebEngineView::url()); }
    QString title() const override { return ownTitle(QWebEngineView::title(), QWebEngineView::url()); }

    void findText(const QString &text, bool backward, std::function<void(bool)> done) override
    {
        QWebEnginePage::FindFlags flags;
        if (backward)
            flags |= QWebEnginePage::FindBackward;
        QWebEngineView::findText(text, flags, [done](const QWebEngineFindTextResult &result) {
            if (done)
                done(result.numberOfMatches() > 0);
        });
    }

    void selectText(const QString &text, bool backward, std::function<void(bool)> done) override
    {
        // The engine's own search always marks every match; the page's find moves the
        // selection only. The text goes in as a JSON string, never as script; it runs in
        // the window's own world, the page's being switched off.
        const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        const QString script = QStringLiteral("window.find(%1[0], false, %2, true, false, true, false)")
                                   .arg(literal, backward ? QStringLiteral("true") : QStringLiteral("false"));
        page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [done](const QVariant &result) {
            if (done)
                done(result.toBool());
        });
    }

    void clearHistory() override { history()->clear(); }

    QList<HistoryEntry> backItems(int maxItems) const override { return entries(history()->backItems(maxItems)); }
    QList<HistoryEntry> forwardItems(int maxItems) const override
    {
        return entries(history()->forwardItems(maxItems));
    }
    int currentHistoryIndex() const override { return history()->currentItemIndex(); }
    void goToHistoryIndex(int index) override
    {
        QWebEngineHistory *all = history();
        if (index >= 0 && index < all->count())
            all->goToItem(all->itemAt(index));
    }

private:
    static QList<HistoryEntry> entries(const QList<QWebEngineHistoryItem> &items)
    {
        QList<HistoryEntry> list;
        for (const QWebEngineHistoryItem &item : items)
            list.append({ownTitle(item.title(), item.url()), int(list.size()), toFileUrl(item.url())});
        return list;
    }

    // Without a title of its own a page is named by its address, which is no title.
    static QString ownTitle(const QString &shown, const QUrl &address)
    {
        for (const QUrl &form : {address, toFileUrl(address)})
            if (shown == form.toString() || shown == form.toString(QUrl::StripTrailingSlash)
                || shown == form.toDisplayString() || shown == form.toString(QUrl::RemoveScheme)
                || shown == QString::fromLatin1(form.toEncoded()))
                return QString();
        // The engine's own form of our address (its escapes are not Qt's).
        if (shown.startsWith(WebPane::scheme() + QLatin1Char(':')) && QUrl(shown).matches(address, QUrl::StripTrailingSlash))
            return QString();
        return shown;
    }

    FileSchemeHandler *handler;
    ConfinedPage *page;
    std::function<QString(const QString &)> toolTipForm;
};

} // namespace

WebPane *velkor_create_web_pane(QWidget *parent)
{
    (void)schemeRegistered;
    return new WebPaneView(parent);
}
