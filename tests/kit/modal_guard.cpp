// Linked into every Qt test program and screen program: a box, dialog or menu that waits for
// an answer no test gives fails the running test, naming the window, and is closed, so the
// run goes on instead of standing until the hang guard ends it without a word. Progress dialogs and wizards are
// left alone: they end by themselves or are driven page by page.
// A dialog, wizard or menu whose loop runs past the kit's owned exec (gui/kit/ownedloop.h)
// fails the running test too, naming it: under such a loop its window could go; and so does a
// window deleted (a plain delete, which no hook holds) inside a loop of its own.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWizard>
#include <QtTest>

#include <cstdio>

namespace {

// Far above any answer a test gives, far below the program's own guard.
int guardMilliseconds()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VELKOR_MODAL_GUARD_MS", &ok);
    return ok && ms > 0 ? ms : 300000;
}

QString describe(QWidget *window)
{
    QString text = QString::fromLatin1(window->metaObject()->className());
    if (!window->windowTitle().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(window->windowTitle());
    if (auto *box = qobject_cast<QMessageBox *>(window))
        text += QStringLiteral(": ") + box->text();
    if (auto *menu = qobject_cast<QMenu *>(window)) {
        QStringList entries;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                entries << action->text();
        text += QStringLiteral(" [") + entries.join(QStringLiteral(" | ")) + QLatin1Char(']');
    }
    return text;
}

bool waitsForAnswer(QWidget *window)
{
    if (qobject_cast<QMenu *>(window))
        return true;
    auto *dialog = qobject_cast<QDialog *>(window);
    if (!dialog || qobject_cast<QProgressDialog *>(window) || qobject_cast<QWizard *>(window))
        return false;
    return dialog->isModal() || dialog->windowModality() != Qt::NonModal;
}

// A window that may run a loop of its own: a menu, a modal dialog or wizard (a progress
// dialog stands while work goes on).
bool mayRunLoop(QWidget *window)
{
    if (qobject_cast<QMenu *>(window))
        return true;
    auto *dialog = qobject_cast<QDialog *>(window);
    return dialog && !qobject_cast<QProgressDialog *>(window)
           && (dialog->isModal() || dialog->windowModality() != Qt::NonModal);
}

// Loops Qt runs itself: a chooser's own questions, a button's menu.
bool qtsOwnLoop(QWidget *window)
{
    for (QObject *o = window->parent(); o; o = o->parent())
        if (qobject_cast<QFileDialog *>(o) || qobject_cast<QColorDialog *>(o) || qobject_cast<QFontDialog *>(o))
            return true;
    if (auto *menu = qobject_cast<QMenu *>(window))
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *tool = qobject_cast<QToolButton *>(widget))
                if (tool->menu() == menu || (tool->defaultAction() && tool->defaultAction()->menu() == menu))
                    return true;
            if (auto *push = qobject_cast<QPushButton *>(widget))
                if (push->menu() == menu)
                    return true;
        }
    return false;
}

void fail(const QByteArray &what)
{
    if (!QTest::currentTestFunction()) {
        // A program that shows windows for their pictures: it ends, and its script says so.
        std::fprintf(stderr, "%s\n", what.constData());
        std::_Exit(1);
    }
    QTest::qFail(what.constData(), __FILE__, __LINE__);
}

class ModalGuard : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::DynamicPropertyChange && object == qApp
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "velkorOwnedLoopLevels")
            noteNestedLoop();
        if (event->type() == QEvent::DynamicPropertyChange && object == qApp
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "velkorDeletedUnderItsLoop"
            && qApp->property("velkorDeletedUnderItsLoop").isValid()) {
            const QByteArray what = qApp->property("velkorDeletedUnderItsLoop").toString().toUtf8();
            qApp->setProperty("velkorDeletedUnderItsLoop", QVariant());
            fail(what);
        }
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto *window = static_cast<QWidget *>(object);
            if (window->isWindow() && waitsForAnswer(window))
                arm(window);
            if (window->isWindow() && mayRunLoop(window) && !window->property("velkorOwnedLoop").toBool())
                checkLoop(window);
        }
        return false;
    }

private:
    // For make test-asan: the program is named, once, in the file VELKOR_NESTED_LOOPS_SEEN
    // names, when its windows turned a nested loop.
    void noteNestedLoop()
    {
        if (loopNoted)
            return;
        loopNoted = true;
        const QString path = qEnvironmentVariable("VELKOR_NESTED_LOOPS_SEEN");
        if (path.isEmpty())
            return;
        QFile seen(path);
        if (seen.open(QIODevice::WriteOnly | QIODevice::Append))
            seen.write(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n');
    }

    bool loopNoted = false;

    // Posted at its showing, the check runs at the next turn of any loop: inside the window's
    // own loop when it runs one. Loops above the showing's level that the kit did not start are
    // the window's own.
    void checkLoop(QWidget *window)
    {
        const int shownAt = QThread::currentThread()->loopLevel();
        QMetaObject::invokeMethod(
            this,
            [guard = QPointer<QWidget>(window), shownAt] {
                const int now = QThread::currentThread()->loopLevel();
                if (!guard || now <= shownAt || guard->property("velkorOwnedLoop").toBool() || qtsOwnLoop(guard))
                    return;
                const QVariantList kits = qApp->property("velkorOwnedLoopLevels").toList();
                for (int level = shownAt + 1; level <= now; ++level)
                    if (!kits.contains(level)) {
                        fail(("The window " + describe(guard)
                              + " runs a loop of its own past the kit's owned exec (gui/kit/ownedloop.h)")
                                 .toUtf8());
                        return;
                    }
            },
            Qt::QueuedConnection);
    }

    void arm(QWidget *window)
    {
        // A window shown again is a new question: an earlier showing's timer ignores it.
        const int showing = window->property("velkorShowing").toInt() + 1;
        window->setProperty("velkorShowing", showing);
        QTimer::singleShot(guardMilliseconds(), this, [guard = QPointer<QWidget>(window), showing] {
            if (!guard || !guard->isVisible() || guard->property("velkorShowing").toInt() != showing)
                return;
            fail(("No answer came to the window " + describe(guard)).toUtf8());
            if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
                dialog->reject();
            else
                guard->close();
        });
    }
};

void installModalGuard()
{
    QCoreApplication::instance()->installEventFilter(new ModalGuard(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installModalGuard)
