#pragma once

// Appliance files that a read for a view must end at its bound, laid out by a test on the
// simulated appliance: each case sets a file up, and, for those that change once the
// appliance has checked its kind, changes it while the test holds the read at its count
// (ApplianceSimulator::readStep), before the read opens it.
#include "gui/transport/boundedread.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

namespace hostile_reads {

enum Case { LinkToLargeFile, LinkToZero, GrowsAfterCheck, BecomesZeroAfterCheck, BecomesFifoAfterCheck, PageMap,
            KilledWhileRead };

// The bound the tests read with: their files stay small.
constexpr qint64 bound = 64 << 10;

inline void addRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("said");  // the reason, after the name
    const QString larger = "is larger than 64 KiB";
    QTest::newRow("link to a large file") << int(LinkToLargeFile) << larger;
    QTest::newRow("link to /dev/zero") << int(LinkToZero) << "is no regular file";
    QTest::newRow("grows after the check") << int(GrowsAfterCheck) << larger;
    QTest::newRow("a link to /dev/zero after the check") << int(BecomesZeroAfterCheck) << "is no regular file";
    QTest::newRow("a FIFO after the check") << int(BecomesFifoAfterCheck) << "is no regular file";
    QTest::newRow("/proc/self/pagemap") << int(PageMap) << larger;
    QTest::newRow("read killed on the appliance") << int(KilledWhileRead) << QString();
}

// Where a picture of the case is: PATH itself, but for the page map named directly.
inline QString named(int kind, const QString &path) { return kind == PageMap ? "/proc/self/pagemap" : path; }

inline bool heldCase(int kind)
{
    return kind == GrowsAfterCheck || kind == BecomesZeroAfterCheck || kind == BecomesFifoAfterCheck ||
           kind == KilledWhileRead;
}

inline QRegularExpression readOf(const QString &path)
{
    return QRegularExpression("^" + QRegularExpression::escape(ApplianceSimulator::readStep(path)) + "$");
}

// Lays the file at PATH (an appliance path) out; the held cases are held from now on.
inline bool prepare(const ApplianceSimulator &sim, int kind, const QString &path)
{
    const QString host = sim.hostPath(path);
    QFile::remove(host);
    if (!QDir().mkpath(QFileInfo(host).path()))
        return false;
    switch (kind) {
    case LinkToLargeFile: {
        QFile big(host + "-3g.bin");
        if (!big.open(QIODevice::WriteOnly) || !big.resize(qint64(3) << 30))
            return false;
        return QFile::link(QFileInfo(big.fileName()).fileName(), host);
    }
    case LinkToZero:
        return QFile::link("/dev/zero", host);
    case PageMap:
        return true;
    default:
        sim.writeFile(path, QByteArray(100, 'x'));
        sim.writeFile("/.sim/log-reads", "");
        sim.holdAnswer(ApplianceSimulator::readStep(path), true);
        return true;
    }
}

// Once the held read started (the appliance checked the file), the reads before it being
// READS: the change, and the read let go.
inline bool changeWhileHeld(const ApplianceSimulator &sim, int kind, const QString &path, qsizetype reads)
{
    if (!heldCase(kind))
        return true;
    const QRegularExpression read = readOf(path);
    if (!QTest::qWaitFor([&] { return sim.steps(read).size() > reads; }, patience))
        return false;
    const QString host = sim.hostPath(path);
    if (kind == GrowsAfterCheck) {
        QFile file(host);
        if (!file.open(QIODevice::Append) || file.write(QByteArray(4 * bound, 'y')) != 4 * bound)
            return false;
    } else if (kind == BecomesZeroAfterCheck) {
        if (!QFile::remove(host) || !QFile::link("/dev/zero", host))
            return false;
    } else if (kind == BecomesFifoAfterCheck) {
        // A FIFO nobody writes: an open that waited for a writer would wait for good.
        if (!QFile::remove(host) || QProcess::execute("mkfifo", {host}) != 0)
            return false;
    } else {
        ::kill(sim.steps(read).last().pid.toInt(), SIGKILL);
    }
    sim.holdAnswer(ApplianceSimulator::readStep(path), false);
    return true;
}

inline void clear(const ApplianceSimulator &sim, const QString &path)
{
    sim.holdAnswer(ApplianceSimulator::readStep(path), false);
    QFile::remove(sim.hostPath(path) + "-3g.bin");
    QFile::remove(sim.hostPath(path));
}

// Nothing of the read runs on the appliance any more.
inline QStringList stillRunning(const ApplianceSimulator &sim, const QString &path)
{
    QStringList left;
    for (const QString &line : sim.runningCommands())
        if (line.contains(path) || line.contains("pagemap"))
            left << line;
    return left;
}

} // namespace hostile_reads
