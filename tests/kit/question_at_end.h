#pragma once
// A question about a running command whose command ends while it is shown: each answer a user
// may be about to give, given only if the question is still there once the command has ended.
#include "tests/kit/shown_dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

// One row an answer, in a column named "button".
inline void addAnswerRows()
{
    QTest::addColumn<QString>("button");
    for (const char *button : {"Yes", "No", "Escape"})
        QTest::newRow(button) << QString(button);
}

inline void answerQuestion(QMessageBox *box, const QString &button)
{
    if (button == "Escape")
        QTest::keyClick(box, Qt::Key_Escape);
    else
        box->button(button == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
}

class QuestionAtEnd : public ShownDialogs
{
public:
    // `words` stand in the question; `end` ends its command and waits for that end.
    QuestionAtEnd(const QString &words, const QString &button, std::function<void()> end)
        : ShownDialogs(
              [words](QWidget *w) {
                  auto *box = qobject_cast<QMessageBox *>(w);
                  return box && box->text().contains(words);
              },
              [this, button, end = std::move(end)](QWidget *w) {
                  asked = true;
                  QPointer<QMessageBox> box = static_cast<QMessageBox *>(w);
                  end();
                  stayed = box && box->isVisible();
                  if (stayed)
                      answerQuestion(box, button);
                  answered = true;
              })
    {
    }

    bool asked = false;     // the question was shown
    bool stayed = false;    // it was still there after its command had ended
    bool answered = false;  // the end and the answer are done
};
