#pragma once

#include <QByteArray>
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

    // What a feed's answer may take before it is given up with a word in the status bar.
    static constexpr qint64 defaultAnswerBound = 4 * 1024 * 1024;
    static constexpr int defaultTimeBound = 15 * 1000;
    // For the tests: other bounds for the fetches that start after.
    static void setFetchBounds(qint64 bytes, int milliseconds);
    // What of a feed is kept: the items and each field, cut to what the ticker and the
    // overview can show.
    static constexpr int itemBound = 200;
    static constexpr int titleBound = 300;
    static constexpr int linkBound = 2000;
    static constexpr int descriptionBound = 20000;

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
    // The fetch while it runs, what came of it so far, and why it was given up.
    QPointer<QNetworkReply> reply;
    QByteArray answer;
    QString refusal;
    QTimer *deadline = nullptr;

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
    static QString tooLarge();
    void readAnswer();
    void giveUp(const QString &why);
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
