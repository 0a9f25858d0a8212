// The title of the expanded view of the whole configuration. With VELKOR_SCREENSHOTS
// set, the window is also written there as a PNG file.
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "tests/editor/editor_fixture.h"

#include <QTextBrowser>
#include <QtTest>

namespace {

QString fixture()
{
    return qEnvironmentVariable("VELKOR_RELEVANTS_FIXTURE");
}

TIGCMLCfg *find(TIGCMLCfg *item, const QString &prefix)
{
    if (item->data(0, Qt::DisplayRole).toString().startsWith(prefix))
        return item;
    for (int row = 0; row < item->childCount(); ++row)
        if (TIGCMLCfg *found = find(qobject_cast<TIGCMLCfg *>(item->child(row)), prefix))
            return found;
    return nullptr;
}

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
    void expandedViewOfTheWholeConfigurationIsTitledSo();
};

void TestPaneLayout::expandedViewOfTheWholeConfigurationIsTitledSo()
{
    OpenedEditor e(fixture());
    QVERIFY(e.opened);
    TIGCMLCfg *shown = find(e.window->rootItem(), "ipv4");
    QVERIFY(shown);
    e.window->treeView()->setCurrentIndex(e.window->model()->indexForItem(shown, 0));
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
    QVERIFY2(!view->windowTitle().contains(shown->path()), qPrintable(view->windowTitle()));
    QCOMPARE(view->windowTitle(), QString("Velkor gui: root"));
    QVERIFY(view->toPlainText().contains("hostname gw;"));
    keepPicture(view, QStringLiteral("expanded-all"));
    delete view;
}

QTEST_MAIN(TestPaneLayout)
#include "test_pane_layout.moc"
