#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one way to put a word from outside (a path, a name, a message, anything the
// appliance printed) into a remote or local shell command: a single-quoted word that
// the shell takes literally. Never paste such a word into a command any other way.

// text with every "'" written as '\'' (for use between single quotes).
QString shellEscapeQuotes(const QString &text);

// "'" + shellEscapeQuotes(text) + "'": one literal shell word.
QString shellQuote(const QString &text);

// The same literal word, left bare when it is not empty and holds only letters, digits and
// "_./:=@%+,-" (nothing the shell reads), so that plain names read as they are typed.
QString shellWord(const QString &text);

// The same word between double quotes, for a program whose callers expect that form:
// each double quote, backslash, dollar sign and backquote gets a backslash.
QString shellDoubleQuote(const QString &text);

// The value a shell that sources these lines (an appliance settings file, as its scripts read
// it) gives NAME, told without running anything: its last assignment at the start of a line,
// its quotes and backslashes taken as the shell takes them. None where it is not assigned,
// or where its value holds an expansion, a command or an open quote.
std::optional<QString> sourcedValue(const QStringList &lines, const QString &name);

// shellQuote of a path that cannot be taken as an option: a relative name that begins
// with "-" gets "./" before it.
QString shellQuotePath(const QString &path);

// shellQuote of an operand that cannot be taken as an option: one that begins with "-"
// has "-- " before it, which ends the options.
QString shellQuoteOperand(const QString &word);

// Words from outside as the operands that end a command, each one word as quote makes it,
// after "-- " when any of them begins with "-": none is read as an option.
QString shellOperands(const QStringList &words, QString (*quote)(const QString &) = shellWord);

// In place of a command whose tool would read the name as an option and knows no "--":
// a command that fails, saying on its error output that the name was not sent.
QString optionRefusal(const QString &name);

// The text as a POSIX basic regular expression that matches it literally (grep without -E):
// put a name into a pattern through this, then quote the whole pattern as one shell word.
QString basicRegexEscape(const QString &text);

// True when the appliance's 8-bit character set holds every character of the text (as composed,
// see ApplianceText); anything else would reach the appliance as another character.
bool isSendableText(const QString &text);

// The error line of a command that holds such a character (by its code alone).
QString unsendableCommandMessage(const QString &command);

// The first character of the text (a whole code point) that the appliance's 8-bit character
// set cannot hold, "" when there is none.
QString firstUnsendableCharacter(const QString &text);

// Why the text WHAT names ("the RCS Log Message") cannot be sent, naming it and its first
// such character; "" when the appliance's character set holds all of it.
QString unsendableTextRefusal(const QString &what, const QString &text);

// That character as a user reads it: itself in quotes and its code ("\"—\" (U+2014)").
QString unsendableCharacterWords(const QString &character);

// The refusal of a name the user gave that cannot reach the appliance, naming that
// character and its code ("\"к\" (U+043A)").
QString unsendableNameMessage(const QString &name);
// The same naming the character given (one that a form of the name stands for).
QString unsendableNameMessage(const QString &name, const QString &character);

// A cluster node name the relay may use: [A-Za-z0-9_.-]+.
bool isValidNodeName(const QString &name);
