// A report that turns DNS prefetching on (its own meta element, hints for the engine), in
// itself or in a frame (one written in the page, an SVG, an XML document, what an XSLT makes),
// sends no DNS query from the client. The test runs in a network and mount namespace of its
// own, whose resolver is a stand-in of the test on 127.0.0.1 that counts every query; a plain
// web view of the same engine, in a process of its own without the client's engine switches,
// shows that the stand-in sees what the engine prefetches from the same documents.
// Likewise a report whose XML documents (in a frame, through an XSLT style sheet's document(),
// as a picture) declare external entities and document types naming the workstation's files,
// a FIFO, hosts by address and by name: no query, no connection to a listener of the test, no
// file of the workstation opened.
#include "gui/kit/webpane.h"
#include "gui/monitor/statbrowser.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/page_text.h"
#include "tests/kit/patience.h"

#include <QHostInfo>
#include <QTcpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString isolationProblem;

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
    // Its name and folder go when this returns: the mount holds the file itself.
    const QTemporaryDir resolverDir;
    QFile conf(resolverDir.filePath(QStringLiteral("resolv.conf")));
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

// The documents of a report of KIND whose prefetching asks for the hosts of DOMAIN, by file
// name; the first is the report. Beside the pages themselves, a page that holds the asking
// document in a frame or an object: written into the page (srcdoc), an SVG, an XML document
// (HTML elements, served as XML), an XML document an XSLT turns into HTML.
QList<QPair<QString, QByteArray>> reportDocuments(const QString &kind, const QString &domain)
{
    const QByteArray d = domain.toLatin1();
    if (kind == "HTML")
        return {{"prefetch.html", prefetchingPage(domain, false)}};
    if (kind == "XHTML")
        return {{"prefetch.xhtml", prefetchingPage(domain, true)}};
    const QByteArray on = "meta http-equiv=\"x-dns-prefetch-control\" content=\"on\"";
    const QByteArray anchors = "a href=\"http://anchor1." + d + "/\">one</";
    const QString name = kind.toLower().replace(' ', '-');
    auto report = [&](const QByteArray &holder) {
        return QPair<QString, QByteArray>{name + ".html", "<!DOCTYPE html>\n<html><head><title>prefetch</title></head>"
                                                          "<body><p>prefetching page</p>" + holder + "</body></html>"};
    };
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:h=\"http://www.w3.org/1999/xhtml\" "
                           "width=\"300\" height=\"100\"><foreignObject width=\"300\" height=\"100\"><h:" + on
                           + "/><h:" + anchors + "h:a></foreignObject></svg>";
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><" + on
                           + "/></head><body><" + anchors + "a></body></html>";
    if (kind == "srcdoc frame")
        return {report("<iframe srcdoc=\"&lt;" + QByteArray(on).replace("\"", "&quot;") + "&gt;&lt;"
                       + QByteArray(anchors).replace("\"", "&quot;").replace("<", "&lt;").replace(">", "&gt;")
                       + "a&gt;\"></iframe>")};
    if (kind == "SVG frame")
        return {report("<iframe src=\"" + name.toLatin1() + ".svg\"></iframe>"), {name + ".svg", svg}};
    if (kind == "SVG object")
        return {report("<object type=\"image/svg+xml\" data=\"" + name.toLatin1() + ".svg\"></object>"),
                {name + ".svg", svg}};
    if (kind == "XML object")
        return {report("<object type=\"application/xml\" data=\"" + name.toLatin1() + ".xml\"></object>"),
                {name + ".xml", xml}};
    // XSLT frame
    const QByteArray sheet = "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"html\"/>"
                             "<xsl:template match=\"/\"><html><head><" + on + "/></head><body><" + anchors
                             + "a></body></html></xsl:template></xsl:stylesheet>";
    return {report("<iframe src=\"" + name.toLatin1() + ".xml\"></iframe>"),
            {name + ".xml", "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"" + name.toLatin1()
                                + ".xsl\"?>\n<report/>"},
            {name + ".xsl", sheet}};
}

// A workstation directory whose files' every opening is counted (inotify, read when asked).
class WatchedDirectory
{
public:
    WatchedDirectory()
    {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            ::inotify_add_watch(fd, QFile::encodeName(dir.path()).constData(), IN_OPEN | IN_ACCESS);
    }
    ~WatchedDirectory()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool valid() const { return fd >= 0 && dir.isValid(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }
    // The names opened or read since the last call.
    QStringList opened()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            for (char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                names << QString::fromLocal8Bit(event->len ? event->name : "");
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    QTemporaryDir dir;
    int fd = -1;
};

// The documents of a report whose XML asks its library to load what the placeholders name:
// FILE (a workstation file), FIFO, HOST (a listener's address and port) and NAME (a host
// name for the resolver).
QList<QPair<QString, QByteArray>> xmlLoadingDocuments(const QString &kind)
{
    const QByteArray entities = "<!ENTITY ws SYSTEM \"file://FILE\"><!ENTITY fifo SYSTEM \"file://FIFO\">"
                                "<!ENTITY h SYSTEM \"http://HOST/x\"><!ENTITY n SYSTEM \"http://entity.NAME/x\">"
                                "<!ENTITY f SYSTEM \"ftp://HOST/x\">";
    const QByteArray uses = "&ws;&fifo;&h;&n;&f;";
    auto report = [](const QByteArray &holder) {
        return QPair<QString, QByteArray>{"xml-report.html", "<!DOCTYPE html>\n<html><head><title>xml</title></head>"
                                                             "<body><p>xml page</p>" + holder + "</body></html>"};
    };
    const QByteArray frame = "<iframe src=\"r.xml\"></iframe>";
    const QByteArray sheet = "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" "
                             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template match=\"/\">"
                             "<html><body><p>sheet</p><xsl:copy-of select=\"document('inner.xml')\"/></body></html>"
                             "</xsl:template></xsl:stylesheet>";
    if (kind == "XSLT document()")
        return {report(frame),
                {"r.xml", "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"r.xsl\"?>\n"
                          "<!DOCTYPE r [" + entities + "]><r>" + uses + "</r>"},
                {"r.xsl", sheet},
                {"inner.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE i [" + entities + "]><i>" + uses + "</i>"}};
    if (kind == "XSLT out-of-band DTD")
        return {report(frame),
                {"r.xml", "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"r.xsl\"?>\n<r/>"},
                {"r.xsl", sheet},
                {"inner.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE i [<!ENTITY % d SYSTEM \"http://HOST/evil.dtd\"> %d;"
                              "<!ENTITY % n SYSTEM \"http://dtd.NAME/evil.dtd\"> %n;]><i/>"}};
    // The same in documents of data addresses, which the appliance does not serve.
    auto data = [](const char *type, const QByteArray &contents) {
        return "data:" + QByteArray(type) + "," + contents.toPercentEncoding();
    };
    const QByteArray innerData = data("application/xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE i [" + entities + "]><i>" + uses + "</i>");
    const QByteArray dataSheet = data("text/xsl", QByteArray(sheet).replace("document('inner.xml')", "document('" + innerData + "')"));
    if (kind == "XSLT in a data frame")
        return {report("<iframe src=\"" + data("application/xml", "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" "
                                                                "href=\"" + dataSheet + "\"?>\n<!DOCTYPE r [" + entities
                                                                + "]><r>" + uses + "</r>")
                       + "\"></iframe>")};
    if (kind == "XSLT in a data object")
        return {report("<object type=\"application/xml\" data=\"" + data("application/xml", "<?xml version=\"1.0\"?>\n"
                       "<?xml-stylesheet type=\"text/xsl\" href=\"" + dataSheet + "\"?>\n<r/>") + "\"></object>")};
    if (kind == "XSLT in a data picture")
        return {report("<img width=\"100\" height=\"50\" src=\"" + data("image/svg+xml", "<?xml version=\"1.0\"?>\n"
                       "<?xml-stylesheet type=\"text/xsl\" href=\"" + dataSheet + "\"?>\n<!DOCTYPE svg [" + entities
                       + "]><svg xmlns=\"http://www.w3.org/2000/svg\"><text y=\"20\">" + uses + "</text></svg>")
                       + "\">")};
    if (kind == "entities in a frame")
        return {report(frame), {"r.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [" + entities + "]><r>" + uses + "</r>"}};
    if (kind == "external DTD in a frame")
        return {report(frame), {"r.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"http://external.NAME/r.dtd\">"
                                         "<r>&ws;</r>"}};
    if (kind == "UTF-16 frame") {
        const QString utf16 = QString::fromLatin1("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE r ["
                                                  + entities + "]><r>" + uses + "</r>");
        QByteArray bytes("\xff\xfe");
        bytes.append(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
        return {report(frame), {"r.xml", bytes}};
    }
    // SVG picture
    return {report("<img src=\"p.svg\" width=\"100\" height=\"50\">"),
            {"p.svg", "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [" + entities + "]><svg "
                      "xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><text y=\"20\">" + uses
                      + "</text></svg>"}};
}

// The control: a plain view of the engine, in a process of its own without the client's
// switch that keeps the engine from resolving names, shows PAGE until it is killed.
int showPlainly(int argc, char **argv, const QString &page)
{
    QString plain = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    plain.remove(QRegularExpression(QStringLiteral("--host-resolver-rules=(\"[^\"]*\"|\\S*)")));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", plain.toLocal8Bit());
    QApplication app(argc, argv);
    QWebEngineProfile profile;
    QWebEnginePage view(&profile);
    QWebEngineView shown;
    shown.setPage(&view);
    shown.resize(400, 300);
    shown.show();
    view.load(QUrl::fromLocalFile(page));
    return app.exec();
}

} // namespace

class TestDnsPrefetch : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;
    SSHConnectionParameters parameters;
    ResolverStandIn resolver;

    // The window's page once it shows the report and its load has ended.
    static bool shows(StatBrowser *browser, const QString &report, const QString &expected)
    {
        for (QTreeWidgetItemIterator it(browser->treeWidget); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == report)
                browser->treeWidget->setCurrentItem(*it);
        if (!QTest::qWaitFor([&] { return browser->webPane()->url() == QUrl::fromLocalFile(report); }, patience))
            return false;
        if (!pageText(browser, [&](const QString &t) { return t.contains(expected); }).contains(expected))
            return false;
        return QTest::qWaitFor([&] { return browser->progressBar->isHidden(); }, patience);
    }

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
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"HTML", "XHTML", "srcdoc frame", "SVG frame", "SVG object", "XML object", "XSLT frame"})
            QTest::newRow(kind) << QString(kind);
    }

    void reportTurningPrefetchOnSendsNoQuery()
    {
        QFETCH(QString, kind);
        const QString tag = kind.toLower().replace(' ', '-');
        const QString directory = QStringLiteral("/data/statistics/dns/20251101/");
        const QString leak = "leak-" + tag + ".velkor-probe.test";
        const auto documents = reportDocuments(kind, leak);
        for (const auto &[name, contents] : documents)
            sim->writeFile(directory + name, contents);
        const auto remove = qScopeGuard([&] {
            for (const auto &document : documents)
                QFile::remove(sim->hostPath(directory + document.first));
        });
        const QString report = directory + documents.first().first;
        std::unique_ptr<StatBrowser> browser(new StatBrowser(parameters, nullptr));
        // What the report's view fetched: its frames are there.
        QStringList fetched;
        for (QNetworkAccessManager *manager : browser->findChildren<QNetworkAccessManager *>())
            connect(manager, &QNetworkAccessManager::finished, this, [&fetched](QNetworkReply *reply) {
                if (reply->error() == QNetworkReply::NoError)
                    fetched << reply->url().toLocalFile();
            });
        browser->show();
        QTRY_VERIFY_WITH_TIMEOUT(browser->treeWidget->topLevelItemCount() > 0, patience);
        for (QTreeWidgetItemIterator it(browser->treeWidget); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == report)
                browser->treeWidget->setCurrentItem(*it);
        QVERIFY(pageText(browser.get(), [](const QString &t) { return t.contains("prefetching page"); })
                    .contains("prefetching page"));
        // All but an XSLT style sheet, which the window does not apply.
        for (const auto &document : documents)
            if (!document.first.endsWith(".xsl"))
                QTRY_VERIFY2_WITH_TIMEOUT(fetched.contains(directory + document.first), qPrintable(document.first),
                                          patience);
        QTRY_VERIFY_WITH_TIMEOUT(browser->progressBar->isHidden(), patience);

        // The same documents in a plain view of the engine, after it: its look-ups reach the
        // stand-in, so the report's would have reached it before them.
        const QString control = "seen-" + tag + ".velkor-probe.test";
        QTemporaryDir local;
        for (const auto &[name, contents] : reportDocuments(kind, control)) {
            QFile file(local.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        }
        QProcess plain;
        plain.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        plain.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--show-plainly"), local.filePath(documents.first().first)});
        const auto end = qScopeGuard([&] {
            plain.kill();
            plain.waitForFinished(patience);
        });
        QTRY_VERIFY_WITH_TIMEOUT(resolver.count("anchor1." + control) > 0, patience);
        QVERIFY2(resolver.count(leak) == 0, qPrintable(resolver.names.filter(leak).join(" ")));
    }

    void xmlDocumentsReachNothing_data();
    void xmlDocumentsReachNothing();
};

void TestDnsPrefetch::xmlDocumentsReachNothing_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"XSLT document()", "XSLT out-of-band DTD", "entities in a frame", "external DTD in a frame",
                             "UTF-16 frame", "SVG picture", "XSLT in a data frame", "XSLT in a data object",
                             "XSLT in a data picture"})
        QTest::newRow(kind) << QString(kind);
}

void TestDnsPrefetch::xmlDocumentsReachNothing()
{
    QFETCH(QString, kind);
    WatchedDirectory workstation;
    QVERIFY(workstation.valid());
    const QString secret = workstation.filePath("secret");
    {
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("WORKSTATION SECRET\n") > 0);
    }
    const QString fifo = workstation.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    (void)workstation.opened();
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString name = "xml-" + QString(QTest::currentDataTag()).toLower().remove(QRegularExpression("[^a-z0-9]"))
                         + ".velkor-probe.test";

    const QString directory = QStringLiteral("/data/statistics/xml/20251101/");
    const auto documents = xmlLoadingDocuments(kind);
    for (const auto &document : documents) {
        QByteArray contents = document.second;
        const bool wide = contents.startsWith("\xff\xfe");
        auto put = [&](const char *placeholder, const QString &value) {
            if (!wide) {
                contents.replace(placeholder, value.toUtf8());
                return;
            }
            const QString from = QString::fromLatin1(placeholder);
            QByteArray a(reinterpret_cast<const char *>(from.utf16()), from.size() * 2);
            QByteArray b(reinterpret_cast<const char *>(value.utf16()), value.size() * 2);
            contents.replace(a, b);
        };
        put("FILE", secret);
        put("FIFO", fifo);
        put("HOST", "127.0.0.1:" + QString::number(listener.serverPort()));
        put("NAME", name);
        sim->writeFile(directory + document.first, contents);
    }
    const auto remove = qScopeGuard([&] { QProcess::execute("rm", {"-rf", sim->hostPath("/data/statistics/xml")}); });
    std::unique_ptr<StatBrowser> browser(new StatBrowser(parameters, nullptr));
    QStringList fetched;
    for (QNetworkAccessManager *manager : browser->findChildren<QNetworkAccessManager *>())
        connect(manager, &QNetworkAccessManager::finished, this, [&fetched](QNetworkReply *reply) {
            fetched << reply->url().toLocalFile();
        });
    browser->show();
    QTRY_VERIFY_WITH_TIMEOUT(browser->treeWidget->topLevelItemCount() > 0, patience);
    QVERIFY(shows(browser.get(), directory + documents.first().first, "xml page"));
    // What the report names was asked for, and XSLT's style sheet is not.
    if (documents.size() > 1)
        QTRY_VERIFY_WITH_TIMEOUT(fetched.contains(directory + documents.at(1).first), patience);
    QVERIFY(!fetched.contains(directory + "r.xsl"));

    // The window goes on: another report shows, a round trip over the connection later.
    QVERIFY(shows(browser.get(), "/data/statistics/http/20251112/index.html", "HTTP proxy traffic, 2025-11-12"));
    QVERIFY2(resolver.count(name) == 0, qPrintable(resolver.names.filter(name).join(" ")));
    QVERIFY(!listener.hasPendingConnections());
    QCOMPARE(workstation.opened(), QStringList());
    // Nobody waits to read the FIFO.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    QCOMPARE(writer < 0 ? errno : 0, ENXIO);
    if (writer >= 0)
        ::close(writer);
}

int main(int argc, char **argv)
{
    // The control, started by the test inside its namespaces.
    if (argc == 3 && qstrcmp(argv[1], "--show-plainly") == 0)
        return showPlainly(1, argv, QString::fromLocal8Bit(argv[2]));
    // Before any thread: the namespaces are the whole process's.
    isolate();
    QApplication app(argc, argv);
    TestDnsPrefetch test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dnsprefetch.moc"
