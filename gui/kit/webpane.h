#pragma once

// A web view for windows that show appliance pages. The web engine behind it lives in the
// help browser's library and loads with the first pane, not with the program, so the
// windows see it only through this interface.

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QNetworkAccessManager;
class QWidget;

class WebPane
{
public:
    enum Action { Back, Forward, Reload, Stop };
    // What the view did not follow or fetch.
    enum Refused { Link, Form, Navigation, Download, Frame };

    struct HistoryEntry
    {
        // The page's own title, empty when it has none.
        QString title;
        int index = 0;
        // The page's address, "file" addresses in their own form.
        QUrl url;
    };

    // The scheme the view's "file" addresses take inside the engine, which does not let
    // "file" itself be served by anyone else.
    static QString scheme() { return QStringLiteral("velkor-file"); }
    // The engine's address of a "file" address, and back; other addresses stay as they are.
    static QUrl toEngineUrl(const QUrl &url)
    {
        if (url.scheme() != QLatin1String("file"))
            return url;
        // Decoded both ways: a "%" or a line break of a name stays that character.
        QUrl engine;
        engine.setScheme(scheme());
        engine.setPath(url.path(QUrl::FullyDecoded), QUrl::DecodedMode);
        return engine;
    }
    static QUrl toFileUrl(const QUrl &url)
    {
        return url.scheme() == scheme() ? QUrl::fromLocalFile(url.path(QUrl::FullyDecoded)) : url;
    }

    // The view itself, a child of the given parent; it is a QWebEngineView, whose signals
    // (loadStarted, loadProgress, loadFinished, titleChanged, urlChanged) are connected by name.
    virtual QWidget *widget() = 0;
    // "file" addresses are answered by this manager; without one they fail. Nothing else
    // reaches the network.
    virtual void setAccessManager(QNetworkAccessManager *manager) = 0;
    // Links, forms, other page changes to addresses that are not "file" ones, and
    // downloads, are not followed but given to this.
    virtual void setRefusalHandler(std::function<void(Refused what, const QUrl &)> handler) = 0;
    virtual QAction *pageAction(Action action) = 0;
    virtual void load(const QUrl &url) = 0;
    // The shown address, "file" addresses in their own form.
    virtual QUrl url() const = 0;
    // The page's own title; empty when it has none (the engine then names the address).
    virtual QString title() const = 0;
    // Case-insensitive and wrapping; an empty text clears the highlighting. Every match is
    // highlighted, as the engine does.
    virtual void findText(const QString &text, bool backward, std::function<void(bool found)> done) = 0;
    // Selects the next match alone, case-insensitive and wrapping, highlighting nothing else.
    virtual void selectText(const QString &text, bool backward, std::function<void(bool found)> done) = 0;
    virtual void clearHistory() = 0;
    virtual QList<HistoryEntry> backItems(int maxItems) const = 0;
    virtual QList<HistoryEntry> forwardItems(int maxItems) const = 0;
    virtual int currentHistoryIndex() const = 0;
    virtual void goToHistoryIndex(int index) = 0;
    // The page's tooltips (its title attributes) are plain text, in this form (without one, as
    // they are).
    virtual void setToolTipForm(std::function<QString(const QString &)> form) = 0;

protected:
    // The view is deleted as a widget, by its parent.
    ~WebPane() = default;
};

// A new pane in the parent (null when the web engine's library cannot be loaded).
WebPane *createWebPane(QWidget *parent);

// The library's entry point, looked up by name.
extern "C" Q_DECL_EXPORT WebPane *velkor_create_web_pane(QWidget *parent);
