// Linked into every Qt test program and screen program: a box, dialog or menu that waits for
// an answer no test gives fails the running test, naming the window, and is closed, so the
// run goes on instead of standing until the hang guard ends it without a word. Progress dialogs and wizards are
// left alone: they end by themselves or are driven page by page.
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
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

class ModalGuard : public QObject
{
public:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            auto *window = static_cast<QWidget *>(object);
            if (window->isWindow() && waitsForAnswer(window))
                arm(window);
        }
        return false;
    }

private:
    void arm(QWidget *window)
    {
        // A window shown again is a new question: an earlier showing's timer ignores it.
        const int showing = window->property("velkorShowing").toInt() + 1;
        window->setProperty("velkorShowing", showing);
        QTimer::singleShot(guardMilliseconds(), this, [guard = QPointer<QWidget>(window), showing] {
            if (!guard || !guard->isVisible() || guard->property("velkorShowing").toInt() != showing)
                return;
            const QByteArray what = ("No answer came to the window " + describe(guard)).toUtf8();
            if (!QTest::currentTestFunction()) {
                // A program that shows windows for their pictures: it ends, and its script says so.
                std::fprintf(stderr, "%s\n", what.constData());
                std::_Exit(1);
            }
            QTest::qFail(what.constData(), __FILE__, __LINE__);
            if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
                dialog->reject();
            else
                guard->close();
        });
    }
};

void installModalGuard()
{
    QCoreApplication::instance()->installEventFilter(new ModalGuard);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installModalGuard)
