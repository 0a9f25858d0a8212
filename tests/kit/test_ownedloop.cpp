// A window asked to go while one of its own loops runs (a question, an input, a chooser, a
// dialog, a menu, a wait): the loop ends at once as cancelled, the code after it learns that
// its window went, and the window goes only once that code has returned.
#include "tests/kit/shown_dialogs.h"
#include "tests/kit/source_scan.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDirIterator>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// What the code after the loop found; kept by the test, as the window goes.
struct Found {
    bool done = false;
    bool taken = true;
    bool went = false;
    int closesDuringLoop = -1;
    QString afterwards;
};

// A window whose code asks in a loop of its own and reads itself afterwards, as a window's
// slot does.
class Asker : public QWidget
{
public:
    Asker(Found *found, QWidget *parent = nullptr) : QWidget(parent, Qt::Window), found(found)
    {
        setWindowTitle("Asker");
    }

    // Returns whether the loop's answer was taken (not cancelled).
    std::function<bool(Asker *)> ask;
    int closes = 0;

    void run()
    {
        found->taken = ask(this);
        found->went = windowGoing(this);
        found->closesDuringLoop = closes;
        found->afterwards = windowTitle(); // still the window's own memory
        found->done = true;
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }

private:
    Found *found;
};

// A window shown for ASKER's code.
bool isAskersLoop(QWidget *window, QWidget *asker)
{
    for (QObject *o = window->parent(); o; o = o->parent())
        if (o == asker)
            return true;
    return false;
}

// The sources' classes that are dialogs or menus: Qt's own and every class of ROOT that
// derives from one, through any number of steps.
QSet<QString> loopClasses(const QString &root)
{
    QSet<QString> found{"QDialog", "QMessageBox", "QInputDialog", "QFileDialog", "QColorDialog", "QFontDialog",
                        "QWizard", "QMenu", "QProgressDialog"};
    QMultiHash<QString, QString> derived;
    static const QRegularExpression declaration(QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+(\\w+)"));
    QDirIterator it(root, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QRegularExpressionMatch &m : declaration.globalMatch(QString::fromUtf8(file.readAll())))
            derived.insert(m.captured(2), m.captured(1));
    }
    QStringList todo(found.begin(), found.end());
    while (!todo.isEmpty())
        for (const QString &child : derived.values(todo.takeLast()))
            if (!found.contains(child)) {
                found.insert(child);
                todo << child;
            }
    return found;
}

// The places of TEXT where a nested loop runs past the kit: Qt's static questions and
// choosers, a processEvents, and the exec of an event loop, a dialog or a menu (a variable
// of one of CLASSES, declared there or in DECLARED, its header).
QStringList loopsPastTheKit(const QString &file, const QString &text, const QString &declared,
                            const QSet<QString> &classes)
{
    static const QRegularExpression statics(QStringLiteral(
        "\\b(?:QMessageBox::(?:information|warning|critical|question|about|aboutQt)|QInputDialog::get\\w+|"
        "QFileDialog::get\\w+|QColorDialog::getColor|QFontDialog::getFont)\\b|"
        "\\b(?:QCoreApplication|QApplication|qApp)\\s*(?:::|->)\\s*processEvents\\s*\\("));
    static const QRegularExpression variable(QStringLiteral("\\b(?:\\w+\\s*\\*\\s*)?(\\w+)\\s*=\\s*new\\s+(\\w+)\\b|"
                                                            "\\b(\\w+)\\s*(?:<[^>;]*>)?\\s*\\*?\\s*(\\w+)\\s*[({;=,)]"));
    QSet<QString> loops{"QEventLoop"};
    loops.unite(classes);
    QSet<QString> names;
    for (const QRegularExpressionMatch &m : variable.globalMatch(declared + text)) {
        if (loops.contains(m.captured(2)))
            names.insert(m.captured(1));
        if (loops.contains(m.captured(3)))
            names.insert(m.captured(4));
    }
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        if (line.startsWith(QLatin1String("//")))
            continue;
        bool past = statics.match(line).hasMatch();
        static const QRegularExpression exec(QStringLiteral("\\b(\\w+)\\s*(?:\\.|->)\\s*exec\\s*\\("));
        for (const QRegularExpressionMatch &m : exec.globalMatch(line))
            past = past || names.contains(m.captured(1));
        if (past)
            found << QStringLiteral("%1:%2: %3").arg(file).arg(n + 1).arg(line);
    }
    return found;
}

QStringList loopsPastTheKitUnder(const QString &root, const QSet<QString> &classes)
{
    // The kit's own runs of them.
    return scanSources(root, {QStringLiteral("/kit/ownedloop.cpp")},
                       [&classes](const QString &file, const QString &text, const QString &declared) {
                           return loopsPastTheKit(file, text, declared, classes);
                       });
}

} // namespace

class TestOwnedLoop : public QObject
{
    Q_OBJECT

private slots:
    void windowAskedToGoDuringItsLoop_data();
    void windowAskedToGoDuringItsLoop();
    void nestedLoopsAllEndAndTheWindowGoesAfterTheOuter();
    void aWaitRunsToItsOwnEndBeforeItsWindowGoes();
    void aSaveChooserProposesTheNameGiven();
    void theCheckFindsAWindowWrittenTheOldWay();
    void noWindowRunsALoopPastTheKit();
};

void TestOwnedLoop::windowAskedToGoDuringItsLoop_data()
{
    QTest::addColumn<QString>("loop");
    QTest::addColumn<QString>("going");
    const QStringList loops{"box", "input", "number", "file", "colour", "dialog", "menu"};
    for (const QString &loop : loops)
        for (const char *going : {"deleteLater", "close", "parent deleted"})
            QTest::addRow("%s, %s", qPrintable(loop), going) << loop << QString(going);
}

void TestOwnedLoop::windowAskedToGoDuringItsLoop()
{
    QFETCH(QString, loop);
    QFETCH(QString, going);
    auto *holder = new QWidget;
    Found found;
    auto *asker = new Asker(&found, going == "parent deleted" ? holder : nullptr);
    asker->setAttribute(Qt::WA_DeleteOnClose);
    asker->show();
    QPointer<QWidget> holderAlive(holder), askerAlive(asker);

    asker->ask = [loop](Asker *self) -> bool {
        if (loop == "box")
            return OwnedMsgBox::question(self, "Velkor GUI", "Go on?") != QMessageBox::NoButton;
        if (loop == "input") {
            bool ok = true;
            const QString text = OwnedInputDialog::getText(self, "Velkor GUI", "Name:", QLineEdit::Normal, "typed", &ok);
            return ok || !text.isNull();
        }
        if (loop == "number") {
            bool ok = true;
            return OwnedInputDialog::getInt(self, "Velkor GUI", "Days:", 7, 1, 30, 1, &ok) != 7 || ok;
        }
        if (loop == "file")
            return !OwnedFileDialog::getOpenFileName(self, "Open", QDir::tempPath()).isNull();
        if (loop == "colour")
            return OwnedColorDialog::getColor(Qt::red, self).isValid();
        if (loop == "dialog") {
            QDialog dialog(self);
            return execOwned(dialog) != QDialog::Rejected;
        }
        QMenu menu(self);
        menu.addAction("Entry");
        return execOwned(menu, QPoint(0, 0)) != nullptr;
    };

    // Asked to go from inside the loop, as a lost connection's report asks it.
    QPointer<QWidget> loopWindow;
    bool hiddenWhenHeld = false;
    ShownDialogs watcher([asker](QWidget *w) { return isAskersLoop(w, asker); },
                         [&](QWidget *w) {
                             loopWindow = w;
                             if (going == "deleteLater")
                                 asker->deleteLater();
                             else if (going == "close")
                                 asker->close();
                             else
                                 holder->deleteLater();
                             // Delivered now, inside the loop.
                             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                             hiddenWhenHeld = going == "close" || !asker->isVisible();
                         });
    QTimer::singleShot(0, asker, &Asker::run); // from the event loop, as a window's slot runs
    QTRY_VERIFY(found.done);

    QVERIFY(loopWindow.isNull() || !loopWindow->isVisible());
    QVERIFY(hiddenWhenHeld);
    QVERIFY2(!found.taken, "the loop ended as cancelled");
    QVERIFY(found.went);
    QCOMPARE(found.closesDuringLoop, 0); // a close waited for the loop's end
    QCOMPARE(found.afterwards, QString("Asker"));
    // Once the code after the loop has returned.
    QTRY_VERIFY(!askerAlive);
    if (going == "parent deleted")
        QTRY_VERIFY(!holderAlive);
    else
        delete holder;
}

void TestOwnedLoop::nestedLoopsAllEndAndTheWindowGoesAfterTheOuter()
{
    Found found;
    auto *asker = new Asker(&found);
    asker->show();
    QPointer<Asker> alive(asker);
    bool innerWent = false, outerStood = false, askedAgain = false;
    int shownQuestions = 0;
    asker->ask = [&](Asker *self) {
        QDialog dialog(self);
        auto *inner = new QPushButton("Ask", &dialog);
        connect(inner, &QPushButton::clicked, &dialog, [&] {
            OwnedMsgBox::warning(&dialog, "Velkor GUI", "Inner");
            innerWent = windowGoing(&dialog);
            // Still in the outer loop: the window stands until the outer one has returned.
            outerStood = alive != nullptr;
        });
        QTimer::singleShot(0, inner, &QPushButton::click);
        const int outer = execOwned(dialog);
        // A question for a window that went is not shown: it answers at once.
        askedAgain = OwnedMsgBox::question(self, "Velkor GUI", "Again?") == QMessageBox::NoButton;
        return outer != QDialog::Rejected;
    };
    ShownDialogs watcher(
        [](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
        [&](QWidget *) {
            ++shownQuestions;
            asker->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    QTimer::singleShot(0, asker, &Asker::run);
    QTRY_VERIFY(found.done);
    QVERIFY(innerWent);
    QVERIFY(outerStood);
    QVERIFY(!found.taken);
    QVERIFY(found.went);
    QVERIFY(askedAgain);
    QCOMPARE(shownQuestions, 1);
    QTRY_VERIFY(!alive);
}

void TestOwnedLoop::aWaitRunsToItsOwnEndBeforeItsWindowGoes()
{
    Found found;
    auto *asker = new Asker(&found);
    asker->show();
    QPointer<Asker> alive(asker);
    bool standingAtTheEnd = false;
    asker->ask = [&](Asker *self) {
        QEventLoop loop;
        // The deletion is asked first, the wait's own end comes after it.
        QTimer::singleShot(0, self, &QObject::deleteLater);
        QTimer::singleShot(0, &loop, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            standingAtTheEnd = alive != nullptr;
            loop.quit();
        });
        waitOwned(loop, self);
        return true;
    };
    QTimer::singleShot(0, asker, &Asker::run);
    QTRY_VERIFY(found.done);
    QVERIFY(standingAtTheEnd);
    QVERIFY(found.taken); // a wait is not ended for its window
    QVERIFY(found.went);
    QTRY_VERIFY(!alive);
}

void TestOwnedLoop::aSaveChooserProposesTheNameGiven()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString directory, proposed;
    ShownDialogs watcher([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                         [&](QWidget *w) {
                             auto *chooser = static_cast<QFileDialog *>(w);
                             directory = chooser->directory().absolutePath();
                             proposed = chooser->selectedFiles().value(0);
                             QMetaObject::invokeMethod(chooser, "accept");
                         });
    const QString chosen = askSaveFileName(nullptr, "Save as", dir.filePath("report.txt"));
    QCOMPARE(directory, QDir(dir.path()).absolutePath());
    QCOMPARE(proposed, dir.filePath("report.txt"));
    QCOMPARE(chosen, dir.filePath("report.txt"));
}

void TestOwnedLoop::theCheckFindsAWindowWrittenTheOldWay()
{
    const QStringList found =
        loopsPastTheKitUnder(QStringLiteral(VELKOR_SOURCE_DIR "/tests/kit/ownedloops"), loopClasses(VELKOR_SOURCE_DIR "/gui"));
    QVERIFY2(found.size() == 8, qPrintable(found.join(QLatin1Char('\n'))));
    for (const char *way : {"QMessageBox::question", "QInputDialog::getText", "QFileDialog::getSaveFileName",
                            "box.exec()", "menu->exec(", "loop.exec()", "processEvents()", "QColorDialog::getColor"})
        QVERIFY2(found.filter(QLatin1String(way)).size() == 1, way);
}

void TestOwnedLoop::noWindowRunsALoopPastTheKit()
{
    const QString gui = QStringLiteral(VELKOR_SOURCE_DIR "/gui");
    const QSet<QString> classes = loopClasses(gui);
    // The search knows the windows' own dialogs.
    for (const char *kind : {"ZEVMessageBox", "SelectRemoteFile", "SystemUpgradeWizard", "CheckedInputDialog"})
        QVERIFY2(classes.contains(kind), kind);
    const QStringList found = loopsPastTheKitUnder(gui, classes);
    for (const QString &place : found)
        qWarning("A nested loop run past the kit's owned exec: %s", qPrintable(place));
    QVERIFY2(found.isEmpty(), "a window runs a loop of its own past the kit (see above)");
}

QTEST_MAIN(TestOwnedLoop)
#include "test_ownedloop.moc"
