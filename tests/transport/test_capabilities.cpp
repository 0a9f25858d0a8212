// The process-wide capability registry (the order of the functions matters: it only grows).
#include "gui/transport/capabilityregistry.h"

#include <QtTest>

// Feeds one batch of announcement lines to the static registry, then looks names and values up in
// it. Qt Test runs the slots in declaration order, so the emptiness check precedes parse(), and
// names() reads what parse() left behind; run alone, its positive rows would fail.
class TestCapabilities : public QObject
{
    Q_OBJECT

private slots:
    void emptyAtStart();
    void parse();
    void names_data();
    void names();
};

void TestCapabilities::emptyAtStart()
{
    // parse() announces both names, so neither check could hold after it.
    QVERIFY(!CapabilityRegistry::hasCapability(QStringLiteral("CML_FILE_LOCKS")));
    QVERIFY(!CapabilityRegistry::hasCapabilityValue(QStringLiteral("ZEVCI"), QString()));
}

void TestCapabilities::parse()
{
    // Nothing is compared here: names_data() has the expectations, except for the bare CAPA, which
    // names nothing and must merely be survived.
    CapabilityRegistry::parseCapabilities({
        "CAPA + ZEVCI",
        "CAPA SHOWAPP_COLUMN STAT",
        "CAPA SHOWAPP_COLUMN TAGS and more text",
        "CMLK-811-I CML_FILE_LOCKS",
        "xx CMLK-812-I + HAS_ZIDUR_VUZUV 2",
        "noise before CAPA RRD_GRAPHS_DIR /var/rrd",
        "CMLK-813-I NOT_ANNOUNCED",
        "CAPA",
        "capa LOWER_CASE_WORD",
    });
}

void TestCapabilities::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("has");
    QTest::addColumn<bool>("hasValue");
    QTest::newRow("plus form, no value") << "ZEVCI" << "" << true << true;
    // STAT and TAGS come from separate lines: the second adds a value and does not replace the
    // first.
    QTest::newRow("value STAT") << "SHOWAPP_COLUMN" << "STAT" << true << true;
    QTest::newRow("value TAGS, rest ignored") << "SHOWAPP_COLUMN" << "TAGS" << true << true;
    // "and" follows TAGS in its line, so only one word is taken as the value.
    QTest::newRow("other value") << "SHOWAPP_COLUMN" << "and" << true << false;
    // An empty value is no wildcard: it matches ZEVCI, announced bare, but not a name announced
    // only with values.
    QTest::newRow("no empty value announced") << "SHOWAPP_COLUMN" << "" << true << false;
    QTest::newRow("message code 811") << "CML_FILE_LOCKS" << "" << true << true;
    QTest::newRow("message code 812, searched") << "HAS_ZIDUR_VUZUV" << "2" << true << true;
    QTest::newRow("text before CAPA") << "RRD_GRAPHS_DIR" << "/var/rrd" << true << true;
    QTest::newRow("other message code") << "NOT_ANNOUNCED" << "" << false << false;
    QTest::newRow("case-sensitive name") << "cml_file_locks" << "" << false << false;
    QTest::newRow("lower-case marker") << "LOWER_CASE_WORD" << "" << false << false;
}

void TestCapabilities::names()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, has);
    QFETCH(bool, hasValue);
    QCOMPARE(CapabilityRegistry::hasCapability(name), has);
    QCOMPARE(CapabilityRegistry::hasCapabilityValue(name, value), hasValue);
}

QTEST_MAIN(TestCapabilities)
#include "test_capabilities.moc"
