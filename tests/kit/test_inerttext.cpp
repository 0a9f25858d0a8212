// The kit's rich views load nothing their text names: a picture, a background, a style sheet
// or a page named by a FIFO of the workstation (absolute, as a file address, relative to a
// search path) is never opened, by the view's loader nor by Qt's document behind it; and the
// same holds for the document of every widget, of Qt's own classes too (a document of
// no widget opens it).
#include "gui/kit/inerttext.h"
#include "gui/kit/plaintext.h"
#include "tests/kit/fifo_guard.h"
#include "tests/kit/tooltips.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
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

    // The fixture sees what a document does with the same text when no widget shows it.
    void plainDocumentOpensIt()
    {
        const int before = fifo.opened();
        QTextDocument plain;
        plain.setHtml("<img src=\"" + fifo.path + "\">");
        plain.documentLayout()->documentSize();
        QVERIFY(fifo.opened() > before);
    }

    // Whatever widget shows a rich text, Qt's own classes or a subclass, its document loads
    // nothing the text names, at the first text and at a later one.
    void everyWidgetsDocumentLoadsNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("rich label") << 0;
        QTest::newRow("message box") << 1;
        QTest::newRow("rich tooltip") << 2;
        QTest::newRow("text edit") << 3;
        QTest::newRow("plain text edit") << 4;
        QTest::newRow("text view subclass") << 5;
    }

    void everyWidgetsDocumentLoadsNothing()
    {
        QFETCH(int, kind);
        const int before = fifo.opened();
        const QString path = fifo.path;
        const QString address = QUrl::fromLocalFile(path).toString();
        const QString html = "<p style='background-image:url(" + path + ")'>a<img src=\"" + address
                             + "\">b</p><table background=\"" + path + "\"><tr><td>c</td></tr></table>";
        const QString again = "<b>again</b><img src=\"" + path + "\" width=9 height=9>";
        class View : public QTextBrowser
        {
        };
        switch (kind) {
        case 0: {
            QLabel label;
            label.setTextFormat(Qt::RichText);
            label.setText(html);
            show(&label);
            label.setText(again);
            label.adjustSize();
            label.grab();
            break;
        }
        case 1: {
            QMessageBox box(QMessageBox::Warning, "Velkor GUI", html);
            box.setTextFormat(Qt::RichText);
            box.setInformativeText(again);
            box.show();
            box.grab();
            break;
        }
        case 2: {
            QPushButton marked("own");
            marked.setToolTip(html);
            markRichToolTips(&marked);
            marked.show();
            QLabel *tip = restOn(&marked, {5, 5});
            QVERIFY(tip);
            QCOMPARE(tip->text(), html);
            marked.setToolTip(again);
            QVERIFY(restOn(&marked, {6, 6}));
            break;
        }
        case 3: {
            QTextEdit edit;
            edit.setHtml(html);
            show(&edit);
            edit.insertHtml(again);
            show(&edit);
            break;
        }
        case 4: {
            QPlainTextEdit edit;
            edit.appendHtml(html);
            edit.appendHtml(again);
            show(&edit);
            break;
        }
        default: {
            View view;
            view.setHtml(html);
            show(&view);
            view.document()->setHtml(again);
            show(&view);
            break;
        }
        }
        QCOMPARE(fifo.opened(), before);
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
};

QTEST_MAIN(TestInertText)
#include "test_inerttext.moc"
