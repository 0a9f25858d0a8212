#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "gui/transport/changingcommand.h"

// A changing command as a window builds it: the lines it sends, its words to the user, the
// things it works on. Each window builds its forms in static functions of its own, which the
// suite calls too: a form sent is a form whose looks the suite checked.
struct ChangeForm
{
    QStringList commands;
    QString words;
    QList<Touched> touched;

    ChangeForm() = default;
    ChangeForm(const QStringList &commands, const QString &words, const QList<Touched> &touched)
        : commands(commands), words(words), touched(touched)
    {
    }
    // One line, named by itself.
    ChangeForm(const QString &command, const QList<Touched> &touched)
        : commands{command}, words(command), touched(touched)
    {
    }
    QString command() const { return commands.join(QLatin1Char('\n')); }
};

// The processes LINE starts as the appliance's process list shows them (their words as the
// looks read them): each simple command of every branch, a variable in its first value.
QStringList processLinesOf(const QString &line);
