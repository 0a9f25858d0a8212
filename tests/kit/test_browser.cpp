/*
 * Exercises openDocument() and the Browser window with local pages, a live web engine and the
 * settings store. Settings under fileBrowser decide whether an address goes to an outside program;
 * for those tests a shell script takes the program's place and writes its arguments to a file,
 * which is polled. Message boxes hold up the call that raised them, so a timer started beforehand
 * closes them and notes what they said. The settings are cleared before each test, so a test that
 * needs the outside program sets it up itself.
 */
#include "gui/kit/browser.h"
#include "gui/kit/browserwindow.h"
#include "gui/kit/preferences.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>
#include "tests/kit/patience.h"

namespace {

// QSettings cannot be copied; returning it works because C++17 builds the object directly in the
// caller. Objects for the same settings share their values within a process, so what one store()
// call sets is seen through the next.
QSettings store()
{
    return QSettings("zev", "gui");
}

// Filled in by closeNextBox() through a pointer, so it has to stay alive until a box has shown. A
// count of 1 tells that a box came; the texts alone could be empty in either case.
struct BoxSeen
{
    int count = 0;
    QString text;
    QString detail;
    QStringList buttons;
};

// Closes the next modal message box with OK, whenever it shows, and records what it said.
void closeNextBox(BoxSeen *seen)
{
    // Has no parent and outlives this function: it removes itself after the first message box it
    // meets.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [seen, poll] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // No modal widget, or one of another kind such as an input dialog, leaves the timer
        // running for the next tick.
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        ++seen->count;
        seen->text = box->text();
        seen->detail = box->detailedText();
        for (QAbstractButton *button : box->buttons())
            seen->buttons << button->text();
        // Ends the box, so the call that raised it goes on. The box needs a standard OK button,
        // since button() gives null without one.
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(20);
}

void writeFile(const QString &path, const QByteArray &data)
{
    // The destructor closes the file on return, so the data is written out before the caller reads
    // the file or runs it as a script. A failed open returns from this helper only.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A browser program that writes each argument it gets on a line of its own.
QString makeStub(const QTemporaryDir &dir)
{
    // The blank in the name shows that the program setting is taken whole and not split into
    // words.
    const QString stub = dir.filePath("browser stub");
    // The script writes to a .tmp file and then renames it, so a polling test finds either no file
    // or the complete list, never half of it. arg() replaces every %1 with the path, while the %s
    // meant for printf is no place marker and stays.
    writeFile(stub, QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                        .arg(dir.filePath("args"))
                        .toUtf8());
    // A newly written file is not executable, and the script could not be started without this.
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return stub;
}

Browser *openBrowser()
{
    // Closed windows may still exist as top-level widgets, so only a visible one counts. Null
    // means none has shown yet, which lets the caller poll.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *browser = qobject_cast<Browser *>(widget); browser && browser->isVisible())
            return browser;
    return nullptr;
}

QStringList stubArguments(const QTemporaryDir &dir)
{
    QFile file(dir.filePath("args"));
    // Until the script has run there is no file; the empty list then makes the polling comparison
    // try again.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Drops the empty piece after the last line break. An empty argument would vanish too, so
    // these tests cannot show one.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setBrowserHost(kitBrowserHost()); }

    void init() { store().clear(); }

    void missingFileShowsTheBoxWhateverTheReportFlag()
    {
        BoxSeen seen;
        // Has to come before openDocument(), which does not return until the box is closed.
        closeNextBox(&seen);
        QVERIFY(!openDocument(QUrl::fromLocalFile("/nonexistent/doc/html/index.html"), nullptr, false));
        QCOMPARE(seen.count, 1);
        QCOMPARE(seen.text, QString("The file to be displayed ('/nonexistent/doc/html/index.html') does not exist."));
    }

    void customBrowserGetsTheAddressAsOneArgument()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("with blanks"));
        const QString page = dir.filePath("with blanks/page one.html");
        writeFile(page, "<html></html>");
        store().setValue("fileBrowser/customBrowser", 1);
        store().setValue("fileBrowser/programName", makeStub(dir));
        // The setting is split into arguments first and %1 is filled in afterwards. The quotes
        // hold at=%1 together and are then removed, so three arguments arrive even though the
        // address contains a blank.
        store().setValue("fileBrowser/programArgs", "--new-window \"at=%1\" %1");
        const QUrl url = QUrl::fromLocalFile(page);
        QVERIFY(openDocument(url, nullptr, false));
        QTRY_COMPARE_WITH_TIMEOUT(stubArguments(dir), (QStringList{"--new-window", "at=" + url.toString(), url.toString()}), patience);
        // Guards the test itself: if toString() wrote the blank as %20, the comparison above would
        // prove nothing about splitting.
        QVERIFY(url.toString().contains(' '));
    }

    void customBrowserWithoutPlaceholder()
    {
        QTemporaryDir dir;
        store().setValue("fileBrowser/customBrowser", 1);
        store().setValue("fileBrowser/programName", makeStub(dir));
        // Without %1 the address is not passed at all. The semicolon reaches the program as an
        // ordinary character of the first argument, because no shell reads the line.
        store().setValue("fileBrowser/programArgs", "--plain; rm -rf x");
        QVERIFY(openDocument(QUrl("https://example.invalid/a b?q=1;x"), nullptr, false));
        QTRY_COMPARE_WITH_TIMEOUT(stubArguments(dir), (QStringList{"--plain;", "rm", "-rf", "x"}), patience);
    }

    void onlyWebMailAndFileAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("smb") << "smb://host/share";
        QTest::newRow("custom handler") << "x-handler://run";
    }
    void onlyWebMailAndFileAddressesOpen()
    {
        QFETCH(QString, url);
        QTemporaryDir dir;
        store().setValue("fileBrowser/customBrowser", 1);
        store().setValue("fileBrowser/programName", makeStub(dir));
        store().setValue("fileBrowser/programArgs", "%1");
        QVERIFY(!openDocument(QUrl(url), nullptr, false));
        // A start that must not happen can't be polled for, so the script gets 200 ms in which it
        // would have left its file.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(dir.filePath("args")));
    }

    void failedStartIsReportedWithTheCommand()
    {
        store().setValue("fileBrowser/customBrowser", 1);
        store().setValue("fileBrowser/programName", "/nonexistent/browser");
        store().setValue("fileBrowser/programArgs", "%1");
        BoxSeen seen;
        closeNextBox(&seen);
        QVERIFY(!openDocument(QUrl("http://127.0.0.1/"), nullptr, true));
        QCOMPARE(seen.count, 1);
        QVERIFY(seen.text.startsWith("Failed to open the browser."));
        // The detail shows the command as it was tried, with %1 already replaced by the address.
        QCOMPARE(seen.detail, QString("Failed to start the following command:\n\n/nonexistent/browser http://127.0.0.1/"));
        QVERIFY(seen.buttons.contains("Browser Preferences"));
    }

    void browserPreferencesButtonOpensTheBrowserPage()
    {
        store().setValue("fileBrowser/customBrowser", 1);
        store().setValue("fileBrowser/programName", "/nonexistent/browser");
        QStringList tabs;
        auto *poll = new QTimer;
        // One timer serves both dialogs in turn. It presses the button in the message box, keeps
        // running, and on a later tick finds the preferences, notes their tabs and closes them.
        // Stopping after the first dialog would leave the second one open and the test stuck.
        connect(poll, &QTimer::timeout, [poll, &tabs] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == "Browser Preferences")
                        button->click();
            } else if (auto *dialog = qobject_cast<Preferences *>(modal)) {
                for (int i = 0; i < dialog->tabWidget->count(); ++i)
                    tabs << dialog->tabWidget->tabText(i);
                poll->stop();
                poll->deleteLater();
                dialog->accept();
            }
        });
        poll->start(20);
        QVERIFY(!openDocument(QUrl("https://127.0.0.1/"), nullptr, true));
        // Opened from this button, the preferences show the one page that matters and no other
        // tabs.
        QCOMPARE(tabs, QStringList{"Browser"});
    }

    void zoomStaysWithinLimits()
    {
        Browser browser;
        // Each step multiplies by 1.1, and 1.1 to the 14th is about 3.7975. The next step would
        // give 4.177 and is held at 4.0.
        for (int i = 0; i < 14; ++i)
            browser.zoomInAction->trigger();
        QVERIFY(qAbs(browser.zoomFactor() - 3.7975) < 0.001);
        browser.zoomInAction->trigger();
        QCOMPARE(browser.zoomFactor(), 4.0);
        browser.zoomResetAction->trigger();
        QCOMPARE(browser.zoomFactor(), 1.0);
        // Counted from the 1.0 of the reset: dividing by 1.1 sixteen times gives about 0.2176. The
        // 17th step would reach 0.198 and stops at 0.2, where a further step changes nothing.
        for (int i = 0; i < 16; ++i)
            browser.zoomOutAction->trigger();
        QVERIFY(qAbs(browser.zoomFactor() - 0.2176) < 0.001);
        browser.zoomOutAction->trigger();
        QCOMPARE(browser.zoomFactor(), 0.2);
        browser.zoomOutAction->trigger();
        QCOMPARE(browser.zoomFactor(), 0.2);
    }

    void opensLocalPageAndFindsAWord()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath("index.html");
        // The blanks around the title and its small first letter are there on purpose: the window
        // title is expected trimmed and with a capital.
        writeFile(page, "<html><head><title>  manual index </title></head>"
                        "<body><p>The appliance filters traffic.</p></body></html>");
        QVERIFY(openDocument(QUrl::fromLocalFile(page), nullptr, false));
        QPointer<Browser> browser;
        QTRY_VERIFY_WITH_TIMEOUT((browser = openBrowser()), patience);
        QTRY_COMPARE_WITH_TIMEOUT(browser->windowTitle(), QString("Manual index - Velkor Help"), patience);

        // Set up before the search, since a spy records only signals sent after its creation.
        QSignalSpy found(browser->webView()->page(), &QWebEnginePage::findTextFinished);
        // Find Next before any search asks for the text.
        QTimer::singleShot(0, [] {
            // Queued before the trigger, so it runs from the event loop once the modal prompt is
            // up. A failed check here leaves only the lambda, not the test.
            auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            QCOMPARE(prompt->windowTitle(), QString("Find"));
            prompt->setTextValue("filters");
            prompt->accept();
        });
        browser->findNextAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, patience);
        QCOMPARE(found.at(0).at(0).value<QWebEngineFindTextResult>().numberOfMatches(), 1);

        // Repeating a search that finds nothing says so in the status bar.
        QTimer::singleShot(0, [] {
            auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            // The prompt offers the text of the last search again.
            QCOMPARE(prompt->textValue(), QString("filters"));
            prompt->setTextValue("absentword");
            prompt->accept();
        });
        BoxSeen seen;
        browser->findAction->trigger();
        // The warning comes once the engine has answered.
        closeNextBox(&seen);
        QTRY_COMPARE_WITH_TIMEOUT(seen.count, 1, patience);
        QCOMPARE(seen.text, QString("Text was not found."));
        browser->findNextAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(browser->statusBar()->currentMessage(),
                                  QString("The text 'absentword' not found"), patience);
        browser->close();
    }

    // The manual's link to an outside address goes to the chosen browser; the window keeps its
    // page (it looks up no host name).
    void outsideLinksLeaveTheWindow()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath("index.html");
        writeFile(page, "<html><head><title>index</title></head><body>"
                        "<a id='out' href='http://vendor.invalid/support?x=1'>support</a></body></html>");
        store().setValue("fileBrowser/customBrowser", 1);
        store().setValue("fileBrowser/programName", makeStub(dir));
        store().setValue("fileBrowser/programArgs", "%1");
        // Built directly, because with these settings openDocument() would hand the page itself to
        // the script.
        Browser browser;
        QSignalSpy loaded(browser.webView(), &QWebEngineView::loadFinished);
        browser.loadUrl(QUrl::fromLocalFile(page));
        // The link exists only once the page has loaded; a click sent earlier would find no
        // element.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, patience);
        browser.webView()->page()->runJavaScript("document.getElementById('out').click()");
        QTRY_COMPARE_WITH_TIMEOUT(stubArguments(dir), QStringList{"http://vendor.invalid/support?x=1"}, patience);
        QCOMPARE(browser.webView()->url(), QUrl::fromLocalFile(page));
    }

    void navigationFollowsTheHistory()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.html"), "<html><head><title>first</title></head><body>a</body></html>");
        writeFile(dir.filePath("b.html"), "<html><body>no title</body></html>");
        Browser browser;
        QSignalSpy loaded(browser.webView(), &QWebEngineView::loadFinished);
        browser.loadUrl(QUrl::fromLocalFile(dir.filePath("a.html")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, patience);
        QTRY_COMPARE_WITH_TIMEOUT(browser.windowTitle(), QString("First - Velkor Help"), patience);
        QVERIFY(!browser.backAction->isEnabled());
        browser.loadUrl(QUrl::fromLocalFile(dir.filePath("b.html")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, patience);
        // Polled, as the history and the actions that depend on it may be updated after the load
        // has been reported.
        QTRY_VERIFY_WITH_TIMEOUT(browser.backAction->isEnabled(), patience);
        QVERIFY(!browser.forwardAction->isEnabled());
        // A page without a title keeps the window title of the page before.
        QTest::qWait(300);
        QCOMPARE(browser.windowTitle(), QString("First - Velkor Help"));
        browser.backAction->trigger();
        // Going back loads the page anew, so it counts as the third load.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 3, patience);
        QTRY_VERIFY_WITH_TIMEOUT(browser.forwardAction->isEnabled(), patience);
    }
};

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists. That is why main() is written out here instead of coming from
    // QTEST_MAIN.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_browser.moc"
