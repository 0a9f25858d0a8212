#pragma once
// Answers the message boxes and text dialogs that open, one scripted answer each, in
// the order they are shown: the text of the button to press (without "&"), or the text
// to type into a StringInputDialog. A box with no answer left gets Cancel, Abort or its
// first button other than Retry; a text dialog is cancelled. Keeps the texts.
#include "gui/kit/inputdialogs.h"
#include "tests/kit/shown_dialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>

class ScriptedAnswers : public QObject
{
public:
    explicit ScriptedAnswers(QStringList answers = {})
        : answers(std::move(answers)),
          shown([](QWidget *w) { return qobject_cast<QMessageBox *>(w) || qobject_cast<StringInputDialog *>(w); },
                [this](QWidget *w) { answer(w); })
    {
    }

    QStringList answers;
    QStringList texts;
    QList<Qt::TextFormat> formats;

    // The button a box without a scripted answer gets: Cancel or Abort, else its first
    // button, never Retry: an unanswered retry question must end, not ask again.
    static QAbstractButton *refusal(QMessageBox *box)
    {
        for (QMessageBox::StandardButton which : {QMessageBox::Cancel, QMessageBox::Abort})
            if (QAbstractButton *b = box->button(which))
                return b;
        for (QAbstractButton *b : box->buttons())
            if (b != box->button(QMessageBox::Retry))
                return b;
        return box->buttons().value(0);
    }

private:
    void answer(QWidget *widget)
    {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            texts << box->text();
            formats << box->textFormat();
            QAbstractButton *button = nullptr;
            if (!answers.isEmpty()) {
                const QString wanted = answers.takeFirst();
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove(QLatin1Char('&')) == wanted)
                        button = b;
            }
            if (!button)
                button = refusal(box);
            button->click();
        } else if (auto *input = qobject_cast<StringInputDialog *>(widget)) {
            texts << input->label->text();
            if (answers.isEmpty()) {
                input->reject();
            } else {
                input->textEdit->setPlainText(answers.takeFirst());
                input->accept();
            }
        }
    }

    ShownDialogs shown;
};
