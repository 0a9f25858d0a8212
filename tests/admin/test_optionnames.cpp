// A name from the appliance's output that looks like an option ("-y": every component
// without the question) through each builder that puts such a name into a command: the
// command ends the options before it, takes it as an option's argument, or is refused.
#include "gui/admin/detailpages.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/monitor/proxymonitors.h"
#include "gui/status/pslistwidget.h"
#include "gui/lists/rowformats.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/shellquote.h"

#include <QtTest>

#include <memory>

namespace {

QString pageCommand(const QList<DetailPage> &pages, const QString &label)
{
    for (const DetailPage &page : pages)
        if (page.label == label)
            return page.command;
    return QStringLiteral("<no page %1>").arg(label);
}

QString controlCommand(TIRUVOBase *item, const QString &action)
{
    std::unique_ptr<TIRUVOBase> owned(item);
    return ApplControllerWidget::commandFor(item, action, action, QString(), true).command;
}

}  // namespace

class TestOptionNames : public QObject
{
    Q_OBJECT

private slots:
    void builders_data();
    void builders();
    void operands();
};

void TestOptionNames::builders_data()
{
    CapabilityRegistry::parseCapabilities({"CAPA + MONITOR_HOSTMON", "CAPA + MONITOR_DODEROZ", "CAPA + GREP_STATS"});
    const QString y = "-y";
    auto proxy = [&] { return new TIRUVOProxy(nullptr, QString(), y, "http-proxy", "proxy", QString()); };
    auto application = [&] { return new TIRUVOApplication(nullptr, QString(), y, "ntpd", "system", QString()); };
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("proxy stop") << controlCommand(proxy(), "stop") << "uvo stop -- -y";
    QTest::newRow("proxy restart") << controlCommand(proxy(), "restart") << "uvo restart -- -y";
    QTest::newRow("proxy log level") << controlCommand(proxy(), "kill -USR1") << "uvo kill -USR1 -- -y";
    QTest::newRow("component start") << controlCommand(application(), "start") << "uvo start -- -y";
    QTest::newRow("component reload") << controlCommand(application(), "reload") << "uvo reload -- -y";
    QTest::newRow("blocklist add") << ApplControllerWidget::blocklistCommand("af-blacklist-add", y)
                                   << "uvo af blacklist add -- '-y'";
    QTest::newRow("blocklist delete") << ApplControllerWidget::blocklistCommand("af-blacklist-del", y)
                                      << "uvo af unblock -- '-y'";
    QTest::newRow("process list") << PSListWidget::listCommand(y) << "uvo ps -- -y 2>/dev/null";
    QTest::newRow("proxy monitor") << DWMonitorSingleAppl::checkCommand(y)
                                   << "uvo monitor " + RowDescriptorMonitor::columnsOption + " -- -y 2>&1";
    const QList<DetailPage> cluster = applicationPages(y, "doderoz", "system");
    QTest::newRow("host monitor") << pageCommand(cluster, "&Host Monitor")
                                  << "uvo monitor -R hostmon -c " + RowDescriptorMonitorHostmon::fieldNames.join(',')
                                         + " -- '-y' 2>/dev/null | fgrep -e '-y'";
    QTest::newRow("cluster peers monitor")
        << pageCommand(cluster, "&Cluster peers monitor")
        << "uvo monitor -R doderoz -c " + RowDescriptorMonitorDoderoz::fieldNames.join(',')
               + " -- '-y' 2>/dev/null | fgrep -e '-y'";
    // The log tools take the name as the argument of "-a", which no name can leave.
    QTest::newRow("proxy log") << pageCommand(proxyPages(y, "http-proxy"), "&Log") << "log-ts tail -a '-y'";
    // ifconfig ends no options: the name is not sent, and the page says why.
    const QList<DetailPage> device = interfacePages(y);
    QTest::newRow("ifconfig") << pageCommand(device, "&ifconfig")
                              << "printf '%s\\n' 'Velkor GUI does not send the name '\\''-y'\\'': the command would "
                                 "read it as an option.' >&2; false";
    QTest::newRow("netstat") << pageCommand(device, "netstat -&inb") << "netstat -nb -I '-y' | tail -n +2";
    CapabilityRegistry::clear();
}

void TestOptionNames::builders()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QCOMPARE(command, expected);
}

// The operands of one command: one "--" before all of them, and only when one needs it.
void TestOptionNames::operands()
{
    QCOMPARE(shellOperands({"web1", "1234"}), QString("web1 1234"));
    QCOMPARE(shellOperands({"web1=12", "-5"}), QString("-- web1=12 -5"));
    QCOMPARE(shellOperands({"-y", "a b"}, shellQuote), QString("-- '-y' 'a b'"));
    QCOMPARE(shellOperands({"-y"}), QString("-- -y"));
    QCOMPARE(shellQuoteOperand("-all"), QString("-- '-all'"));
}

QTEST_MAIN(TestOptionNames)
#include "test_optionnames.moc"
