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
#include <QRegularExpression>
#include <QSet>
#include <QStringConverter>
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
#include <optional>

#include <zlib.h>

#include <unistd.h>

namespace {

// The engine takes schemes only before its first profile; the library registers its own
// when it is loaded, before the help browser or any pane can make one.
const bool schemeRegistered = [] {
    QWebEngineUrlScheme scheme(WebPane::scheme().toUtf8());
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

// An appliance file's address that names a host ("//host/x" resolves to one): the file of its
// path on this appliance is not that host's file.
bool namesHost(const QUrl &url)
{
    return (isOwnScheme(url) || url.scheme() == QLatin1String("file")) && (!url.host().isEmpty() || url.port() != -1);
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

// The engine parses XML (SVG, XHTML, what a style sheet would make of it) with the system's
// XML library, whose own loader reaches hosts and the workstation's files for a document type's
// declarations and for what an XSLT style sheet loads, past the engine's network and the
// confinement. A document of that kind is served without a document type (the engine's own
// XHTML ones, which it reads itself, kept in a form that names nothing) and without XSLT style
// sheets, in UTF-8 whatever it came in, so that the engine reads exactly what was checked.
// Empty when it cannot be served so.
QByteArray withoutXmlLoads(const QByteArray &data)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data, u'<');
    QString text;
    if (encoding) {
        text = QStringDecoder(*encoding).decode(data);
    } else {
        static const QRegularExpression declared(
            QStringLiteral("^<\\?xml\\s[^>]*?encoding\\s*=\\s*([\"'])([A-Za-z0-9._:-]+)\\1"));
        const QRegularExpressionMatch match = declared.match(QString::fromLatin1(data.left(256)));
        QStringDecoder decoder(match.hasMatch() ? match.captured(2).toUtf8().constData() : "UTF-8");
        if (!decoder.isValid())
            return {};
        text = decoder.decode(data);
    }
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype at = 0;
    // The declaration would name the encoding it came in.
    if (text.startsWith(QLatin1String("<?xml")) && text.size() > 5 && isSpace(text.at(5))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end < 0)
            return {};
        at = end + 2;
    }
    QString served;
    for (;;) {
        const qsizetype start = at;
        while (at < text.size() && isSpace(text.at(at)))
            ++at;
        served += QStringView(text).mid(start, at - start);
        if (QStringView(text).mid(at, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), at + 4);
            if (end < 0)
                return {};
            served += QStringView(text).mid(at, end + 3 - at);
            at = end + 3;
        } else if (QStringView(text).mid(at, 2) == QLatin1String("<?")) {
            const qsizetype end = text.indexOf(QLatin1String("?>"), at + 2);
            if (end < 0)
                return {};
            const QStringView instruction = QStringView(text).mid(at, end + 2 - at);
            at = end + 2;
            // A style sheet only when it is CSS, which names nothing for the XML library.
            static const QRegularExpression target(QStringLiteral("^<\\?xml-stylesheet(\\s|\\?>)"));
            static const QRegularExpression type(QStringLiteral("\\btype\\s*="));
            static const QRegularExpression css(QStringLiteral("\\btype\\s*=\\s*([\"'])\\s*text/css\\s*\\1"));
            if (!target.match(instruction).hasMatch()
                || (css.match(instruction).hasMatch() && instruction.count(type) == 1))
                served += instruction;
        } else if (QStringView(text).mid(at, 9) == QLatin1String("<!DOCTYPE")) {
            // Its end: past quoted literals and an inner subset with its comments and
            // instructions.
            qsizetype end = at + 9;
            bool subset = false;
            bool closed = false;
            while (end < text.size() && !closed) {
                const QChar c = text.at(end);
                if (c == u'"' || c == u'\'') {
                    end = text.indexOf(c, end + 1);
                    if (end < 0)
                        return {};
                    ++end;
                } else if (subset && QStringView(text).mid(end, 4) == QLatin1String("<!--")) {
                    end = text.indexOf(QLatin1String("-->"), end + 4);
                    if (end < 0)
                        return {};
                    end += 3;
                } else if (subset && QStringView(text).mid(end, 2) == QLatin1String("<?")) {
                    end = text.indexOf(QLatin1String("?>"), end + 2);
                    if (end < 0)
                        return {};
                    end += 2;
                } else if (c == u'[') {
                    subset = true;
                    ++end;
                } else if (c == u']') {
                    subset = false;
                    ++end;
                } else {
                    closed = !subset && c == u'>';
                    ++end;
                }
            }
            if (!closed)
                return {};
            const QStringView doctype = QStringView(text).mid(at, end - at);
            at = end;
            // The XHTML ones: the engine reads their entities (&nbsp;) itself, by the public
            // name alone.
            static const QStringList xhtml{
                QStringLiteral("-//W3C//DTD XHTML 1.0 Transitional//EN"),
                QStringLiteral("-//W3C//DTD XHTML 1.1//EN"),
                QStringLiteral("-//W3C//DTD XHTML 1.0 Strict//EN"),
                QStringLiteral("-//W3C//DTD XHTML 1.0 Frameset//EN"),
                QStringLiteral("-//W3C//DTD XHTML Basic 1.0//EN"),
                QStringLiteral("-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN"),
                QStringLiteral("-//W3C//DTD XHTML 1.1 plus MathML 2.0 plus SVG 1.1//EN"),
                QStringLiteral("-//W3C//DTD MathML 2.0//EN"),
                QStringLiteral("-//WAPFORUM//DTD XHTML Mobile 1.0//EN"),
                QStringLiteral("-//WAPFORUM//DTD XHTML Mobile 1.1//EN"),
                QStringLiteral("-//WAPFORUM//DTD XHTML Mobile 1.2//EN")};
            static const QRegularExpression publicOnly(
                QStringLiteral("^<!DOCTYPE\\s+(html)\\s+PUBLIC\\s+([\"'])([^\"']*)\\2(\\s+([\"'])[^\"']*\\5)?\\s*>$"));
            const QRegularExpressionMatch match = publicOnly.match(doctype);
            if (match.hasMatch() && xhtml.contains(match.captured(3)))
                served += QStringLiteral("<!DOCTYPE html PUBLIC \"%1\" \"\">").arg(match.captured(3));
        } else {
            break;
        }
    }
    // Past the prolog none of them has a place: such a document is no report.
    const QStringView rest = QStringView(text).mid(at);
    for (const char *mark : {"<!DOCTYPE", "<!ENTITY", "<?xml-stylesheet"})
        if (rest.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return {};
    served += rest;
    return "\xef\xbb\xbf" + served.toUtf8();
}

// What a compressed picture may unpack to.
constexpr qint64 largestUnpacked = qint64(32) << 20;

// A gzip stream's content, at most `largest` bytes of it; empty when it is no gzip stream, is
// cut short or gives more.
QByteArray gunzipped(const QByteArray &data, qint64 largest)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    QByteArray out;
    char chunk[65536];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > largest) {
            status = Z_DATA_ERROR;
            break;
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// Answers the own scheme from the manager's "file" replies.
class FileSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QPointer<QNetworkAccessManager> manager;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        if (!manager || job->requestMethod() != "GET" || namesHost(job->requestUrl())) {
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
            // The engine draws no compressed SVG by itself: it gets the SVG, which goes on as
            // every XML document does. Its unpacked size has the bound of a page's part.
            if (type.inherits(QStringLiteral("image/svg+xml-compressed"))) {
                data = gunzipped(data, largestUnpacked);
                if (data.isEmpty()) {
                    guard->fail(QWebEngineUrlRequestJob::RequestDenied);
                    return;
                }
                type = types.mimeTypeForName(QStringLiteral("image/svg+xml"));
            }
            // Whatever its name says: the engine may take it for XML by its contents.
            const QString xml = QStringLiteral("application/xml");
            if (!type.inherits(QStringLiteral("text/html"))
                && (type.inherits(xml) || types.mimeTypeForData(data).inherits(xml))) {
                data = withoutXmlLoads(data);
                if (data.isEmpty()) {
                    guard->fail(QWebEngineUrlRequestJob::RequestDenied);
                    return;
                }
            }
            if (type.inherits(QStringLiteral("application/xhtml+xml")))
                data = withoutDnsPrefetch(data, true);
            else if (type.inherits(QStringLiteral("text/html")))
                data = withoutDnsPrefetch(data, false);
            auto *buffer = new QBuffer(guard);
            buffer->setData(data);
            buffer->open(QIODevice::ReadOnly);
            guard->reply(type.name().toUtf8(), buffer);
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
        if (namesHost(url))
            info.block(true);
        else if (url.scheme() == QLatin1String("file"))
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
    static constexpr int refreshesAllowed = 5;
    QUrl ownRedirect;

    void refuse(WebPane::Refused what, const QUrl &url)
    {
        lastRefused = url;
        // One that names a host is said with it, as the page wrote it.
        QUrl said = WebPane::toFileUrl(url);
        if (namesHost(url)) {
            said = url;
            said.setScheme(QString());
        }
        if (refusalHandler)
            refusalHandler(what, said);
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
        if (namesHost(url)) {
            refuse(type == NavigationTypeLinkClicked ? WebPane::Link
                   : !isMainFrame                    ? WebPane::Frame
                                                     : WebPane::Navigation,
                   url);
            return false;
        }
        // A data address's document comes from the page itself, past the serving above: one
        // the XML library would read (XML, SVG, an XSLT style sheet) is not shown.
        if (url.scheme() == QLatin1String("data")) {
            const QString type = url.path(QUrl::FullyDecoded).section(QLatin1Char(','), 0, 0).section(QLatin1Char(';'), 0, 0);
            if (type.contains(QLatin1String("xml"), Qt::CaseInsensitive)
                || type.contains(QLatin1String("xsl"), Qt::CaseInsensitive)) {
                refuse(!isMainFrame ? WebPane::Frame : WebPane::Navigation, url);
                return false;
            }
        }
        if (isMainFrame && (isOwnScheme(url) || url.scheme() == QLatin1String("file"))) {
            const QUrl engine = WebPane::toEngineUrl(url);
            if (engine == ownRedirect) {
                // The load this page started for a refresh to a "file" address.
                ownRedirect.clear();
            } else if (type == NavigationTypeRedirect) {
                // A refresh (a page's own move to another, no click of the user's) goes once to
                // each page: one that comes back to a page it left would load them by turns
                // until the user chose another; nor does a chain through ever new ones run on.
                if (refreshedTo.contains(engine) || refreshedTo.size() > refreshesAllowed) {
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
                if ((isOwnScheme(url) || url.scheme() == QLatin1String("file")) && !namesHost(url))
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
        profile->installUrlSchemeHandler(WebPane::scheme().toUtf8(), handler);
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
        // The engine's own form of an address of ours (its escapes are not Qt's, and it cuts a
        // long one): no report names itself so.
        if (shown.startsWith(WebPane::scheme() + QLatin1Char(':')))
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
