// The check that every local file the client writes or opens by a name goes through the
// one writer (LocalSave, saveLocalFile) or the checked open (openRegularFile), and every name
// of a file to write is asked by the kit's save dialog: the sources are read for the other
// ways.
#include "tests/kit/source_scan.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

namespace {

// The ways of opening a file by its name that bypass both: a QFile opened on its name (an
// open given a mode, not a handle), a stream, a process's output file, a copy, a raw open
// for writing.
const QList<QRegularExpression> &namedOpens()
{
    static const QList<QRegularExpression> ways{
        QRegularExpression(QStringLiteral("\\b(\\w+)\\s*(?:\\.|->)\\s*open\\s*\\(\\s*(?:QIODevice|QFile|QFileDevice)::")),
        QRegularExpression(QStringLiteral("\\b(?:std::)?(?:o|io)?fstream\\b")),
        QRegularExpression(QStringLiteral("\\b(?:std::)?f(?:re)?open\\s*\\(")),
        QRegularExpression(QStringLiteral("setStandardOutputFile\\s*\\((?!\\s*QProcess::nullDevice\\(\\)\\s*\\))")),
        QRegularExpression(QStringLiteral("\\bQFile::copy\\s*\\(")),
        QRegularExpression(QStringLiteral("::open\\s*\\([^;]*\\bO_(?:WRONLY|RDWR|CREAT|TRUNC)\\b")),
    };
    return ways;
}

// The places in TEXT where a file is opened by a name past the one writer and the checked
// open. An object opened with a mode is such a place unless the file makes it a buffer or
// the client's own temporary file (whose name is its own, in its private folder), there or
// in DECLARED (its header's members).
QStringList namedWrites(const QString &file, const QString &text, const QString &declared = QString())
{
    QStringList found;
    for (const QRegularExpression &way : namedOpens()) {
        QRegularExpressionMatchIterator it = way.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), match.capturedStart()) + 1;
            if (text.mid(lineStart, match.capturedStart() - lineStart).trimmed().startsWith(QLatin1String("//")))
                continue;
            if (way.captureCount() == 1) {
                const QRegularExpression own(
                    QStringLiteral("\\b(?:QBuffer|TemporaryFile)\\s*\\*?\\s*%1\\b|\\b%1\\s*=\\s*new\\s+(?:QBuffer|TemporaryFile)\\b")
                        .arg(QRegularExpression::escape(match.captured(1))));
                if (own.match(text).hasMatch() || own.match(declared).hasMatch())
                    continue;
            }
            const int line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), match.capturedStart());
            found << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(text.mid(lineStart, lineEnd - lineStart).trimmed());
        }
    }
    return found;
}

QStringList namedWritesUnder(const QString &root)
{
    // The one writer and the checked open; the private folder's own temporary files.
    return scanSources(root, {QStringLiteral("/kit/localfiles.cpp"), QStringLiteral("/kit/temporaryfile.cpp")},
                       namedWrites);
}

// The save dialogs past the kit's one (askSaveFileName, which asks about the very name it
// returns): Qt's static ones and a file dialog of its own in save mode.
QStringList saveDialogsUnder(const QString &root)
{
    static const QRegularExpression way(
        QStringLiteral("\\bQFileDialog::(?:getSaveFileName|getSaveFileUrl|saveFileContent|AcceptSave)\\b"));
    return scanSources(root, {QStringLiteral("/kit/dialoghelpers.cpp")},
                       [](const QString &path, const QString &text, const QString &) {
                           QStringList found;
                           const QStringList lines = text.split(QLatin1Char('\n'));
                           for (qsizetype i = 0; i < lines.size(); ++i)
                               if (way.match(lines.at(i)).hasMatch()
                                   && !lines.at(i).trimmed().startsWith(QLatin1String("//")))
                                   found << QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(lines.at(i).trimmed());
                           return found;
                       });
}

} // namespace

class TestLocalWrites : public QObject
{
    Q_OBJECT

private slots:
    void theCheckFindsAWindowWrittenTheOldWay();
    void noNamedFileIsWrittenOrOpenedPastTheOneWriter();
    void noSaveDialogButTheKitsOne();
};

void TestLocalWrites::theCheckFindsAWindowWrittenTheOldWay()
{
    const QStringList found = namedWritesUnder(QStringLiteral(VELKOR_SOURCE_DIR "/tests/kit/localwrites"));
    QVERIFY2(found.size() == 6, qPrintable(found.join(QLatin1Char('\n'))));
    for (const char *way : {"out.open(", "setStandardOutputFile(name", "std::ofstream", "fopen(", "::open(", "QFile::copy("})
        QVERIFY2(found.filter(QLatin1String(way)).size() == 1, way);
}

void TestLocalWrites::noNamedFileIsWrittenOrOpenedPastTheOneWriter()
{
    const QStringList found = namedWritesUnder(QStringLiteral(VELKOR_SOURCE_DIR "/gui"));
    for (const QString &place : found)
        qWarning("A named file opened past the one writer and the checked open: %s", qPrintable(place));
    QVERIFY2(found.isEmpty(), "a named local file is written or opened another way (see above)");
}

// The check finds the old window's two save dialogs and not the kit's; the client has none
// but the kit's.
void TestLocalWrites::noSaveDialogButTheKitsOne()
{
    const QStringList old = saveDialogsUnder(QStringLiteral(VELKOR_SOURCE_DIR "/tests/kit/localwrites"));
    QVERIFY2(old.size() == 2 && old.filter("getSaveFileName").size() == 1 && old.filter("AcceptSave").size() == 1,
             qPrintable(old.join(QLatin1Char('\n'))));
    const QStringList found = saveDialogsUnder(QStringLiteral(VELKOR_SOURCE_DIR "/gui"));
    for (const QString &place : found)
        qWarning("A save dialog past the kit's: %s", qPrintable(place));
    QVERIFY2(found.isEmpty(), "a local file's name is asked past askSaveFileName (see above)");
}

QTEST_MAIN(TestLocalWrites)
#include "test_localwrites.moc"
