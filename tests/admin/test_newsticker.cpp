// The news ticker and its overview on a feed served by a local HTTP server of the test:
// rotation and stepping, read links hidden, the overview's marks, links that are not
// http or https never opened, descriptions whose markup names workstation files loading
// nothing, and a ticker without an address staying hidden.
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

QTEST_MAIN(TestNewsTicker)
#include "test_newsticker.moc"
