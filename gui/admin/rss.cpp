/*
 * Fetches a news feed once, when the ticker is built, and shows its unread headlines in turn in a
 * window's status bar. The constructor starts the download and builds the labels; readAnswer
 * collects the bytes, replyFinished parses them into allItems, and rebuildNews picks the unread
 * ones for changeNews to show. The visited links in the settings are the state that the ticker and
 * the overview dialog share: both read the list afresh and write it back whole. The dialog works
 * on the ticker's own allItems, and the ticker is rebuilt when it closes.
 */
#include "gui/admin/rss.h"

#include "gui/kit/browser.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/inputdialogs.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/ownedloop.h"
#include "ui_rssoverview.h"

#include <QDomDocument>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPalette>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

QSettings settings() { return QSettings(QStringLiteral("zev"), QStringLiteral("gui")); }

QStringList visitedLinks() { return settings().value(QStringLiteral("rss/visitedLinks")).toStringList(); }

void storeVisitedLinks(const QStringList &links) { settings().setValue(QStringLiteral("rss/visitedLinks"), links); }

// The text cut to `bound` characters, "…" the last of them.
QString cut(const QString &text, int bound)
{
    // The ellipsis counts towards the bound: with a bound of 300, a text of 301 characters becomes
    // its first 299 and the ellipsis, 300 in all.
    return text.size() <= bound ? text : text.left(bound - 1) + QChar(0x2026);
}

QString childText(const QDomElement &element, const QString &name, int bound)
{
    // Takes the first direct child of that name; a missing element reads as an empty string, so an
    // incomplete item is still kept.
    return cut(element.firstChildElement(name).text(), bound);
}

qint64 answerBound = RSS::defaultAnswerBound;
int timeBound = RSS::defaultTimeBound;
// Read as it comes, so that Qt holds no more of it than this.
constexpr qint64 readChunk = 64 * 1024;
constexpr int redirectBound = 5;

// What the ticker's tooltip shows of a description: its words, without the markup.
QString plainDescription(const QString &description)
{
    InertDocument document;
    document.setHtml(description);
    return cut(typedText(&document).trimmed(), 500);
}

} // namespace

QString RSS::tooLarge()
{
    return tr("The news feed was not read: its answer is larger than %1 MiB.").arg(answerBound / 1048576.0);
}

void RSS::setFetchBounds(qint64 bytes, int milliseconds)
{
    answerBound = bytes;
    timeBound = milliseconds;
}

QString RSS::feedAddressKey() { return QStringLiteral("rss/feedAddress"); }

bool RSS::isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void RSS::openLink(const QString &link)
{
    const QUrl url(link);
    if (!isOpenableLink(url)) {
        OwnedMsgBox::critical(nullptr, QStringLiteral("Velkor GUI"),
                              tr("The news link '%1' is not an http or https address; it is not opened.").arg(link),
                              QMessageBox::Ok);
        return;
    }
    openDocument(url, nullptr, true);
}

// The setting is in seconds: 10 gives 10000 ms, while 0, a negative number or text that is no
// number gives 1000 ms.
int RSS::period() { return qMax(1, settings().value(QStringLiteral("rss/exchangeRate"), 10).toInt()) * 1000; }

RSS::RSS(QObject *parent) : QObject(parent)
{
    const QSettings s = settings();
    if (s.value(QStringLiteral("rss/watchRSS"), 1).toInt() == 0)
        return;
    // No address, no feed: the status bar is left as the window made it.
    const QUrl address(s.value(feedAddressKey()).toString().trimmed());
    if (!isOpenableLink(address))
        return;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, qOverload<>(&RSS::changeNews));
    window = qobject_cast<QMainWindow *>(parent);
    if (!window)
        return;
    statusBar = window->statusBar();
    // The bar stays hidden until changeNews has a headline or replyFinished has a refusal to show.
    statusBar->hide();

    // The feed is outside input: its answer is bounded in bytes and time, and it may send the
    // client on only to its own host, by its own scheme and port.
    manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &RSS::replyFinished);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(redirectBound);
    reply = manager->get(request);
    reply->setReadBufferSize(readChunk);
    connect(reply, &QNetworkReply::readyRead, this, &RSS::readAnswer);
    // A declared length over the bound ends the fetch before the body is read. The header may be
    // absent or wrong, so readAnswer still counts the bytes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > answerBound)
            giveUp(tooLarge());
    });
    deadline = new QTimer(this);
    deadline->setSingleShot(true);
    // The deadline covers the whole fetch and is not restarted by arriving data, so a slow trickle
    // ends too. The bound is captured so that the message names the time this timer was started
    // with, even after setFetchBounds.
    connect(deadline, &QTimer::timeout, this, [this, bound = timeBound] {
        giveUp(tr("The news feed was not read: its answer took longer than %1 s.").arg(bound / 1000.0));
    });
    deadline->start(timeBound);

    container = new QLabel;
    container->setObjectName(QStringLiteral("rssTicker"));
    container->installEventFilter(this);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    iconLabel = new QLabel(container);
    iconLabel->setCursor(Qt::PointingHandCursor);
    iconLabel->setPixmap(QIcon(QStringLiteral(":/res/rss16.svg")).pixmap(16, 16, QIcon::Normal, QIcon::Off));
    layout->addWidget(iconLabel);
    iconLabel->installEventFilter(this);
    headlineLabel = new QLabel(container);
    headlineLabel->setObjectName(QStringLiteral("rssHeadline"));
    layout->addWidget(headlineLabel);
    headlineLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // The feed's title as it is, drawn as a link; a click opens it through the ticker. A long
    // one is cut by the window's width, never widening it.
    headlineLabel->setTextFormat(Qt::PlainText);
    QPalette linkLook = headlineLabel->palette();
    linkLook.setColor(QPalette::WindowText, linkLook.color(QPalette::Link));
    headlineLabel->setPalette(linkLook);
    headlineLabel->setMinimumWidth(1);
    headlineLabel->setCursor(Qt::PointingHandCursor);
    headlineLabel->installEventFilter(this);
    layout->addStretch();
    // The href only gives the arrows the look of a link. Their clicks are taken as mouse releases
    // in eventFilter, so the labels' own text interaction is switched off.
    const QString arrow = tr("<a style='text-decoration:none' href='#'>%1</a>");
    previousLabel = new QLabel(arrow.arg(QStringLiteral("&lt;")), container);
    nextLabel = new QLabel(arrow.arg(QStringLiteral("&gt;")), container);
    for (QLabel *label : {previousLabel.data(), nextLabel.data()}) {
        layout->addWidget(label);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setTextFormat(Qt::RichText);
    }
    statusBar->addWidget(container, 1);
}

void RSS::readAnswer()
{
    while (reply && reply->bytesAvailable() > 0) {
        // Asks for at most one byte more than the bound allows: with a bound of 100 and 90 bytes
        // held it reads up to 11. Holding 101 proves the answer too large, while exactly 100 is
        // accepted. The request is never for 0 bytes, so the loop moves on.
        answer += reply->read(qMin(reply->bytesAvailable(), answerBound + 1 - answer.size()));
        if (answer.size() > answerBound) {
            giveUp(tooLarge());
            return;
        }
    }
}

void RSS::giveUp(const QString &why)
{
    if (!reply || !refusal.isEmpty())
        return;
    // Must be set before abort, which emits finished and so runs replyFinished inside this call.
    // When replyFinished itself is draining the reply, nothing is aborted and it finds the refusal
    // on return.
    refusal = why;
    // Finishes the reply at once: replyFinished says why.
    if (!reply->isFinished())
        reply->abort();
}

void RSS::replyFinished(QNetworkReply *finished)
{
    finished->deleteLater();
    if (finished != reply)
        return;
    if (deadline)
        deadline->stop();
    // Takes what arrived since the last readyRead; this can still exceed the bound and set the
    // refusal, which is why the refusal is tested again below.
    if (refusal.isEmpty() && finished->error() == QNetworkReply::NoError)
        readAnswer();
    const QNetworkReply::NetworkError error = finished->error();
    reply = nullptr;
    // A redirect elsewhere, to a scheme that is not the web's, or without end.
    if (refusal.isEmpty()
        && (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::ProtocolUnknownError
            || error == QNetworkReply::TooManyRedirectsError))
        refusal = tr("The news feed was not read: it sends the client to another host or scheme, or on and on.");
    if (!refusal.isEmpty()) {
        answer.clear();
        if (statusBar) {
            statusBar->show();
            statusBar->showMessage(refusal);
        }
        return;
    }
    const QByteArray body = std::exchange(answer, QByteArray());
    // Other network errors, and XML that does not parse, end quietly with the status bar still
    // hidden.
    if (error != QNetworkReply::NoError)
        return;
    QDomDocument document;
    if (!document.setContent(body, false))
        return;
    const QDomNodeList items = document.elementsByTagName(QStringLiteral("item"));
    for (int i = 0; i < items.count() && allItems.size() < itemBound; ++i) {
        const QDomElement item = items.at(i).toElement();
        allItems << RSSItem{childText(item, QStringLiteral("title"), titleBound),
                            childText(item, QStringLiteral("link"), linkBound),
                            childText(item, QStringLiteral("description"), descriptionBound)};
    }
    rebuildNews();
}

// Runs after the fetch, after a headline is opened and after the overview closes. It starts again
// from the first unread item; with none left it hides the bar and stops the timer.
void RSS::rebuildNews()
{
    const QStringList visited = visitedLinks();
    shownItems.clear();
    for (const RSSItem &item : std::as_const(allItems))
        if (!visited.contains(item.link))
            shownItems << item;
    if (shownItems.isEmpty()) {
        if (statusBar)
            statusBar->hide();
        if (timer)
            timer->stop();
    }
    // From -1 the step of changeNews(1) lands on index 0: with three items, (-1 + 3 + 1) % 3 = 0.
    currentIndex = -1;
    if (!shownItems.isEmpty()) {
        changeNews(1);
        timer->setInterval(period());
        timer->start();
    }
    const bool several = shownItems.size() > 1;
    if (previousLabel)
        previousLabel->setVisible(several);
    if (nextLabel)
        nextLabel->setVisible(several);
}

void RSS::changeNews(int x)
{
    const auto count = int(shownItems.size());
    // A Leave event starts the timer without checking for unread items, so a tick may find the
    // list empty; the modulo below needs a count above 0.
    if (count == 0)
        return;
    // Wraps at both ends: with three items, stepping 1 from index 2 gives 0, and stepping -1 from
    // 0 gives 2.
    currentIndex = ((currentIndex + count + x) % count + count) % count;
    const RSSItem &item = shownItems.at(currentIndex);
    if (headlineLabel) {
        headlineLabel->setText(item.title.simplified());
        headlineLabel->setToolTip(tr("%1").arg(plainDescription(item.description)));
    }
    currentLink = item.link;
    if (statusBar)
        statusBar->show();
    // Reads the period again so that a changed setting takes effect with the next headline. A
    // timer stopped by the pointer resting on the ticker stays stopped when an arrow is clicked.
    if (timer) {
        const bool running = timer->isActive();
        timer->setInterval(period());
        if (running)
            timer->start();
    }
}

bool RSS::eventFilter(QObject *object, QEvent *event)
{
    // Pauses the headlines while the pointer is over the ticker. With the overview open a Leave
    // does not restart them; overview does that itself.
    if (object == container) {
        if (event->type() == QEvent::Enter)
            timer->stop();
        else if (event->type() == QEvent::Leave && !overviewOpen)
            timer->start();
    }
    // The overview is opened from the event loop, not from here, since its nested loop would
    // otherwise run inside the delivery of this mouse event.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (object == nextLabel)
            changeNews(1);
        else if (object == previousLabel)
            changeNews(-1);
        else if (object == iconLabel)
            QTimer::singleShot(0, this, &RSS::overview);
        else if (object == headlineLabel)
            linkActivated(currentLink);
    }
    return false;
}

// lnk is a copy: eventFilter passes currentLink, which a change of headline replaces. The link
// counts as visited even if openLink refused it, so the ticker moves past it.
void RSS::linkActivated(QString lnk)
{
    QStringList visited = visitedLinks();
    openLink(lnk);
    if (!visited.contains(lnk)) {
        visited << lnk;
        storeVisitedLinks(visited);
    }
    rebuildNews();
}

void RSS::overview()
{
    if (overviewOpen)
        return;
    auto *dialog = new RSSOverview(iconLabel, &allItems);
    timer->stop();
    overviewOpen = true;
    execOwned(*dialog);
    overviewOpen = false;
    timer->start();
    // The dialog may have changed which links are visited; with nothing unread this stops the
    // timer just started.
    rebuildNews();
    delete dialog;
}

// ---- RSSOverview -----------------------------------------------------------------------

RSSOverview::RSSOverview(QWidget *parent, const QList<RSSItem> *items)
    : QDialog(parent), ui(std::make_unique<Ui_RSSOverview>()), items(items)
{
    ui->setupUi(this);
    ui->textBrowser->setOpenLinks(false);
    ui->textBrowser->setOpenExternalLinks(false);
    connect(ui->textBrowser, &QTextBrowser::anchorClicked, this, &RSSOverview::anchorClicked);
    connect(ui->pbMarkAllRead, &QPushButton::clicked, this, &RSSOverview::markAllRead);
    connect(ui->pbMarkAllUnread, &QPushButton::clicked, this, &RSSOverview::markAllUnread);
    fillView();
}

RSSOverview::~RSSOverview() = default;

void RSSOverview::fillView()
{
    const QStringList visited = visitedLinks();
    // setHtml puts the view back to its start, so the scroll position is saved here and restored
    // after it.
    QScrollBar *horizontal = ui->textBrowser->horizontalScrollBar();
    QScrollBar *vertical = ui->textBrowser->verticalScrollBar();
    const int x = horizontal->value();
    const int y = vertical->value();
    QString html;
    for (const RSSItem &item : *items) {
        html += tr("<div style='background:#e6ecf2;margin:0px'><h3>");
        // One arg call with three strings fills all the places in one pass, so a title containing
        // %3 is left as it is.
        html += tr("<a href='%1' style='text-decoration:none;color:%3'>%2</a>")
                    .arg(richEscaped(item.link), richEscaped(item.title),
                         visited.contains(item.link) ? QStringLiteral("gray") : QStringLiteral("black"));
        html += tr("</h3></div>");
        html += tr("<div class='rssdesc' style='margin-left:25px;margin-right:10px'>%1</div>").arg(item.description);
    }
    ui->textBrowser->setHtml(html);
    horizontal->setValue(x);
    vertical->setValue(y);
}

void RSSOverview::anchorClicked(QUrl link)
{
    QStringList visited = visitedLinks();
    RSS::openLink(link.toString());
    if (!visited.contains(link.toString())) {
        visited << link.toString();
        storeVisitedLinks(visited);
        fillView();
    }
}

void RSSOverview::markAllRead()
{
    // Adds to the stored list, keeping links from earlier fetches; checking the growing list
    // stores a link shared by two items once.
    QStringList visited = visitedLinks();
    for (const RSSItem &item : *items)
        if (!visited.contains(item.link))
            visited << item.link;
    storeVisitedLinks(visited);
    fillView();
}

void RSSOverview::markAllUnread()
{
    // Empties the whole stored list, including links the feed no longer has.
    storeVisitedLinks(QStringList());
    fillView();
}
