// The check that no conversion in the client turns a character into another: the sources
// are read for the ways a text loses characters on its way to bytes (Latin-1, a codec's or
// an encoder's replacement, the old unchecked 8-bit helpers) and for toPlainText(), which
// gives a no-break space as a plain blank. The one checked conversion lives in
// runtime/qt/codec.cpp.
#include "tests/kit/source_scan.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

QStringList lossyConversions(const QString &file, const QString &text)
{
    static const QRegularExpression ways(QStringLiteral(
        "\\.toLatin1\\s*\\(|\\bfromUnicode\\s*\\(|\\bQStringEncoder\\b|\\bto8bit\\s*\\(|\\btoEightBit\\s*\\(|"
        "\\btoPlainText\\s*\\("));
    QStringList found;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString code = lines.at(i).section(QStringLiteral("//"), 0, 0);
        if (ways.match(code).hasMatch())
            found << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(lines.at(i).trimmed());
    }
    return found;
}

QStringList lossyConversionsUnder(const QString &root)
{
    return scanSources(root, {QStringLiteral("/runtime/qt/codec.cpp")},
                       [](const QString &path, const QString &text, const QString &) {
                           return lossyConversions(path, text);
                       });
}

} // namespace

class TestConversions : public QObject
{
    Q_OBJECT

private slots:
    void theCheckFindsEachLossyWay()
    {
        const QStringList found = lossyConversionsUnder(QStringLiteral(VELKOR_SOURCE_DIR "/tests/kit/conversions"));
        QVERIFY2(found.size() == 7, qPrintable(found.join(QLatin1Char('\n'))));
    }

    void noConversionInTheClientLosesACharacter()
    {
        QStringList found;
        for (const char *part : {"/gui", "/runtime/qt", "/platform"})
            found << lossyConversionsUnder(QStringLiteral(VELKOR_SOURCE_DIR) + QLatin1String(part));
        for (const QString &place : std::as_const(found))
            qWarning("A conversion that can lose a character: %s", qPrintable(place));
        QVERIFY2(found.isEmpty(), "a text is converted past the checked conversion (see above)");
    }
};

QTEST_MAIN(TestConversions)
#include "test_conversions.moc"
