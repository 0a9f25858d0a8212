#pragma once
// Answers the message boxes and text dialogs that open, one scripted answer each, in
// the order they are shown: the text of the button to press (without "&"), or the text
// to type into a StringInputDialog. A box with no answer left gets its escape button
// (Cancel, No, Abort) and never a button that repeats what failed. Keeps the texts.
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

    // The button a box without a scripted answer gets.
    static QAbstractButton *refusal(QMessageBox *box)
    {
        if (QAbstractButton *escape = box->escapeButton())
            return escape;
        for (QMessageBox::StandardButton which : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort,
                                                  QMessageBox::Close, QMessageBox::Ok})
            if (QAbstractButton *b = box->button(which))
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
