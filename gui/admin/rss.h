#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QDialog>

#include <memory>

class QEvent;
class QLabel;
class QMainWindow;
class QNetworkAccessManager;
class QNetworkReply;
class QStatusBar;
class QTimer;
class QUrl;
class Ui_RSSOverview;

// One news item; its link is its identity for the read state.
struct RSSItem
{
    QString title;
    QString link;
    QString description;
};

// The news ticker of the administration window's status bar: the unread headlines of the
// feed, one at a time. The feed's address is a preference ("rss/feedAddress"), empty by
// default; while it is empty the ticker does nothing and stays hidden.
class RSS : public QObject
{
    Q_OBJECT

public:
    explicit RSS(QObject *window);

    static QString feedAddressKey();
    // Only these links from a feed are opened.
    static bool isOpenableLink(const QUrl &url);
    // Opens a headline's link for the user (an http or https one; others are refused).
    static void openLink(const QString &link);

    bool eventFilter(QObject *object, QEvent *event) override;

    QPointer<QMainWindow> window;
    QPointer<QStatusBar> statusBar;
    QPointer<QLabel> iconLabel;
    QPointer<QLabel> container;
    QPointer<QLabel> headlineLabel;
    QPointer<QLabel> nextLabel;
    QPointer<QLabel> previousLabel;
    QString currentLink;
    int currentIndex = -1;
    QList<RSSItem> allItems;
    QList<RSSItem> shownItems;
    QTimer *timer = nullptr;
    bool overviewOpen = false;
    QNetworkAccessManager *manager = nullptr;

public slots:
    void replyFinished(QNetworkReply *reply);
    void linkActivated(QString lnk);
    void changeNews(int x);
    void changeNews() { changeNews(1); }
    void overview();
    void rebuildNews();

private:
    // "rss/exchangeRate" in milliseconds; a period of 0 s would spin the event loop.
    static int period();
};

// Every item of the feed, read ones in gray; opening one marks it read.
class RSSOverview : public QDialog
{
    Q_OBJECT

public:
    RSSOverview(QWidget *parent, const QList<RSSItem> *items);
    ~RSSOverview() override;

    std::unique_ptr<Ui_RSSOverview> ui;

public slots:
    void fillView();
    void anchorClicked(QUrl link);
    void markAllRead();
    void markAllUnread();

private:
    const QList<RSSItem> *items;
};
