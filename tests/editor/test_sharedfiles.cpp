// Include statements, key generation commands and their boxes built from chosen names.
#include "gui/editor/commitprocedure.h"
#include "gui/editor/sharedfiles.h"

#include <QtTest>

// Each slot passes chosen names to a helper and compares the returned text exactly, so a change in
// quoting, escaping or spacing fails here. The slots share no state; includes() runs once for each
// row of includes_data().
class TestSharedFiles : public QObject
{
    Q_OBJECT

private slots:
    void includes_data();
    void includes();
    void keyGeneration();
    void applyTakesTheSystemAsAnOperand();
};

// A system whose name begins with "-" is applied, not taken as an option of the tool.
void TestSharedFiles::applyTakesTheSystemAsAnOperand()
{
    QCOMPARE(CommitProcedure::applyCommand("gw"), QString("uvo apply 'gw'"));
    // Quotes alone would not do: the shell strips them and the tool would still see a leading
    // dash.
    QCOMPARE(CommitProcedure::applyCommand("-all"), QString("uvo apply -- '-all'"));
}

void TestSharedFiles::includes_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("statement");
    QTest::newRow("own directory") << "/usr/local/velkor/conf/part.cml" << "include \"part.cml\";";
    QTest::newRow("below it") << "/usr/local/velkor/conf/sub/part.cml" << "include \"sub/part.cml\";";
    // Outside the configuration's directory the path stays absolute; no "../" form is built.
    QTest::newRow("sibling directory") << "/usr/local/velkor/other/part.cml"
                                       << "include \"/usr/local/velkor/other/part.cml\";";
    // Unescaped, the quote would end the string and "system x{}" would be read as configuration.
    QTest::newRow("quote and semicolon") << "/usr/local/velkor/conf/a\";system x{}\\.cml"
                                         << "include \"a\\\";system x{}\\\\.cml\";";
    QTest::newRow("control characters") << "/usr/local/velkor/conf/a\nb\x01.cml" << "include \"a\\nb\\x01.cml\";";
}

void TestSharedFiles::includes()
{
    QFETCH(QString, chosen);
    QFETCH(QString, statement);
    QCOMPARE(includeStatement(includePath("/usr/local/velkor/conf", chosen)), statement);
}

void TestSharedFiles::keyGeneration()
{
    // Inside single quotes $(x) stays literal; the name's own quote becomes '\'' (close, escaped
    // quote, reopen).
    QCOMPARE(keyGenerationCommand("/usr/local/sbin/openvpn --genkey --secret", "/etc/k $(x)'.key"),
             "/usr/local/sbin/openvpn --genkey --secret '/etc/k $(x)'\\''.key'");
    // Path and output lines are escaped before the markup joins them, so only the box's own tags
    // take effect.
    QCOMPARE(keyGenerationFailedText("/etc/<k>", {"genkey: <b>no</b> & out", "second"}),
             "File /etc/&lt;k&gt; generation failed:<br /><em>genkey: &lt;b&gt;no&lt;/b&gt; &amp; out<br>"
             "second</em>");
}

QTEST_MAIN(TestSharedFiles)
#include "test_sharedfiles.moc"
