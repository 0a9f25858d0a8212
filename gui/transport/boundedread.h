#pragma once

// The one way a view reads the content of an appliance file. The read stops at its bound
// on the appliance itself: a link, a device behind it, a file whose size stat does not
// tell, or one that grows meanwhile sends at most bound + 1 bytes, and is refused.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class BoundedRead
{
public:
    enum Outcome { Read, Failed, NotRegular, TooLarge };
    // A binary run gives the bytes; a text run, lines (see textLines).
    enum Mode { Binary, Text };

    // What a page or a view names (a picture, a style sheet, a graph): 32 MiB.
    static qint64 partBound();
    // What the user chose to view (a report, a release note): larger, since Save fetches it
    // whole anyway.
    static qint64 documentBound();
    // What is one line (a version, an identity): 4 KiB.
    static qint64 lineBound();
    // For tests, which keep their files small; 0 restores the default.
    static void setPartBound(qint64 bytes);
    static void setDocumentBound(qint64 bytes);

    // The appliance command that prints the file, checked by that same command: no regular
    // file and one larger than the bound say so and fail; nothing of theirs runs on.
    static QString command(const QString &path, qint64 bound, Mode mode = Binary);
    // The same text read as one step of a page of several commands: a refused file prints
    // its refusal in its place, and the page goes on.
    static QString pageCommand(const QString &path, qint64 bound);
    // The file's lines of a text run's output lines.
    static QStringList textLines(QStringList lines);
    // The command as the user reads it in a status text.
    static QString shownCommand(const QString &path);

    // What a binary run of command() gave.
    static Outcome judge(const QByteArray &output, int result, qint64 bound);
    // The same of a text run (its textLines).
    static Outcome judge(const QStringList &lines, int result, qint64 bound);
    // The file of a text run bounded by lineBound(), as one text; none where it was refused
    // or not read.
    static std::optional<QString> line(const QStringList &output, int result);

    // The word for a refusal ("Not fetched: PATH is no regular file."); empty for Read and
    // Failed.
    static QString refusal(Outcome outcome, const QString &path, qint64 bound);
    // Its reason alone, to follow a name ("is larger than 32 MiB").
    static QString reason(Outcome outcome, qint64 bound);

private:
    static QString script(const QString &path, qint64 bound, const QString &notRegularSaid,
                          const QString &tooLargeSaid, Mode mode);
    static constexpr const char *notRegular = "velkor-fetch-not-regular";
    static constexpr const char *tooLarge = "velkor-fetch-too-large";
};
