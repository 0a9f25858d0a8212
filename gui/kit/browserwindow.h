#pragma once

// The help browser window. It lives in a library of its own, loaded when the first page
// is shown: the web engine behind it would otherwise load with the program.

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include "gui/kit/browser.h"

class QAction;

class QToolBar;
class QWebEngineView;

// The built-in help browser: the manual and other local pages, with find and zoom.
class Browser : public QMainWindow
{
    Q_OBJECT

public:
    explicit Browser(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    static Browser *openWindow(QWidget *parent, const QUrl &url, Qt::WindowFlags flags = Qt::WindowFlags());

    QWebEngineView *webView() const { return view; }
    double zoomFactor() const { return textZoom; }

    QToolBar *navigationBar;
    QAction *backAction;
    QAction *forwardAction;
    QAction *homeAction;
    QAction *findAction;
    QAction *findNextAction;
    QAction *findPrevAction;
    QAction *zoomResetAction;
    QAction *zoomInAction;
    QAction *zoomOutAction;

public slots:
    void updateNavigation();
    void loadUrl(const QUrl &url);
    // A link: a page of the manual is shown here, any other address goes outside.
    void follow(const QUrl &url);
    void home();
    void about();
    void aboutQt();
    void find(QWebEnginePage::FindFlags flags);
    void find();
    void findNext();
    void findPrev();
    void zoom();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findAgain(QWebEnginePage::FindFlags flags);
    void search(QWebEnginePage::FindFlags flags, bool reportInBox);

    QWebEngineView *view;
    QString pageTitle;
    QString findText;
    double textZoom = 1.0;
};

// What the windows made from now on take from their program (the kit's, see kitBrowserHost).
Q_DECL_EXPORT void setBrowserHost(const BrowserHost *host);
