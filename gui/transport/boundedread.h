#pragma once

// The one way the client reads the content of an appliance file (the transport's list of
// reads takes no other). The read stops at its bound on the appliance itself: a link, a
// device behind it, a file whose size stat does not tell, or one that grows meanwhile sends
// at most bound + 1 bytes, and is refused. It never waits in an open: the file is opened
// once, without blocking, and read only when what was opened is a regular file (a name
// swapped for a FIFO or a device after the check is refused); no read of it waits longer
// than a bound in time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class BoundedRead
{
public:
    // Absent: no file of that name (nor a link to one) was there.
    enum Outcome { Read, Failed, Absent, NotRegular, TooLarge, TooSlow };
    // A binary run gives the bytes; a text run, lines (see textLines). A log run gives the
    // bytes to a local copy, and says a refusal (its sentence, refusal()) on the error output.
    enum Mode { Binary, Text, Log };

    // What a page or a view names (a picture, a style sheet, a graph): 32 MiB.
    static qint64 partBound();
    // What the user chose to view (a report, a release note): larger, since Save fetches it
    // whole anyway.
    static qint64 documentBound();
    // What is one line (a version, an identity): 4 KiB.
    static qint64 lineBound();
    // What a poll or a table reads of a state or settings file (the cluster daemon's status,
    // the appliance's own settings): 1 MiB.
    static qint64 stateBound();
    // What one page may name in all: parts (256) and their bytes (64 MiB).
    static int pagePartsBound();
    static qint64 pageBound();
    // For tests, which keep their files small; 0 restores the default.
    static void setPartBound(qint64 bytes);
    static void setDocumentBound(qint64 bytes);
    static void setPageBounds(int parts, qint64 bytes);
    // The longest a single read of the file (or its open) may wait, in seconds.
    static int timeBound();

    // The appliance command that prints the file, checked by that same command: no regular
    // file and one larger than the bound say so and fail; nothing of theirs runs on.
    static QString command(const QString &path, qint64 bound, Mode mode = Binary);
    // The file followed as it grows ("tail -f -n LINES" of what was opened, once its checks
    // passed); a refusal prints its sentence (refusal()) in place of the lines.
    static QString followCommand(const QString &path, int lines);
    // The first BYTES bytes of the file, however large it is (a text run).
    static QString headCommand(const QString &path, qint64 bytes);
    // The same text read as one step of a page of several commands: a refused file prints
    // its refusal in its place, and the page goes on.
    static QString pageCommand(const QString &path, qint64 bound);
    // The file's lines of a text run's output lines.
    static QStringList textLines(QStringList lines);
    // The command as the user reads it in a status text.
    static QString shownCommand(const QString &path);
    // A command line as the user reads it: each bounded read in it shown as what it reads
    // ("cat PATH", "tail -f -n 10 PATH", "head -c 4096 PATH").
    static QString shown(const QString &line);

    // What a binary run of command() gave.
    static Outcome judge(const QByteArray &output, int result, qint64 bound);
    // The same of a text run (its textLines).
    static Outcome judge(const QStringList &lines, int result, qint64 bound);
    // The file of a text run bounded by lineBound(), as one text; none where it was refused
    // or not read.
    static std::optional<QString> line(const QStringList &output, int result);

    // Whether the appliance refused the file by one of the bounds (said by refusal()).
    static bool refused(Outcome outcome) { return outcome == NotRegular || outcome == TooLarge || outcome == TooSlow; }
    // The word for a refusal ("Not fetched: PATH is no regular file.") or an absent file;
    // empty for Read and Failed.
    static QString refusal(Outcome outcome, const QString &path, qint64 bound);
    // A size as the words say it ("32 MiB", "4 KiB", "100 bytes").
    static QString sizeWords(qint64 bytes);
    // Its reason alone, to follow a name ("is larger than 32 MiB").
    static QString reason(Outcome outcome, qint64 bound);

private:
    // HOW, when not empty, is the reader's own mode for a read of no size (a follow, a head).
    static QString script(const QString &path, qint64 bound, const QStringList &said, Mode mode,
                          const QString &how = QString());
    static QStringList sentences(const QString &path, qint64 bound);
    static constexpr const char *notRegular = "velkor-fetch-not-regular";
    static constexpr const char *tooLarge = "velkor-fetch-too-large";
    static constexpr const char *tooSlow = "velkor-fetch-too-slow";
    static constexpr const char *absent = "velkor-fetch-absent";

public:
    // The appliance program of the read (its perl text), which the transport's list of
    // reads knows by this text alone.
    static const QString &reader();
};
