// The remote log dialogs: the commands they compose, their histories and the OK rule.
#include "gui/status/openremoteovpnlogdialog.h"
#include "gui/status/openremotevelkorlogdialog.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"

#include <QComboBox>
#include <QSettings>
#include <QtTest>

#include <memory>

using Fields = QMap<QString, QString>;
// Checks the log dialogs without showing them or contacting an appliance: fields are set in code,
// then the composed command, the preview, the stored histories and the OK button are compared with
// exact expectations. Most command cases are table rows that pair a set of capabilities and field
// values with the command text they must give. Capabilities and settings are shared by the whole
// process, so settings are cleared before each test and each test announces its own capabilities
// before building a dialog. The map of field values is declared a metatype because Qt Test carries
// table columns as such.
Q_DECLARE_METATYPE(Fields)

namespace {

// Replaces the announced capabilities rather than adding to them, since the registry is static and
// would keep those of the previous row. A name such as GREP_STATS becomes the line "CAPA +
// GREP_STATS"; an empty list leaves the registry cleared.
void announce(const QStringList &capabilities)
{
    CapabilityRegistry::clear();
    QStringList lines;
    for (const QString &name : capabilities)
        lines << QStringLiteral("CAPA + ") + name;
    CapabilityRegistry::parseCapabilities(lines);
}

// The preset lands in a different field for each kind: the instance for "ovpn", the proxy for the
// velkor dialog. The default file is used only by the latter, and any kind other than "ovpn" gives
// a velkor dialog. The caller owns the result.
std::unique_ptr<OpenRemoteLogDialog> makeDialog(const QString &kind, const QString &defaultFile,
                                                const QString &preset)
{
    if (kind == QLatin1String("ovpn"))
        return std::make_unique<OpenRemoteOvpnLogDialog>(preset, nullptr, nullptr);
    return std::make_unique<OpenRemoteVelkorLogDialog>(defaultFile, preset, nullptr, nullptr);
}

}  // namespace

// Qt Test runs the private slots as tests, except init(), which it calls before each of them, and
// commands_data(), which supplies the rows for commands().
class TestLogDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each table row too. The histories test compares whole lists, so entries left
    // from an earlier run would break it.
    void init() { QSettings("zev", "gui").clear(); }

    // The keys of the fields column are the names fieldCombo() knows, apart from "-s", which
    // stands for a check box. Fields a row leaves out keep what the dialog starts with, so a row
    // shows the effect of just the values it names. Commands are compared character by character,
    // doubled spaces included.
    void commands_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("defaultFile");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("command");
        const QStringList none;
        // With both capabilities the opener's default file selects grep-stats or grep-debug. With
        // GREP_STATS alone the command is log-ts grep, and with none it is a plain cat or uvo
        // greplog.
        const QStringList both = {"GREP_STATS", "LOG_DEBUG_STATS"};
        const QStringList stats = {"GREP_STATS"};
        // Passed as the default file in most rows, yet without both capabilities the dialog falls
        // back to /var/log/velkor, which is why that path appears in the expected commands.
        const QString statsLog = "/var/log/velkor-stats";
        const QString debugLog = "/var/log/velkor-debug";
        // grep exits with a failure status when nothing matches; "|| true" keeps an empty result
        // from looking like a failed command.
        const QString grepGet = " | ( grep --line-buffered  --ignore-case  -e 'GET' || true )";
        // The worked commands, in their order.
        QTest::newRow("defaults are a cat") << "velkor" << none << statsLog << "" << Fields{}
                                            << "cat '/var/log/velkor'";
        // The .bz2 ending alone moves the command from cat to greplog, with no filter set.
        QTest::newRow("compressed file") << "velkor" << none << statsLog << ""
                                         << Fields{{"filename", "/var/log/velkor.0.bz2"}}
                                         << "uvo greplog  -f '/var/log/velkor.0.bz2'";
        // An empty file name drops -f altogether. The base command ends in a space and each option
        // begins with one, hence the two spaces before the first option.
        QTest::newRow("no file, a level") << "velkor" << none << statsLog << ""
                                          << Fields{{"filename", ""}, {"logLevel", "-C"}} << "uvo greplog  -l '-C'";
        QTest::newRow("proxy and start time")
            << "velkor" << none << statsLog << "" << Fields{{"limitToProxy", "HTTP"}, {"timeFrom", "101500"}}
            << "uvo greplog  -f '/var/log/velkor' -t '101500' -a 'HTTP'";
        // The statistics log is implied by the command, so no file is named.
        QTest::newRow("statistics log") << "velkor" << both << statsLog << "" << Fields{} << "grep-stats";
        QTest::newRow("debug log, a level") << "velkor" << both << debugLog << "" << Fields{{"logLevel", "C-"}}
                                            << "grep-debug -l 'C-'";
        // Mended: the file is the last word, quoted like every other.
        QTest::newRow("stats grammar on another file")
            << "velkor" << stats << statsLog << "" << Fields{{"timeFrom", "151128"}, {"limitToProxy", "HTTP,FTP"}}
            << "log-ts grep -d '151128' -r 'HTTP' -r 'FTP' '/var/log/velkor'";
        // Mended: the pattern follows -e.
        QTest::newRow("grep on the cat") << "velkor" << none << statsLog << "" << Fields{{"grepfilter", "GET"}}
                                         << "cat '/var/log/velkor'" + grepGet;
        QTest::newRow("grep on grep-stats") << "velkor" << both << statsLog << "" << Fields{{"grepfilter", "GET"}}
                                            << "grep-stats" + grepGet;
        QTest::newRow("grep on log-ts")
            << "velkor" << stats << statsLog << "" << Fields{{"timeFrom", "151128"}, {"grepfilter", "GET"}}
            << "log-ts grep -d '151128' '/var/log/velkor'" + grepGet;
        // Further edges.
        QTest::newRow("proxy list with blanks, stats") << "velkor" << stats << statsLog << ""
                                                       << Fields{{"limitToProxy", "HTTP, ,FTP"}}
                                                       << "log-ts grep -r 'HTTP' -r 'FTP' '/var/log/velkor'";
        // The classic form does not split the list: only the outer blanks go, and the rest is
        // passed as one word, inner blank included.
        QTest::newRow("proxy list with blanks, classic") << "velkor" << none << statsLog << ""
                                                         << Fields{{"limitToProxy", " HTTP, ,FTP "}}
                                                         << "uvo greplog  -f '/var/log/velkor' -a 'HTTP, ,FTP'";
        // The ending is compared with regard to letter case, so this file is still read with cat.
        QTest::newRow("capital BZ2 is no compression") << "velkor" << none << statsLog << ""
                                                       << Fields{{"filename", "/var/log/velkor.0.BZ2"}}
                                                       << "cat '/var/log/velkor.0.BZ2'";
        QTest::newRow("a day alone") << "velkor" << none << statsLog << "" << Fields{{"date", "12/15"}}
                                     << "uvo greplog  -f '/var/log/velkor' -d '12/15'";
        // A date set in the field is left out of the log-ts command rather than passed on.
        QTest::newRow("the day is not part of the stats grammar")
            << "velkor" << stats << statsLog << "" << Fields{{"date", "12/15"}} << "log-ts grep '/var/log/velkor'";
        // Leading blanks belong to the pattern and stay. A quote inside single quotes is written
        // by closing them, adding an escaped quote and opening them again, so it's becomes
        // 'it'\''s'; the C++ literal doubles the backslash.
        QTest::newRow("pattern kept as typed, quote inside")
            << "velkor" << none << statsLog << "" << Fields{{"grepfilter", "  it's"}}
            << "cat '/var/log/velkor' | ( grep --line-buffered  --ignore-case  -e '  it'\\''s' || true )";
        // Without -e, grep would take -v as its option to invert the match.
        QTest::newRow("pattern that looks like an option")
            << "velkor" << none << statsLog << "" << Fields{{"grepfilter", "-v"}}
            << "cat '/var/log/velkor' | ( grep --line-buffered  --ignore-case  -e '-v' || true )";
        // Inside single quotes the shell leaves the semicolon, the $( ) and the backticks as plain
        // characters of the file name.
        QTest::newRow("file with shell characters")
            << "velkor" << stats << statsLog << "" << Fields{{"filename", "/tmp/a b;$(id)`x`"}}
            << "log-ts grep '/tmp/a b;$(id)`x`'";
        // A preset proxy counts like a typed one and is enough to replace the cat by greplog.
        QTest::newRow("proxy passed by the opener") << "velkor" << none << statsLog << "web1" << Fields{}
                                                    << "uvo greplog  -f '/var/log/velkor' -a 'web1'";

        QTest::newRow("openvpn defaults") << "ovpn" << none << "" << "" << Fields{} << "cat '/var/log/openvpn'";
        QTest::newRow("openvpn connection messages") << "ovpn" << none << "" << "" << Fields{{"-s", "on"}}
                                                     << "ovpnuvo greplog  -f '/var/log/openvpn' -s";
        QTest::newRow("openvpn compressed") << "ovpn" << none << "" << ""
                                            << Fields{{"filename", "/var/log/openvpn.1.bz2"}}
                                            << "ovpnuvo greplog  -f '/var/log/openvpn.1.bz2'";
        QTest::newRow("openvpn times and instance")
            << "ovpn" << none << "" << ""
            << Fields{{"timeFrom", "080000"}, {"timeTo", "120000"}, {"limitToInstance", "office"}}
            << "ovpnuvo greplog  -f '/var/log/openvpn' -t '080000' -T '120000' -i 'office'";
        // With no file and no filter only the base command remains, and its trailing space is part
        // of the expected text.
        QTest::newRow("openvpn no file") << "ovpn" << none << "" << "" << Fields{{"filename", ""}}
                                         << "ovpnuvo greplog ";
        // Mended: the pattern follows -e.
        QTest::newRow("openvpn grep keeps the cat") << "ovpn" << none << "" << ""
                                                    << Fields{{"grepfilter", "Initiated"}}
                                                    << "cat '/var/log/openvpn' | ( grep -e 'Initiated' || true )";
        QTest::newRow("openvpn pattern with a quote") << "ovpn" << none << "" << "" << Fields{{"grepfilter", "it's"}}
                                                      << "cat '/var/log/openvpn' | ( grep -e 'it'\\''s' || true )";
        // The preset appears as -i here, where the velkor dialog would give -a.
        QTest::newRow("openvpn instance passed by the opener") << "ovpn" << none << "" << "vpn1" << Fields{}
                                                               << "ovpnuvo greplog  -f '/var/log/openvpn' -i 'vpn1'";
    }

    // Runs once for each row: it announces the capabilities, builds the dialog, enters the fields
    // and compares the result twice, as built and as previewed.
    void commands()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, capabilities);
        QFETCH(QString, defaultFile);
        QFETCH(QString, preset);
        QFETCH(Fields, fields);
        QFETCH(QString, command);
        announce(capabilities);
        auto dialog = makeDialog(kind, defaultFile, preset);
        // QMap iterates in key order, not in the order written in the row: limitToProxy is set
        // before timeFrom. The expected command therefore must not depend on the order of editing.
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (it.key() == QLatin1String("-s")) {
                // The cast is valid only for the OpenVPN dialog, so "-s" may appear only in rows
                // of kind "ovpn".
                static_cast<OpenRemoteOvpnLogDialog *>(dialog.get())->limitToLoginLogoffMessages->setChecked(true);
                continue;
            }
            QComboBox *combo = dialog->fieldCombo(it.key());
            // A misspelt key gives no combo box; the row then fails and names the key instead of
            // dereferencing null.
            QVERIFY2(combo, qPrintable(it.key()));
            combo->setEditText(it.value());
        }
        // The built command is put through BoundedRead::shown first, which gives the text that a
        // user sees.
        QCOMPARE(BoundedRead::shown(dialog->buildCommand()), command);
        // Nothing asks for a refresh here, so this also checks that editing the fields updates the
        // preview by itself.
        QCOMPARE(dialog->preview()->toPlainText(), command);
    }

    // The grep options can be changed only while there is a pattern. The test walks from no
    // pattern to one and back, with the options switched in between.
    void grepBoxesFollowThePattern()
    {
        announce({});
        OpenRemoteVelkorLogDialog dialog("/var/log/velkor-stats", QString(), nullptr, nullptr);
        QVERIFY(dialog.lineBufferedGrep->isChecked());
        QVERIFY(!dialog.caseSensitive->isChecked());
        QVERIFY(!dialog.lineBufferedGrep->isEnabled());
        dialog.serverSideFilterCombo->setEditText("x");
        QVERIFY(dialog.lineBufferedGrep->isEnabled() && dialog.caseSensitive->isEnabled());
        dialog.caseSensitive->setChecked(true);
        dialog.lineBufferedGrep->setChecked(false);
        // Ticking case sensitivity removes --ignore-case and unticking line buffering removes
        // --line-buffered. The two spaces before -e remain.
        QCOMPARE(dialog.preview()->toPlainText(), QString("cat '/var/log/velkor' | ( grep  -e 'x' || true )"));
        dialog.serverSideFilterCombo->setEditText("");
        QVERIFY(!dialog.lineBufferedGrep->isEnabled() && !dialog.caseSensitive->isEnabled());
    }

    // GREP_STATS alone switches the labels, placeholder and tooltip to the statistics form and
    // hides the day, which that command cannot take.
    void statsFormTexts()
    {
        announce({"GREP_STATS"});
        OpenRemoteVelkorLogDialog dialog("/var/log/velkor-debug", QString(), nullptr, nullptr);
        QCOMPARE(dialog.lblTimeFrom->text(), QString("From Date/Time"));
        QCOMPARE(dialog.lblLimitToProxy->text(), QString("Proxy / Session"));
        QCOMPARE(dialog.timeToCombo->lineEdit()->placeholderText(), QString("YYYYMMDD HHMMSS"));
        QVERIFY(dialog.lblTimeFrom->toolTip().startsWith("Examples:\n(empty)   \t\t... leave empty for today\n"));
        QVERIFY(dialog.dateCombo->isHidden() && dialog.lblDate->isHidden());
        // Without LOG_DEBUG_STATS the default is the plain log whatever the opener passed.
        QCOMPARE(dialog.fieldCombo("filename")->currentText(), QString("/var/log/velkor"));
        // The form is checked on a newly built dialog; the first one still exists but is not
        // looked at again.
        announce({});
        OpenRemoteVelkorLogDialog classic("/var/log/velkor-debug", QString(), nullptr, nullptr);
        // The label's text includes the mnemonic mark, so the ampersand is part of the comparison.
        QCOMPARE(classic.lblTimeFrom->text(), QString("Time &from (HHMMSS)"));
        QVERIFY(classic.lblTimeFrom->toolTip().isEmpty());
    }

    // Follows the stored lists through accepting, accepting again, rejecting and reopening. Each
    // dialog sits in its own block so that it is gone before the settings are read.
    void histories()
    {
        announce({});
        QSettings settings("zev", "gui");
        settings.setValue("remoteLog/VelkorLog/grepfilter", QStringList{"b", "a"});
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << QString("t%1").arg(i);
        // Ten entries, t0 to t9, fill the history to its limit. Accepting "new" puts it first and
        // pushes out t9, so the list still has ten entries and ends in t8.
        settings.setValue("remoteLog/VelkorLog/timeFrom", ten);
        settings.setValue("remoteLog/VelkorLog/logLevel", QStringList{"C"});
        // Written out before the dialog is built, so that it finds the prepared lists.
        settings.sync();
        {
            OpenRemoteVelkorLogDialog dialog("/var/log/velkor-stats", QString(), nullptr, nullptr);
            // The history is offered, the field itself starts empty.
            QCOMPARE(dialog.serverSideFilterCombo->count(), 2);
            QCOMPARE(dialog.serverSideFilterCombo->currentText(), QString());
            // Already in the history as the second of "b", "a". Accepting moves it to the front
            // instead of storing it twice, which gives "a", "b".
            dialog.serverSideFilterCombo->setEditText("a");
            dialog.timeFromCombo->setEditText("new");
            dialog.logLevelCombo->setEditText("c");
            dialog.accept();
        }
        settings.sync();
        QCOMPARE(settings.value("remoteLog/VelkorLog/grepfilter").toStringList(), (QStringList{"a", "b"}));
        const QStringList times = settings.value("remoteLog/VelkorLog/timeFrom").toStringList();
        QCOMPARE(times.size(), 10);
        QCOMPARE(times.first(), QString("new"));
        QCOMPARE(times.last(), QString("t8"));
        // Letter case makes two entries; an empty field is remembered once.
        QCOMPARE(settings.value("remoteLog/VelkorLog/logLevel").toStringList(), (QStringList{"c", "C"}));
        QCOMPARE(settings.value("remoteLog/VelkorLog/date").toStringList(), QStringList{""});
        // The file field was not edited, so the value remembered is the default it started with.
        QCOMPARE(settings.value("remoteLog/VelkorLog/filename").toStringList(), QStringList{"/var/log/velkor"});
        {
            OpenRemoteVelkorLogDialog dialog("/var/log/velkor-stats", QString(), nullptr, nullptr);
            // The empty entry stored by the first dialog is offered as an item. Accepting with the
            // field still empty must not add a second one.
            QCOMPARE(dialog.dateCombo->itemText(0), QString());
            dialog.accept();
        }
        settings.sync();
        QCOMPARE(settings.value("remoteLog/VelkorLog/date").toStringList(), QStringList{""});
        {
            OpenRemoteOvpnLogDialog dialog(QString(), nullptr, nullptr);
            dialog.serverSideFilterCombo->setEditText("zzz");
            // Only accepting stores anything: after a rejection even the key is absent, not merely
            // empty.
            dialog.reject();
        }
        settings.sync();
        QVERIFY(!settings.contains("remoteLog/OvpnLog/grepfilter"));
        {
            OpenRemoteOvpnLogDialog dialog(QString(), nullptr, nullptr);
            dialog.limitToLoginLogoffMessages->setChecked(true);
            dialog.serverSideFilterCombo->setEditText("Initiated");
            dialog.accept();
        }
        OpenRemoteOvpnLogDialog again(QString(), nullptr, nullptr);
        // The check boxes start unticked each time, although this one was ticked when the previous
        // dialog was accepted. The pattern is remembered, but only as an offer in the list.
        QVERIFY(!again.limitToLoginLogoffMessages->isChecked());
        QVERIFY(!again.Ui_OpenRemoteOvpnLogDialog::myLocalCopySpecified->isChecked());
        QCOMPARE(again.serverSideFilterCombo->itemText(0), QString("Initiated"));
        QCOMPARE(again.serverSideFilterCombo->currentText(), QString());
    }

    // OK is disabled only while a local copy is wanted and its file name is blank. The steps
    // change one of the two conditions at a time.
    void okRule()
    {
        announce({});
        OpenRemoteVelkorLogDialog dialog("/var/log/velkor-stats", QString(), nullptr, nullptr);
        QVERIFY(dialog.okButton()->isEnabled());
        dialog.Ui_OpenRemoteVelkorLogDialog::myLocalCopySpecified->setChecked(true);
        // Blanks alone count as no name, and the field's background then changes to mark it.
        dialog.Ui_OpenRemoteVelkorLogDialog::myLocalFileName->setText("   ");
        QVERIFY(!dialog.okButton()->isEnabled());
        QCOMPARE(dialog.Ui_OpenRemoteVelkorLogDialog::myLocalFileName->palette().color(QPalette::Active, QPalette::Base), QColor(255, 228, 35));
        // One visible character is enough, with the leading blanks left in place, and the marking
        // goes away.
        dialog.Ui_OpenRemoteVelkorLogDialog::myLocalFileName->setText("  x");
        QVERIFY(dialog.okButton()->isEnabled());
        QVERIFY(dialog.Ui_OpenRemoteVelkorLogDialog::myLocalFileName->palette().color(QPalette::Active, QPalette::Base) != QColor(255, 228, 35));
        dialog.Ui_OpenRemoteVelkorLogDialog::myLocalFileName->setText("");
        QVERIFY(!dialog.okButton()->isEnabled());
        // With no local copy wanted the empty name no longer matters.
        dialog.Ui_OpenRemoteVelkorLogDialog::myLocalCopySpecified->setChecked(false);
        QVERIFY(dialog.okButton()->isEnabled());
        dialog.Ui_OpenRemoteVelkorLogDialog::myLocalCopySpecified->setChecked(true);
        dialog.Ui_OpenRemoteVelkorLogDialog::myLocalFileName->setText("  /tmp/log ");
        dialog.Ui_OpenRemoteVelkorLogDialog::myDeleteLocalFile->setChecked(true);
        QVERIFY(dialog.localCopyWanted() && dialog.deleteUponExit());
        // Trimming serves only the check for a blank name; the name itself is returned with its
        // outer blanks.
        QCOMPARE(dialog.localFileName(), QString("  /tmp/log "));
    }
};

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestLogDialogs)
#include "test_logdialogs.moc"
