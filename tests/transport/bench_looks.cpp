// The door's look at the appliance's processes against a plain read of the same list on the
// same connection, through the real plink and sshd to the simulated appliance: on the open
// session (a read) and on a session of its own (a login, the way where none is free); and the
// door's whole way, its look and its start through the appliance's gate, against the same read
// and against the same command sent plainly. Medians of interleaved rounds, with the machine's
// load.
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

const int patience = 120000;

QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

class BenchLooks : public QObject
{
    Q_OBJECT

private slots:
    void aLookAgainstAPlainRead();
};

void BenchLooks::aLookAgainstAPlainRead()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    ApplianceSimulator sim;
    QVERIFY(sim.isValid());
    QVERIFY2(sim.startServer(&why), qPrintable(why));
    auto connection = connectTrusting(sim, patience);
    QVERIFY(connection);
    const SSHConnectionParameters params = applianceParameters(sim);
    QWidget window;
    const QString list = QStringLiteral("ps -axww -o pid= -o command=");

    auto timed = [](const std::function<bool()> &work) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = work();
        return ok ? double(timer.nsecsElapsed()) / 1e6 : -1.0;
    };
    auto plainRead = [&] {
        SSHTaskEnBlock read(QString(), list, nullptr, false);
        read.exec(connection.get());
        return read.successfulAnswer().has_value();
    };
    auto smallRead = [&] {
        SSHTaskEnBlock read(QString(), QStringLiteral("echo ok"), nullptr, false);
        read.exec(connection.get());
        return read.successfulAnswer().has_value();
    };
    auto lookOnTheSession = [&] {
        QStringList processes;
        return LostCommand::processesOnAppliance(connection.get(), params, QString(), &window, &processes);
    };
    auto lookOfItsOwn = [&] {
        QStringList processes;
        return LostCommand::processesOnAppliance(params, QString(), &window, &processes);
    };
    const QString command = QStringLiteral("bootmgr -3 +");
    auto throughTheDoor = [&] {
        ChangingCommand door(connection.get(), QString(), command, command, {Touched::bootManager()}, &window);
        return door.exec().succeeded();
    };
    auto sentPlainly = [&] {
        SSHTaskEnBlock send(QString(), command, nullptr, false);
        send.changesAppliance = true;
        send.setStoppable(true);
        send.exec(connection.get());
        return send.successfulAnswer().has_value();
    };
    // Warm: the host key known, the caches filled.
    QVERIFY(plainRead() && lookOnTheSession() && lookOfItsOwn() && throughTheDoor() && sentPlainly());
    const int rounds = 15;
    const int loginsBefore = sim.logins();
    QList<double> reads, looks, own, small, doors, plain;
    const QString loadBefore = load();
    for (int round = 0; round < rounds; ++round) {
        reads << timed(plainRead);
        looks << timed(lookOnTheSession);
        own << timed(lookOfItsOwn);
        small << timed(smallRead);
        doors << timed(throughTheDoor);
        plain << timed(sentPlainly);
        QVERIFY(small.last() > 0 && reads.last() > 0 && looks.last() > 0 && own.last() > 0 && doors.last() > 0 &&
                plain.last() > 0);
    }
    // Only the looks of their own logged in.
    QCOMPARE(sim.logins() - loginsBefore, rounds);
    const double read = median(reads), look = median(looks), login = median(own);
    qInfo("load before %s, after %s", qPrintable(loadBefore), qPrintable(load()));
    qInfo("plain read of the process list on the connection: %.1f ms (median of %d)", read, rounds);
    qInfo("look on the open session: %.1f ms, %.2fx the read", look, look / read);
    qInfo("for scale, a one-line read (echo) on the connection: %.1f ms", median(small));
    qInfo("look on a session of its own (the way without a free session): %.1f ms, %.2fx the read", login,
          login / read);
    const double door = median(doors), sent = median(plain);
    qInfo("\"%s\" through the door, its look and its start through the gate: %.1f ms, %.2fx the read",
          qPrintable(command), door, door / read);
    qInfo("the same command sent plainly (no look, no gate): %.1f ms; the door adds %.1f ms, %.2fx the read",
          sent, door - sent, (door - sent) / read);
}

QTEST_MAIN(BenchLooks)
#include "bench_looks.moc"
