// The news ticker and its overview on a feed served by a local HTTP server of the test:
// rotation and stepping, read links hidden, the overview's marks, links that are not
// http or https never opened, descriptions, titles and links whose markup names workstation
// files loading nothing, a ticker without an address staying hidden, and a hostile feed's
// answer (endless, silent, huge fields, redirects elsewhere) bounded with a word.
#include "gui/admin/rss.h"

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <climits>

#include "tests/admin/feed_server.h"
#include "tests/kit/fifo_guard.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/transport/scripted_answers.h"

namespace {

QSettings settings() { return QSettings(QStringLiteral("zev"), QStringLiteral("gui")); }

void click(QWidget *widget)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

QString headline(RSS *rss) { return rss->shownItems.value(rss->currentIndex).title; }

// The resident memory of this process in KiB.
qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString statusWord(QMainWindow &window) { return window.statusBar()->currentMessage(); }

} // namespace

class TestNewsTicker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void rotatesAndSteps();
    void openedLinkLeavesTheRotation();
    void overviewMarks();
    void overviewLoadsNothingNamed();
    void withoutAddressStaysHidden();
    void headlineLoadsNothingNamed();
    void endlessAnswerIsGivenUp();
    void silentFeedIsGivenUp();
    void hugeFieldsAreCut();
    void redirectsStayWithTheFeed_data();
    void redirectsStayWithTheFeed();

private:
    QTemporaryDir dir;
    QString opened;
};

void TestNewsTicker::initTestCase()
{
    // The browser of the preferences records what it is asked to open.
    opened = dir.filePath("opened");
    QFile browser(dir.filePath("browser"));
    QVERIFY(browser.open(QIODevice::WriteOnly));
    browser.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.toLocal8Bit() + "'\n");
    browser.close();
    browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings s = settings();
    s.setValue("fileBrowser/customBrowser", 1);
    s.setValue("fileBrowser/programName", browser.fileName());
    s.setValue("fileBrowser/programArgs", "%1");
}

void TestNewsTicker::init()
{
    QSettings s = settings();
    s.remove("rss");
    s.setValue("rss/exchangeRate", 1);
    QFile::remove(opened);
}

void TestNewsTicker::rotatesAndSteps()
{
    FeedServer server(feed({{"One", "http://news.test/1", "first"},
                            {"Two", "http://news.test/2", "second"},
                            {"Three", "https://news.test/3", "third"},
                            {"Four", "http://news.test/4", "fourth"},
                            {"Five", "http://news.test/5", "fifth"}}));
    settings().setValue(RSS::feedAddressKey(), server.address());
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    QVERIFY(!window.statusBar()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(rss->allItems.size(), 5, patience);
    QCOMPARE(server.requests, 1);
    QVERIFY(window.statusBar()->isVisible());
    QCOMPARE(headline(rss), QString("One"));
    QCOMPARE(rss->headlineLabel->toolTip(), QString("first"));
    QVERIFY(rss->nextLabel->isVisible() && rss->previousLabel->isVisible());

    // The period passes: the next headline.
    QTRY_COMPARE_WITH_TIMEOUT(headline(rss), QString("Two"), patience);
    rss->timer->stop();
    for (const char *expected : {"Three", "Four", "Five", "One"}) {
        click(rss->nextLabel);
        QCOMPARE(headline(rss), QString(expected));
    }
    click(rss->previousLabel);
    click(rss->previousLabel);
    QCOMPARE(headline(rss), QString("Four"));
    QCOMPARE(rss->currentLink, QString("http://news.test/4"));

    // A period of 0 s fires no faster than once a second.
    settings().setValue("rss/exchangeRate", 0);
    rss->changeNews(1);
    QCOMPARE(rss->timer->interval(), 1000);
}

void TestNewsTicker::openedLinkLeavesTheRotation()
{
    FeedServer server(feed({{"Safe", "https://news.test/safe", ""},
                            {"Script", "javascript:alert(1)", ""},
                            {"Local", "file:///etc/passwd", ""},
                            {"Twin", "https://news.test/safe", ""}}));
    settings().setValue(RSS::feedAddressKey(), server.address());
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    QTRY_COMPARE_WITH_TIMEOUT(rss->shownItems.size(), 4, patience);
    rss->timer->stop();

    click(rss->headlineLabel);
    // Both items of the link are read; the rotation starts again at the first unread one.
    QCOMPARE(settings().value("rss/visitedLinks").toStringList(), QStringList{"https://news.test/safe"});
    QCOMPARE(rss->shownItems.size(), 2);
    QCOMPARE(headline(rss), QString("Script"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), patience);

    // Neither a script nor a local file is opened; they are marked read all the same.
    {
        ScriptedAnswers boxes;
        click(rss->headlineLabel);
        click(rss->headlineLabel);
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(boxes.texts.first().contains("javascript:alert(1)"));
    }
    QVERIFY(rss->shownItems.isEmpty());
    QVERIFY(!window.statusBar()->isVisible());
    QVERIFY(!rss->timer->isActive());
    QFile log(opened);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("https://news.test/safe\n"));
}

void TestNewsTicker::overviewMarks()
{
    FeedServer server(feed({{"Alpha", "http://news.test/a", "<i>first</i>"},
                            {"Beta", "http://news.test/b", "second"},
                            {"Gamma", "http://news.test/c", "third"},
                            {"Delta", "http://news.test/d", "fourth"},
                            {"Epsilon", "http://news.test/e", "fifth"}}));
    settings().setValue(RSS::feedAddressKey(), server.address());
    settings().setValue("rss/visitedLinks", QStringList{"http://gone.test/", "http://news.test/b"});
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    QTRY_COMPARE_WITH_TIMEOUT(rss->shownItems.size(), 4, patience);

    // Read items are gray; "Mark all read" keeps what is there and adds the rest in order.
    QStringList seen;
    ShownDialogs overview([](QWidget *w) { return qobject_cast<RSSOverview *>(w) != nullptr; },
                          [&seen](QWidget *w) {
                              auto *dialog = static_cast<RSSOverview *>(w);
                              const QString html = dialog->findChild<QTextBrowser *>("textBrowser")->toHtml();
                              seen << dialog->windowTitle();
                              seen << QString::number(html.count("color:#808080")) + " gray";
                              dialog->findChild<QPushButton *>("pbMarkAllRead")->click();
                              const QString after = dialog->findChild<QTextBrowser *>("textBrowser")->toHtml();
                              seen << QString::number(after.count("color:#808080")) + " gray";
                              dialog->accept();
                          });
    click(rss->iconLabel);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, patience);
    QCOMPARE(seen, (QStringList{"Velkor RSS news", "1 gray", "5 gray"}));
    QCOMPARE(settings().value("rss/visitedLinks").toStringList(),
             (QStringList{"http://gone.test/", "http://news.test/b", "http://news.test/a", "http://news.test/c",
                          "http://news.test/d", "http://news.test/e"}));
    // Closed: nothing left to show, the status bar hides.
    QTRY_VERIFY_WITH_TIMEOUT(!rss->overviewOpen, patience);
    QVERIFY(!window.statusBar()->isVisible());
    QVERIFY(rss->shownItems.isEmpty());

    // "Mark all unread" forgets every link; closing brings the first item back.
    RSSOverview dialog(nullptr, &rss->allItems);
    dialog.findChild<QPushButton *>("pbMarkAllUnread")->click();
    QVERIFY(settings().value("rss/visitedLinks").toStringList().isEmpty());
    QCOMPARE(dialog.findChild<QTextBrowser *>("textBrowser")->toHtml().count("color:#808080"), 0);
    rss->rebuildNews();
    QVERIFY(window.statusBar()->isVisible());
    QCOMPARE(headline(rss), QString("Alpha"));
}

// The feed chooses the descriptions: a picture or a style sheet they name is never opened, by
// the first fill nor by a refill; the words around it show. The guard's FIFO lets an opener go
// at once, so a fault fails the count instead of hanging.
void TestNewsTicker::overviewLoadsNothingNamed()
{
    FifoGuard fifo;
    QVERIFY(fifo.isValid());
    const QString address = QUrl::fromLocalFile(fifo.path).toString();
    FeedServer server(feed({{"Picture", "http://news.test/p", "<![CDATA[<p>look<img src=\"" + fifo.path + "\">here</p>]]>"},
                            {"Address", "http://news.test/q", "&lt;img src=&quot;" + address + "&quot; width=9&gt;"},
                            {"Style", "http://news.test/s",
                             "<![CDATA[<table background=\"" + fifo.path + "\"><tr><td>cell</td></tr></table><link "
                                 "rel=\"stylesheet\" href=\"" + fifo.path + "\">]]>"}}));
    settings().setValue(RSS::feedAddressKey(), server.address());
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    QTRY_COMPARE_WITH_TIMEOUT(rss->allItems.size(), 3, patience);
    QVERIFY(rss->allItems.first().description.contains("<img"));

    QString shown;
    ShownDialogs overview([](QWidget *w) { return qobject_cast<RSSOverview *>(w) != nullptr; },
                          [&](QWidget *w) {
                              auto *browser = w->findChild<QTextBrowser *>("textBrowser");
                              w->grab();
                              w->findChild<QPushButton *>("pbMarkAllRead")->click();
                              w->grab();
                              shown = browser->toPlainText();
                              static_cast<QDialog *>(w)->accept();
                          });
    click(rss->iconLabel);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!rss->overviewOpen, patience);
    QVERIFY2(shown.contains("look") && shown.contains("here") && shown.contains("cell"), qPrintable(shown));
    QCOMPARE(fifo.opened(), 0);
}

void TestNewsTicker::withoutAddressStaysHidden()
{
    QMainWindow window;
    window.statusBar()->show();
    window.show();
    auto *rss = new RSS(&window);
    QVERIFY(!rss->container);
    QVERIFY(!rss->manager);
    QVERIFY(window.statusBar()->isVisible());
    // Not a web address: nothing is fetched either.
    settings().setValue(RSS::feedAddressKey(), "file:///etc/passwd");
    auto *local = new RSS(&window);
    QVERIFY(!local->manager);
}

// A link that closes the headline's attribute and names a FIFO of the workstation as a
// background, and a title with a picture: the headline shows the title as it is, nothing is
// opened at start nor when the overview shows them, and a click opens the link as the feed gave it.
void TestNewsTicker::headlineLoadsNothingNamed()
{
    FifoGuard fifo;
    QVERIFY(fifo.isValid());
    const QString link = "http://host.test/i/1' style='background-image:url(" + fifo.path + ")' x='";
    const QString title = "&lt;img src=\"" + fifo.path + "\"&gt;Breaking";
    FeedServer server(feed({{title, QString(link).replace("'", "&apos;"), "plain"},
                            {"Other", "http://host.test/i/2\" style=\"background:url(" + fifo.path + ")", ""}}));
    settings().setValue(RSS::feedAddressKey(), server.address());
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    QTRY_COMPARE_WITH_TIMEOUT(rss->shownItems.size(), 2, patience);
    rss->timer->stop();
    QCOMPARE(rss->currentLink, link);
    window.grab();
    QCOMPARE(rss->headlineLabel->text(), "<img src=\"" + fifo.path + "\">Breaking");
    click(rss->nextLabel);
    window.grab();

    bool drawn = false;
    ShownDialogs overview([](QWidget *w) { return qobject_cast<RSSOverview *>(w) != nullptr; },
                          [&drawn](QWidget *w) {
                              w->grab();
                              drawn = true;
                              static_cast<QDialog *>(w)->accept();
                          });
    click(rss->iconLabel);
    QTRY_VERIFY_WITH_TIMEOUT(drawn, patience);
    QTRY_VERIFY_WITH_TIMEOUT(!rss->overviewOpen, patience);
    QCOMPARE(fifo.opened(), 0);

    rss->timer->stop();
    for (int i = 0; i < 2 && rss->currentLink != link; ++i)
        click(rss->nextLabel);
    click(rss->headlineLabel);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), patience);
    QFile log(opened);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(log.readAll().startsWith("http://host.test/i/1'"), qPrintable(opened));
    QCOMPARE(fifo.opened(), 0);
}

// An answer without end: given up at the bound with a word in the status bar; the client
// took no more than the bound and what the connection holds, and it goes on answering.
void TestNewsTicker::endlessAnswerIsGivenUp()
{
    FeedServer server("", FeedServer::Endless);
    settings().setValue(RSS::feedAddressKey(), server.address());
    const qint64 before = residentKiB();
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    QTRY_VERIFY_WITH_TIMEOUT(statusWord(window).contains("larger than 4 MiB"), patience);
    QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, patience);
    QVERIFY2(server.sent < FeedServer::endlessBound, qPrintable(QString::number(server.sent)));
    QVERIFY(window.statusBar()->isVisible());
    QVERIFY(rss->allItems.isEmpty() && !rss->reply);
    QVERIFY2(residentKiB() - before < 96 * 1024, qPrintable(QString::number(residentKiB() - before)));
    bool answered = false;
    QTimer::singleShot(0, &window, [&answered] { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, patience);
}

// A feed that takes the request and says nothing: given up at the time bound with a word.
void TestNewsTicker::silentFeedIsGivenUp()
{
    FeedServer server("", FeedServer::Silent);
    settings().setValue(RSS::feedAddressKey(), server.address());
    RSS::setFetchBounds(RSS::defaultAnswerBound, 500);
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    RSS::setFetchBounds(RSS::defaultAnswerBound, RSS::defaultTimeBound);
    QTRY_VERIFY_WITH_TIMEOUT(statusWord(window).contains("longer than 0.5 s"), patience);
    QCOMPARE(server.requests, 1);
    QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, patience);
    QVERIFY(rss->allItems.isEmpty());
}

// A title of millions of characters and a long description and link: each cut to what the
// ticker and the overview show; the ticker turns and the overview opens.
void TestNewsTicker::hugeFieldsAreCut()
{
    const QString title(3'500'000, QChar('W'));
    FeedServer server(feed({{title, "http://news.test/" + QString(100'000, QChar('l')), QString(300'000, QChar('d'))},
                            {"Short", "http://news.test/s", "small"}}));
    settings().setValue(RSS::feedAddressKey(), server.address());
    QMainWindow window;
    window.resize(800, 400);
    window.show();
    auto *rss = new RSS(&window);
    QTRY_COMPARE_WITH_TIMEOUT(rss->shownItems.size(), 2, patience);
    const RSSItem &big = rss->allItems.first();
    QCOMPARE(big.title.size(), RSS::titleBound);
    QCOMPARE(big.link.size(), RSS::linkBound);
    QCOMPARE(big.description.size(), RSS::descriptionBound);
    QVERIFY(big.title.endsWith(QChar(0x2026)));
    QVERIFY(rss->headlineLabel->text().size() <= RSS::titleBound);
    QVERIFY(rss->headlineLabel->toolTip().size() <= 500);
    // The long headline does not widen the window.
    window.grab();
    QCOMPARE(window.width(), 800);
    QTRY_COMPARE_WITH_TIMEOUT(headline(rss), QString("Short"), patience);
    rss->timer->stop();
    QString shown;
    ShownDialogs overview([](QWidget *w) { return qobject_cast<RSSOverview *>(w) != nullptr; },
                          [&shown](QWidget *w) {
                              w->grab();
                              shown = w->findChild<QTextBrowser *>("textBrowser")->toPlainText();
                              static_cast<QDialog *>(w)->accept();
                          });
    click(rss->iconLabel);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), patience);
    QTRY_VERIFY_WITH_TIMEOUT(!rss->overviewOpen, patience);
    QVERIFY2(shown.contains("Short") && shown.size() < 2 * RSS::descriptionBound, qPrintable(shown.left(400)));
}

// Redirects go on only on the feed's own host, scheme and port; elsewhere (another name of
// the same listener, another address, another scheme, a file) the feed is not read, with a word.
void TestNewsTicker::redirectsStayWithTheFeed_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("followed");
    QTest::newRow("own path") << "/moved.xml" << true;
    QTest::newRow("another name") << "http://localhost:PORT/moved.xml" << false;
    QTest::newRow("another address") << "http://127.0.0.2:OTHER/feed.xml" << false;
    QTest::newRow("another scheme") << "https://127.0.0.1:PORT/moved.xml" << false;
    QTest::newRow("a file") << "file:///etc/passwd" << false;
}

void TestNewsTicker::redirectsStayWithTheFeed()
{
    QFETCH(QString, target);
    QFETCH(bool, followed);
    const QByteArray body = feed({{"Moved", "http://news.test/m", "here"}});
    FeedServer server(body);
    FeedServer other(body, FeedServer::Document, QHostAddress("127.0.0.2"));
    QVERIFY(other.isListening());
    server.redirects["/feed.xml"] = target.replace("OTHER", QString::number(other.serverPort()))
                                        .replace("PORT", QString::number(server.serverPort()))
                                        .toUtf8();
    settings().setValue(RSS::feedAddressKey(), server.address());
    QMainWindow window;
    window.show();
    auto *rss = new RSS(&window);
    if (followed) {
        QTRY_COMPARE_WITH_TIMEOUT(rss->shownItems.size(), 1, patience);
        QCOMPARE(server.paths, (QStringList{"/feed.xml", "/moved.xml"}));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(statusWord(window).contains("another host or scheme"), patience);
    QCOMPARE(server.paths, QStringList{"/feed.xml"});
    QCOMPARE(other.requests, 0);
    QVERIFY(rss->allItems.isEmpty());
}

QTEST_MAIN(TestNewsTicker)
#include "test_newsticker.moc"
