// The detail pane beside the relevants dock: every type label whole and every help
// button inside the pane; and the title of the expanded view of the whole configuration.
// With VELKOR_SCREENSHOTS set, the windows are also written there as PNG files.
#include "gui/cmltree/cmlelemtypedesc.h"
#include "gui/cmltree/detailpanes.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/editor/editor_fixture.h"

#include <QDockWidget>
#include <QLabel>
#include <QScrollArea>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

namespace {

QString fixture()
{
    return qEnvironmentVariable("VELKOR_RELEVANTS_FIXTURE");
}

// Searches depth first and tests an item before its children, so the first match from the top of
// the tree wins. The match is case-sensitive, and nullptr means that nothing in the subtree starts
// with the prefix.
TIGCMLCfg *find(TIGCMLCfg *item, const QString &prefix)
{
    if (item->data(0, Qt::DisplayRole).toString().startsWith(prefix))
        return item;
    for (int row = 0; row < item->childCount(); ++row)
        if (TIGCMLCfg *found = find(qobject_cast<TIGCMLCfg *>(item->child(row)), prefix))
            return found;
    return nullptr;
}

// Does nothing while VELKOR_SCREENSHOTS is unset or empty. The result of save() is dropped, so a
// picture that cannot be written does not fail a test.
void keepPicture(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELKOR_SCREENSHOTS");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestPaneLayout : public QObject
{
    Q_OBJECT

private slots:
    void typeLabelsStayWholeBesideTheRelevants_data();
    void typeLabelsStayWholeBesideTheRelevants();
    void expandedViewOfTheWholeConfigurationIsTitledSo();
};

// Qt Test calls this before the test of the same name and then runs that test once per row. The
// item column is a prefix for find(), the other the width of the whole window, not of the pane.
void TestPaneLayout::typeLabelsStayWholeBesideTheRelevants_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("width");
    QTest::newRow("interface address") << "ipv4" << 1024;
    QTest::newRow("listen-on, narrow window") << "non-transparent" << 800;
    QTest::newRow("resolver server") << "server" << 1024;
    QTest::newRow("resolver server, wide window") << "server" << 1600;
}

void TestPaneLayout::typeLabelsStayWholeBesideTheRelevants()
{
    QFETCH(QString, item);
    QFETCH(int, width);
    OpenedEditor e(fixture());
    QVERIFY(e.opened);
    // The window is sized and the dock shown before the item is selected, so the pane has to fit
    // the space the dock leaves.
    e.window->resize(width, 700);
    e.window->relevantsDock->show();
    TIGCMLCfg *shown = find(e.window->rootItem(), item);
    QVERIFY(shown);
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(shown, 0));
    // The pane need not exist right after the selection. The QTRY_ macros keep the event loop
    // running until the condition holds or a timeout fails the test.
    QTRY_VERIFY(!shown->detail.isNull());
    auto *pane = qobject_cast<ItemDetail *>(shown->detail.data());
    QVERIFY(pane);
    QTRY_VERIFY(pane->isVisible() && pane->width() > 0);
    auto *scroll = pane->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QWidget *viewport = scroll->viewport();
    const QList<CmlElemTypeDesc *> descriptions = pane->findChildren<CmlElemTypeDesc *>();
    // Without this check a pane with no descriptions would pass the loops below untested.
    QVERIFY(!descriptions.isEmpty());
    // Whatever the layout settles on, every help button ends inside the visible part.
    auto helpInside = [&] {
        for (CmlElemTypeDesc *description : descriptions) {
            if (!description->isVisible())
                continue;
            // QRect::right() is left plus width minus one. In a viewport 300 wide, a button 20
            // wide at 280 ends at 299 and fits; at 281 it ends at 300 and fails.
            const QRect at(description->toolButton->mapTo(viewport, QPoint(0, 0)), description->toolButton->size());
            if (at.left() < 0 || at.right() >= viewport->width())
                return false;
        }
        return true;
    };
    QTRY_VERIFY(helpInside());
    // A label's height follows its width one layout pass later: wait for the layout to settle.
    auto labelsWhole = [&] {
        for (CmlElemTypeDesc *description : descriptions) {
            QLabel *label = description->label;
            if (description->isVisible() && label->height() < label->heightForWidth(label->width()))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(labelsWhole());
    keepPicture(e.window, QStringLiteral("pane-%1-%2").arg(item).arg(width));
    // The waits above yield just true or false. This pass takes the labels one by one, so a
    // failure prints the text of the label concerned, and it adds checks of the width and the side
    // edges.
    for (CmlElemTypeDesc *description : descriptions) {
        if (!description->isVisible())
            continue;
        // The label gets the room its text needs at its width: nothing is cut off.
        QLabel *label = description->label;
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(label->text()));
        const QRect at(label->mapTo(viewport, QPoint(0, 0)), label->size());
        QVERIFY2(at.left() >= 0 && at.right() < viewport->width(), qPrintable(label->text()));
    }
}

void TestPaneLayout::expandedViewOfTheWholeConfigurationIsTitledSo()
{
    OpenedEditor e(fixture());
    QVERIFY(e.opened);
    TIGCMLCfg *shown = find(e.window->rootItem(), "ipv4");
    QVERIFY(shown);
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(shown, 0));
    // The windows open before the call are remembered, so the view can be told from them as a new
    // top-level QTextBrowser.
    const QSet<QWidget *> before = [] {
        const QWidgetList list = QApplication::topLevelWidgets();
        return QSet<QWidget *>(list.begin(), list.end());
    }();
    shown->showExpandedAll();
    QTextBrowser *view = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!before.contains(w) && qobject_cast<QTextBrowser *>(w))
            view = static_cast<QTextBrowser *>(w);
    QVERIFY(view);
    // The view is asked for through the ipv4 item but covers the whole configuration, so that
    // item's path must not appear in the title.
    QVERIFY2(!view->windowTitle().contains(shown->path()), qPrintable(view->windowTitle()));
    QCOMPARE(view->windowTitle(), QString("Velkor gui: root"));
    QVERIFY(view->toPlainText().contains("hostname gw;"));
    keepPicture(view, QStringLiteral("expanded-all"));
    delete view;
}

QTEST_MAIN(TestPaneLayout)
#include "test_pane_layout.moc"
