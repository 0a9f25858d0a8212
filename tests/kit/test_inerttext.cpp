// The kit's rich views load nothing their text names: a picture, a background, a style sheet
// or a page named by a FIFO of the workstation (absolute, as a file address, relative to a
// search path) is never opened, by the view's loader nor by Qt's document behind it (a plain
// view opens it); and no window's source makes a rich view of the plain Qt classes.
#include "gui/kit/inerttext.h"
#include "tests/kit/fifo_guard.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

namespace {

// Laid out and painted, as a shown window is.
void show(QWidget *widget)
{
    widget->resize(400, 300);
    widget->show();
    widget->grab();
}

} // namespace

class TestInertText : public QObject
{
    Q_OBJECT

    FifoGuard fifo;

    QString folder() const { return QFileInfo(fifo.path).absolutePath(); }

private slots:
    void initTestCase()
    {
        QVERIFY(fifo.isValid());
    }

    void viewsOpenNothingNamed_data()
    {
        QTest::addColumn<QString>("html");
        const QString path = fifo.path;
        const QString address = QUrl::fromLocalFile(path).toString();
        QTest::newRow("picture") << "<p>a<img src=\"" + path + "\">b</p>";
        QTest::newRow("picture address") << "<img src=\"" + address + "\" width=20 height=20>";
        QTest::newRow("relative picture") << QString("<img src=\"picture\">");
        QTest::newRow("background") << "<table background=\"" + path + "\"><tr><td>x</td></tr></table>";
        QTest::newRow("style sheet") << "<html><head><link rel=\"stylesheet\" href=\"" + path
                                            + "\"></head><body>x</body></html>";
    }

    void viewsOpenNothingNamed()
    {
        QFETCH(QString, html);
        InertTextBrowser browser;
        browser.setSearchPaths({folder()});
        browser.setHtml(html);
        show(&browser);
        InertTextEdit edit;
        edit.setHtml(html);
        show(&edit);
        // A paste is rich text too.
        edit.selectAll();
        edit.insertHtml(html);
        show(&edit);
        QCOMPARE(fifo.opened(), 0);
    }

    // The fixture sees what a plain view does with the same text.
    void plainViewOpensIt()
    {
        const int before = fifo.opened();
        {
            QTextBrowser plain;
            plain.setHtml("<img src=\"" + fifo.path + "\">");
            show(&plain);
        }
        QVERIFY(fifo.opened() > before);
    }

    // A link or a source leads to no page: only an anchor of the page itself is followed.
    void noPageIsLoaded()
    {
        const int before = fifo.opened();
        InertTextBrowser browser;
        browser.setHtml("<p>shown</p><a href=\"" + QUrl::fromLocalFile(fifo.path).toString()
                        + "\">away</a><p><a name=\"end\">end</a></p>");
        show(&browser);
        browser.setSource(QUrl::fromLocalFile(fifo.path));
        browser.setSource(QUrl::fromLocalFile(fifo.path), QTextDocument::HtmlResource);
        QVERIFY(browser.toPlainText().startsWith("shown"));
        browser.setSource(QUrl("#end"));
        QVERIFY(browser.toPlainText().startsWith("shown"));
        QCOMPARE(fifo.opened(), before);
    }

    // Every rich view of a window is the kit's: no source makes one of the plain classes, in
    // code or in a form, and no plain text view is given markup.
    void noWindowMakesAPlainRichView()
    {
        const QString root = QStringLiteral(VELKOR_SOURCE_DIR "/gui/");
        static const QRegularExpression plain(
            "new\\s+QText(Browser|Edit|Document)\\b"
            "|\\bQText(Browser|Edit|Document)\\s+\\w+\\s*[;({]"
            "|\\bQText(Browser|Edit|Document)\\s*\\("
            "|class=\"QText(Browser|Edit)\""
            "|QTextDocumentFragment::fromHtml|appendHtml\\s*\\(");
        QStringList found;
        QDirIterator it(root, {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).completeBaseName() == "inerttext" && path.startsWith(root + "kit/"))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (int n = 0; n < lines.size(); ++n)
                if (plain.match(QString::fromUtf8(lines.at(n))).hasMatch())
                    found << path.mid(root.size()) + ':' + QString::number(n + 1);
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
    }
};

QTEST_MAIN(TestInertText)
#include "test_inerttext.moc"
