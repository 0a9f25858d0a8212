#pragma once
// The bundled sample scaled up for the benchmarks: its system repeated as gw0, gw1, ...
// Shared files and proxies are named over the whole configuration, so every copy gets its
// own names for them (and its own shared file); the copies verify as the sample does.
#include <QByteArray>
#include <QFile>
#include <QtTest>

// The size asked for in VELKOR_BENCH_KB, 5 MB without it.
inline qint64 benchBytes()
{
    const qint64 kb = qEnvironmentVariableIntValue("VELKOR_BENCH_KB");
    return kb > 0 ? kb * 1024 : 5LL << 20;
}

// One copy of the sample's system; `extra` goes before its closing brace, with "%N" for
// the copy's number.
inline QByteArray scaledCopy(const QByteArray &system, int n, const QByteArray &extra = {})
{
    const QByteArray id = QByteArray::number(n);
    QByteArray copy = system;
    copy.replace("system gw {", "system gw" + id + " {");
    copy.replace("shared-file services { path \"services\"; }",
                 "shared-file services" + id + " { path \"services" + id + "\"; }");
    copy.replace("use-services services;", "use-services services" + id + ";");
    for (const char *proxy : {"imap", "pop", "mx", "voice", "db"})
        copy.replace(QByteArray("-proxy ") + proxy + " {", QByteArray("-proxy ") + proxy + id + " {");
    copy.replace("proxy-ng web {", "proxy-ng web" + id + " {");
    copy.replace("service { imap, pop, mx, voice, db };",
                 "service { imap" + id + ", pop" + id + ", mx" + id + ", voice" + id + ", db" + id + " };");
    if (!extra.isEmpty()) {
        const int close = copy.lastIndexOf('}');
        copy.insert(close, QByteArray(extra).replace("%N", id));
    }
    return copy;
}

// Writes the scaled sample of VELKOR_SAMPLE, of about `bytes`, to `path`; false when the
// sample is not there.
inline bool writeScaledSample(const QString &path, const QByteArray &extra = {}, qint64 bytes = benchBytes())
{
    QFile sample(qEnvironmentVariable("VELKOR_SAMPLE"));
    if (!sample.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = sample.readAll();
    const int at = text.indexOf("system gw {");
    QFile out(path);
    if (at < 0 || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray system = text.mid(at);
    out.write(text.left(at));
    for (int n = 0; out.size() < bytes; ++n)
        out.write(scaledCopy(system, n, extra));
    return true;
}
