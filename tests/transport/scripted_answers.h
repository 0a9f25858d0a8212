#pragma once
// Answers the message boxes and text dialogs that open, one scripted answer each, in
// order: the text of the button to press (without "&"), or the text to type into a
// StringInputDialog. A box with no answer left gets Cancel or its first button. Keeps
// the texts of the boxes.
#include "gui/kit/inputdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

class ScriptedAnswers : public QObject
{
public:
    explicit ScriptedAnswers(QStringList answers = {}) : answers(std::move(answers))
    {
        connect(&timer, &QTimer::timeout, this, &ScriptedAnswers::poll);
        timer.start(20);
    }

    QStringList answers;
    QStringList texts;
    QList<Qt::TextFormat> formats;

private:
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                if (box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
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
                    button = box->button(QMessageBox::Cancel);
                if (!button)
                    button = box->buttons().value(0);
                QTimer::singleShot(0, button, &QAbstractButton::click);
            } else if (auto *input = qobject_cast<StringInputDialog *>(widget)) {
                if (input->property("answered").toBool())
                    continue;
                input->setProperty("answered", true);
                texts << input->label->text();
                if (answers.isEmpty()) {
                    QTimer::singleShot(0, input, &QDialog::reject);
                } else {
                    input->textEdit->setPlainText(answers.takeFirst());
                    QTimer::singleShot(0, input, &QDialog::accept);
                }
            }
        }
    }

    QTimer timer;
};
