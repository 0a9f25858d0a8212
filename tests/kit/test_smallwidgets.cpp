/*
 * Checks the kit's small helpers one by one: icons, self-removing files, a row-shading proxy, a
 * line edit that shows its default, actions and a combo box delegate. The proxy and the delegate
 * are called directly with model indexes, without a view. The program itself has two roles:
 * normally it runs the tests, but started with --print-application-dir it prints one path and
 * exits. applicationDirDropsBuildFolder() uses the second role by copying the running executable
 * into a folder of its choice and reading what the copy prints.
 */
#include "gui/kit/aboutdialog.h"
#include "gui/kit/appdir.h"
#include "gui/kit/comboboxdelegate.h"
#include "gui/kit/smallwidgets.h"
#include "gui/kit/temporaryfile.h"
#include "gui/kit/viewresources.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

// A square of a single colour, so that one pixel is enough to tell which source was painted.
QPixmap filled(const QColor &colour, int size = 16)
{
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void iconsAreCompiledIn()
    {
        initViewResources();
        // QIcon takes an unknown file name without complaint. Only the null pixmap shows that a
        // resource is absent, and the name goes along as the failure message.
        for (const char *name : {":/res/stop.svg", ":/res/ok.svg", ":/res/no.svg", ":/res/2downarrow.svg"})
            QVERIFY2(!QIcon(name).pixmap(16, 16).isNull(), name);
    }

    void temporaryFileRemovesItself()
    {
        QString kept;
        QString removed;
        {
            TemporaryFile first;
            TemporaryFile second;
            QVERIFY(first.fileName().startsWith(privateCopyDir() + "/VelkorGUItmp"));
            QVERIFY(first.fileName() != second.fileName());
            QVERIFY(QFile::exists(first.fileName()));
            // The file exists on disk from construction on, but has to be opened before it can be
            // written.
            QVERIFY(!first.isOpen());
            QVERIFY(first.open());
            first.write("x");
            // With automatic removal off, the file outlives its object. Both names are saved
            // before the scope ends, and the test deletes the kept file itself.
            second.setAutoRemove(false);
            removed = first.fileName();
            kept = second.fileName();
        }
        QVERIFY(!QFile::exists(removed));
        QVERIFY(QFile::exists(kept));
        QFile::remove(kept);
    }

    void createCopyCopiesEveryByte()
    {
        QTemporaryDir dir;
        QByteArray data;
        // 251 does not divide the usual power-of-two buffer sizes, so a block lost or copied twice
        // would shift the pattern: byte 1024 holds 1024 % 251 = 20, not 0.
        for (int i = 0; i < 2500; ++i)
            data.append(char(i % 251));
        QFile source(dir.filePath("source"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(data);
        source.close();
        // The caller owns the returned copy. It arrives open and positioned at its end, after 2500
        // bytes, so reading it needs a seek to 0 first.
        std::unique_ptr<TemporaryFile> copy(TemporaryFile::createCopy(source.fileName()));
        QVERIFY(copy);
        QVERIFY(copy->isOpen());
        QCOMPARE(copy->pos(), qint64(2500));
        copy->seek(0);
        QCOMPARE(copy->readAll(), data);
    }

    void createCopyOfUnreadableSourceIsNull_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("missing") << "/nonexistent/velkor/file";
        QTest::newRow("directory") << QDir::tempPath();
        // On Linux this file opens, but a read at offset 0 fails because nothing is mapped there.
        // That covers an error which appears only after a successful open.
        QTest::newRow("read fails") << "/proc/self/mem";
    }
    void createCopyOfUnreadableSourceIsNull()
    {
        QFETCH(QString, source);
        QVERIFY(!TemporaryFile::createCopy(source));
    }

    void createCopyThatCannotBeWrittenIsNull()
    {
        QTemporaryDir dir;
        // The copy is made in the temporary directory, and must not stay there.
        QTemporaryDir tmp;
        // A null result means that the variable was not set, which is different from set but
        // empty. The restoring code below relies on that difference.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        QFile source(dir.filePath("big"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        // The 64 KiB source is written before the limit is lowered; afterwards no file may grow
        // beyond 4096 bytes, so the copy must fail part way.
        source.write(QByteArray(64 * 1024, 'v'));
        source.close();
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Writing beyond the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. An unprivileged process may raise it again up to the
        // hard limit, but could not raise a lowered hard limit.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        TemporaryFile *copy = TemporaryFile::createCopy(source.fileName());
        // The limit and the environment are put back before any check, because a failing QVERIFY
        // leaves the function at once and would pass them on to the later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        QVERIFY(!copy);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void alternatingBackground()
    {
        QStandardItemModel model(3, 1);
        model.setData(model.index(0, 0), QColor(200, 200, 200), Qt::BackgroundRole);
        model.setData(model.index(1, 0), QColor(200, 200, 200), Qt::BackgroundRole);
        AlternatingRowBackground proxy;
        proxy.setSourceModel(&model);
        QCOMPARE(proxy.sortRole(), Qt::UserRole + 1);
        // Factors above 100 darken and those below 100 brighten. From 200, darker(108) gives about
        // 185 for the even row and darker(92) about 217 for the odd one.
        QCOMPARE(proxy.data(proxy.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(200, 200, 200).darker(108));
        QCOMPARE(proxy.data(proxy.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(200, 200, 200).darker(92));
        // A row whose source has no background gets none from the proxy either.
        QVERIFY(!proxy.data(proxy.index(2, 0), Qt::BackgroundRole).isValid());
    }

    void lineEditDefaultShowsTheDefault()
    {
        LineEditDefault edit;
        QSignalSpy real(&edit, &LineEditDefault::realTextChanged);
        QCOMPARE(edit.text(), QString("Using default ()"));
        edit.setDefaultValue("5");
        QCOMPARE(edit.text(), QString("Using default (5)"));
        QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Text), QColor(70, 140, 0));
        // The placeholder is the edit's ordinary text(), so callers need realText(), which stays
        // null until something has been entered.
        QVERIFY(edit.realText().isNull());
        edit.show();
        edit.setFocus();
        QApplication::setActiveWindow(&edit);
        // Focus events are sent directly, so the handlers run even if the window system does not
        // grant the focus.
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(&edit, &in);
        QCOMPARE(edit.text(), QString());
        QTest::keyClicks(&edit, "7");
        QCOMPARE(edit.realText(), QString("7"));
        // The spy was attached before the default was set, so showing the placeholder and clearing
        // it on focus did not count as changes; only the typed 7 did.
        QCOMPARE(real.count(), 1);
        QVERIFY(edit.isEdited());
        QTest::keyClick(&edit, Qt::Key_Backspace);
        // Erasing the last character makes the field unedited again, which is why the placeholder
        // returns when the focus leaves.
        QVERIFY(!edit.isEdited());
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(&edit, &out);
        QCOMPARE(edit.text(), QString("Using default (5)"));

        LineEditDefault given("42");
        QVERIFY(given.isEdited());
        QCOMPARE(given.text(), QString("42"));
        QCOMPARE(given.realText(), QString("42"));
    }

    void actionTwoIcons()
    {
        const QIcon on(filled(Qt::green));
        const QIcon off(filled(Qt::red));
        ActionTwoIcons action("Toggle", on, off, false, nullptr);
        QVERIFY(action.isCheckable());
        // Equal cache keys mean shared icon data, so the icons are identified without comparing
        // pixels.
        QCOMPARE(action.icon().cacheKey(), off.cacheKey());
        action.toggle();
        QCOMPARE(action.icon().cacheKey(), on.cacheKey());
    }

    void overlayPaintsOverTheBase()
    {
        QPixmap overlay(16, 16);
        // A new pixmap has undefined content; without this fill the area outside the green square
        // could hide the base.
        overlay.fill(Qt::transparent);
        {
            // The scope ends the painter before the pixmap is handed to an icon.
            QPainter painter(&overlay);
            painter.fillRect(0, 0, 8, 8, Qt::green);
        }
        OverlayIcon icon{QIcon(filled(Qt::blue, 32)), QIcon(overlay), 16};
        const QImage image = icon.pixmap(16, 16, QIcon::Normal, QIcon::On).toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        // Pixel (2, 2) lies inside the 8 by 8 square of the overlay. Pixel (12, 12) lies in its
        // transparent part, where the base, scaled from 32 to 16, shows through.
        QCOMPARE(QColor(image.pixel(2, 2)), QColor(Qt::green));
        QCOMPARE(QColor(image.pixel(12, 12)), QColor(Qt::blue));

        OverlayIcon missingOverlay(":/res/stop.svg", "/nonexistent.png", 16);
        QVERIFY(!missingOverlay.pixmap(16, 16).isNull());
    }

    void paintedActionHasAnIcon()
    {
        PaintedAction action("Paint", QImage(), nullptr);
        // A null image still yields an icon of 32 by 32. value(0) gives an invalid size for an
        // empty list, so a missing icon fails the comparison instead of reading out of range.
        QCOMPARE(action.icon().availableSizes().value(0), QSize(32, 32));
    }

    void aboutDialog()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("About Velkor GUI"));
        QVERIFY(dialog.version->text().startsWith("Version: "));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    void comboDelegateRestrictions()
    {
        const QStringList items{"keep", "copy", "move", "skip", "drop"};
        QStandardItemModel model(2, 2);
        const QString limited = "limited";
        model.setData(model.index(0, 1), limited, Qt::UserRole + 2);
        model.setData(model.index(0, 1), 2, Qt::UserRole);
        ComboBoxDelegate delegate(1, items);
        // Rows whose UserRole + 2 data equals "limited" are offered items 0 and 4 only, that is
        // "keep" and "drop". UserRole holds the chosen index into the full list.
        delegate.addRestriction(Qt::UserRole + 2, limited, {0, 4});
        QSignalSpy changed(&delegate, &ComboBoxDelegate::valueChanged);
        QWidget parent;
        QStyleOptionViewItem option;

        // The delegate was made for column 1, so column 0 gets no editor.
        QVERIFY(!delegate.createEditor(&parent, option, model.index(0, 0)));
        auto *editor = qobject_cast<QComboBox *>(delegate.createEditor(&parent, option, model.index(0, 1)));
        QVERIFY(editor);
        QCOMPARE(editor->count(), 2);
        QCOMPARE(editor->itemText(1), QString("drop"));
        delegate.setEditorData(editor, model.index(0, 1));
        QCOMPARE(editor->currentIndex(), 0); // item 2 is not offered here
        // Position 1 in this editor is "drop", item 4 of the full list. The stored number is the
        // index 4, not the position 1, and the text is stored beside it for display.
        editor->setCurrentIndex(1);
        delegate.setModelData(editor, &model, model.index(0, 1));
        QCOMPARE(model.data(model.index(0, 1), Qt::UserRole).toInt(), 4);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QString("drop"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).toInt(), 4);
        delegate.setModelData(editor, &model, model.index(0, 1));
        QCOMPARE(changed.count(), 1); // unchanged: nothing stored

        // Row 1 carries no "limited" mark and is offered all five items.
        auto *free = qobject_cast<QComboBox *>(delegate.createEditor(&parent, option, model.index(1, 1)));
        QCOMPARE(free->count(), 5);

        // A later restriction replaces the earlier list; indexes beyond the items are empty.
        delegate.addRestriction(Qt::UserRole + 2, limited, {3, 9});
        auto *replaced = qobject_cast<QComboBox *>(delegate.createEditor(&parent, option, model.index(0, 1)));
        QCOMPARE(replaced->count(), 2);
        QCOMPARE(replaced->itemText(0), QString("skip"));
        QCOMPARE(replaced->itemText(1), QString());
    }

    void applicationDirDropsBuildFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        // "Debug" with a capital and "release" in lower case are both dropped from the end of the
        // path, while "bin" stays.
        QTest::newRow("debug") << "app/Debug" << "app";
        QTest::newRow("release") << "app/release" << "app";
        QTest::newRow("plain") << "app/bin" << "app/bin";
    }
    void applicationDirDropsBuildFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString program = dir.filePath(folder + "/probe");
        // QFile::copy() keeps the permissions, so the copy can be started.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QProcess probe;
        probe.start(program, {"--print-application-dir"});
        QVERIFY(probe.waitForFinished(30000));
        // The temporary directory may be reached through a symbolic link, so the expected path is
        // resolved first. trimmed() removes the newline that main() prints.
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                 QDir(dir.path()).canonicalPath() + "/" + expected);
    }
};

// Written by hand instead of QTEST_MAIN, because the extra argument has to be caught before QTest
// parses the command line and rejects what it does not know.
int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--print-application-dir") == 0) {
        // The application object must exist before its path can be asked for. The core class is
        // enough and needs no display.
        QCoreApplication app(argc, argv);
        std::printf("%s\n", qPrintable(applicationDir()));
        return 0;
    }
    QApplication app(argc, argv);
    TestSmallWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_smallwidgets.moc"
