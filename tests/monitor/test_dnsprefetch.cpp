// A report that turns DNS prefetching on (its own meta element, hints for the engine) sends
// no DNS query from the client. The test runs in a network and mount namespace of its own,
// whose resolver is a stand-in of the test on 127.0.0.1 that counts every query; a plain web
// view of the same engine shows that the stand-in sees what the engine prefetches.
#include "gui/monitor/statbrowser.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/page_text.h"
#include "tests/kit/patience.h"

#include <QHostInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString isolationProblem;
QTemporaryDir *resolverDir = nullptr;

// A loopback of its own, and a resolver configuration that names 127.0.0.1 only.
void isolate()
{
    if (::geteuid() != 0) {
        isolationProblem = QStringLiteral("the resolver stand-in needs root");
        return;
    }
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        isolationProblem = QStringLiteral("no namespaces: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &lo) != 0) {
        isolationProblem = QStringLiteral("no loopback");
        return;
    }
    lo.ifr_flags |= IFF_UP | IFF_RUNNING;
    ::ioctl(fd, SIOCSIFFLAGS, &lo);
    ::close(fd);
    resolverDir = new QTemporaryDir;
    QFile conf(resolverDir->filePath(QStringLiteral("resolv.conf")));
    if (!conf.open(QIODevice::WriteOnly) || conf.write("nameserver 127.0.0.1\noptions attempts:1 timeout:1\n") < 0)
        return;
    conf.close();
    if (::mount(QFile::encodeName(conf.fileName()).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        isolationProblem = QStringLiteral("/etc/resolv.conf cannot be laid over");
}

// The resolver: every query's name, answered "no such name".
class ResolverStandIn : public QObject
{
public:
    bool listen()
    {
        if (!socket.bind(QHostAddress::LocalHost, 53))
            return false;
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray query(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(query.data(), query.size(), &from, &port);
                if (query.size() < 12)
                    continue;
                QByteArray name;
                for (int at = 12; at < query.size() && query.at(at) != 0;) {
                    const int length = uchar(query.at(at));
                    name += query.mid(at + 1, length) + '.';
                    at += length + 1;
                }
                names << QString::fromLatin1(name.toLower());
                QByteArray answer = query;
                answer[2] = char(0x81);  // a response, recursion wanted
                answer[3] = char(0x83);  // recursion available, NXDOMAIN
                socket.writeDatagram(answer, from, port);
            }
        });
        return true;
    }
    int count(const QString &part) const { return int(names.filter(part).size()); }

    QStringList names;

private:
    QUdpSocket socket;
};

// A page that asks for every kind of early look-up of the hosts of domain.
QByteArray prefetchingPage(const QString &domain, bool xhtml)
{
    const QByteArray d = domain.toLatin1();
    const QByteArray head = "<meta http-equiv=\"x-dns-prefetch-control\" content=\"on\"/>"
                            "<link rel=\"dns-prefetch\" href=\"//hint." + d + "\"/>"
                            "<link rel=\"preconnect\" href=\"http://preconnect." + d + "/\"/>"
                            "<title>prefetch</title>";
    const QByteArray body = "<p>prefetching page</p><a href=\"http://anchor1." + d + "/\">one</a> "
                            "<a href=\"https://anchor2." + d + "/x\">two</a> <a href=\"//anchor3." + d + "/\">three</a>";
    if (xhtml)
        return "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>" + head + "</head><body>"
               + body + "</body></html>";
    return "<!DOCTYPE html>\n<html><head>" + head + "</head><body>" + body + "</body></html>";
}

} // namespace

class TestDnsPrefetch : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    SSHConnectionParameters parameters;
    ResolverStandIn resolver;

private slots:
    void initTestCase()
    {
        if (!isolationProblem.isEmpty())
            QSKIP(qPrintable(isolationProblem));
        QVERIFY(resolver.listen());
        // The stand-in is the resolver: the client's own look-up reaches it.
        QHostInfo::lookupHost(QStringLiteral("control.velkor-probe.test"), this, [](const QHostInfo &) {});
        QTRY_VERIFY_WITH_TIMEOUT(resolver.count("control.velkor-probe.test") > 0, patience);
        START_SIMULATED_APPLIANCE(sim);
        parameters = applianceParameters(*sim);
        const auto first = connectTrusting(*sim, patience);
        QVERIFY(first);
        first->close(false, 0);
    }

    void reportTurningPrefetchOnSendsNoQuery_data()
    {
        QTest::addColumn<bool>("xhtml");
        QTest::newRow("HTML") << false;
        QTest::newRow("XHTML") << true;
    }

    void reportTurningPrefetchOnSendsNoQuery()
    {
        QFETCH(bool, xhtml);
        const QString report = QStringLiteral("/data/statistics/dns/20251101/prefetch.") + (xhtml ? "xhtml" : "html");
        const QString leak = xhtml ? QStringLiteral("leak-x.velkor-probe.test") : QStringLiteral("leak.velkor-probe.test");
        sim->writeFile(report, prefetchingPage(leak, xhtml));
        std::unique_ptr<StatBrowser> browser(new StatBrowser(parameters, nullptr));
        browser->show();
        QTRY_VERIFY_WITH_TIMEOUT(browser->treeWidget->topLevelItemCount() > 0, patience);
        for (QTreeWidgetItemIterator it(browser->treeWidget); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == report)
                browser->treeWidget->setCurrentItem(*it);
        QVERIFY(pageText(browser.get(), [](const QString &t) { return t.contains("prefetching page"); })
                    .contains("prefetching page"));
        QTRY_VERIFY_WITH_TIMEOUT(browser->progressBar->isHidden(), patience);

        // The same page in a plain view of the engine, after it: its look-ups reach the
        // stand-in, so the report's would have reached it before them.
        const QString control = xhtml ? QStringLiteral("seen-x.velkor-probe.test") : QStringLiteral("seen.velkor-probe.test");
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        QWebEngineView view;
        view.setPage(&page);
        view.resize(400, 300);
        view.show();
        page.setContent(prefetchingPage(control, xhtml), xhtml ? "application/xhtml+xml" : "text/html",
                        QUrl(QStringLiteral("http://page.invalid/")));
        QTRY_VERIFY_WITH_TIMEOUT(resolver.count("anchor1." + control) > 0, patience);
        QVERIFY2(resolver.count(leak) == 0, qPrintable(resolver.names.filter(leak).join(" ")));
        view.setPage(nullptr);
        QFile::remove(sim->hostPath(report));
    }
};

int main(int argc, char **argv)
{
    // Before any thread: the namespaces are the whole process's.
    isolate();
    QApplication app(argc, argv);
    TestDnsPrefetch test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dnsprefetch.moc"
