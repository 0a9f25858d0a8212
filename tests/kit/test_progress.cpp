/*
 * Drives three progress widgets as a user would, with clicks, key presses and close requests, and
 * checks visibility, signals and stored settings afterwards. The tests share the persistent
 * settings reached through store(), so init() empties them before each test function. A window
 * that deletes itself is held in a QPointer, and flushDeletes() has to run before asking whether
 * it is gone. A modal question blocks the call that opens it, so its answer is queued beforehand
 * with answerQuestion().
 */
#include "gui/kit/progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// QSettings cannot be copied; returning a temporary works through guaranteed copy elision. Objects
// with the same two names share their data within the process, so a write through one temporary is
// seen by the next.
QSettings store()
{
    return QSettings("zev", "gui");
}

// Answers the next question box with the given button; counts how many were asked.
void answerQuestion(QMessageBox::StandardButton button, int *asked)
{
    // A modal box runs its own event loop inside the call that opens it. The timer is therefore
    // queued first and fires once that loop runs, so call this before the action that raises the
    // question.
    QTimer::singleShot(0, [button, asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        ++*asked;
        box->button(button)->click();
    });
}

// Deletions requested with deleteLater() wait for an event loop, so they are delivered by hand
// here. Only then does a QPointer tell a deleted window from a surviving one.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT
private slots:
    void init() { store().clear(); }

    void autoCloseAfterSuccess()
    {
        // 2 is Qt::Checked, the value that ticking the box stores.
        store().setValue("autoClose/rcdProgress", 2);
        QPointer<RestartProgress> window = new RestartProgress;
        QSignalSpy finished(window.data(), &RestartProgress::finished);
        window->show();
        QVERIFY(window->cbCloseAutomatically->isChecked());
        window->setFinished(false, true);
        // With a maximum of 0 the bar shows a busy indicator instead of a percentage.
        QCOMPARE(window->progressBar->maximum(), 0);
        window->setFinished(true, false);
        QVERIFY(window->isVisible()); // failure waits for the user
        window->setFinished(true, true);
        // The spy has listened since before the first setFinished(), so a count of 1 also shows
        // that the running and failed states did not emit finished.
        QCOMPARE(finished.count(), 1);
        flushDeletes();
        QVERIFY(!window);
    }

    void autoCloseAsksTheCloseQuestion()
    {
        store().setValue("autoClose/rcdProgress", 2);
        QPointer<RestartProgress> window = new RestartProgress;
        window->setButtonText("Hide", "Hide the progress window?");
        window->show();
        int asked = 0;
        answerQuestion(QMessageBox::No, &asked);
        window->setFinished(true, true);
        // Read straight after setFinished(): the question has to be asked and answered within that
        // call.
        QCOMPARE(asked, 1);
        flushDeletes();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // After a refusal the window is no longer in its closing state, and the button can ask the
        // same question again.
        QVERIFY(!window->closing);
        QCOMPARE(window->pbOk->text(), QString("Hide"));
        answerQuestion(QMessageBox::Yes, &asked);
        window->pbOk->click();
        QCOMPARE(asked, 2);
        flushDeletes();
        QVERIFY(!window);
    }

    void cannotCloseWhileRunning()
    {
        QPointer<RestartProgress> window = new RestartProgress;
        window->show();
        window->setFinished(false, true);
        // The same key is pressed in both states: it does nothing while the work runs, and closes
        // and deletes the window once the work has ended, even in failure.
        QTest::keyClick(window.data(), Qt::Key_Escape);
        window->close();
        flushDeletes();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        window->setFinished(true, false);
        QTest::keyClick(window.data(), Qt::Key_Escape);
        flushDeletes();
        QVERIFY(!window);
    }

    void closeAutomaticallyIsStored()
    {
        {
            RestartProgress window;
            QVERIFY(!window.cbCloseAutomatically->isChecked());
            QVERIFY(!store().contains("autoClose/rcdProgress"));
            window.cbCloseAutomatically->setChecked(true);
            QCOMPARE(store().value("autoClose/rcdProgress"), QVariant(2));
            // Taking the ticked box away stores 0. On a box that was not ticked it leaves no key
            // behind, as the end of this test checks.
            window.setAutoCloseVisible(false);
            QCOMPARE(store().value("autoClose/rcdProgress"), QVariant(0));
        }
        // Values the box would not write itself are tolerated: 7 ticks it, while the text "yes"
        // leaves it clear.
        store().setValue("autoClose/rcdProgress", 7);
        QVERIFY(RestartProgress().cbCloseAutomatically->isChecked());
        store().setValue("autoClose/rcdProgress", "yes");
        QVERIFY(!RestartProgress().cbCloseAutomatically->isChecked());
        store().remove("autoClose/rcdProgress");
        RestartProgress unticked;
        unticked.setAutoCloseVisible(false);
        QVERIFY(!store().contains("autoClose/rcdProgress"));
    }

    void searchProgressCancelsOnEscape()
    {
        SearchProgress dialog;
        dialog.setProgress(3, 10);
        QCOMPARE(dialog.progressBar->maximum(), 10);
        QCOMPARE(dialog.progressBar->value(), 3);
        dialog.show();
        QVERIFY(!dialog.isCancelled());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.isCancelled());
    }

    void progressBarAbort()
    {
        ProgressBar bar(nullptr, true);
        QSignalSpy aborted(&bar, &ProgressBar::aborted);
        // isVisibleTo() tells whether the child would show if the bar did, so the bar itself need
        // not be on screen.
        QVERIFY(!bar.abortButton()->isVisibleTo(&bar));
        QVERIFY(!bar.label()->isVisibleTo(&bar));
        bar.setAbortVisible(true);
        bar.setText("Connecting to host");
        QVERIFY(bar.label()->isVisibleTo(&bar));
        bar.abortButton()->click();
        bar.abortButton()->click();
        // Each click is reported, even when the bar already counts as aborted.
        QCOMPARE(aborted.count(), 2);
        QVERIFY(bar.isAborted());
        bar.setRange(0, 5);
        // Setting by name has to reach value(). If "value" were not a declared property, Qt would
        // just attach a dynamic one and value() would not change.
        bar.setProperty("value", 4);
        QCOMPARE(bar.value(), 4);
        QCOMPARE(bar.property("maximum").toInt(), 5);
    }
};

QTEST_MAIN(TestProgress)
#include "test_progress.moc"
