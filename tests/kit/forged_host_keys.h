#pragma once
// The workstation's cached host keys replaced by another server's (a reinstalled appliance, or
// someone between), and the real ones put back at the end of the scope.
#include <QByteArray>
#include <QFile>
#include <QString>

class ForgedHostKeys
{
public:
    explicit ForgedHostKeys(const QString &home) : cache(home + QStringLiteral("/.config/putty/sshhostkeys"))
    {
        QFile file(cache);
        if (!file.open(QIODevice::ReadOnly))
            return;
        known = file.readAll();
        file.close();
        if (!known.contains(":127.0.0.1 "))
            return;
        for (const QByteArray &line : known.split('\n'))
            if (!line.isEmpty())
                forgedKeys += line.left(line.indexOf(' ')) + " 0x1,0x" + QByteArray(64, '5') + '\n';
        valid = write(forgedKeys);
    }
    ~ForgedHostKeys() { restore(); }
    ForgedHostKeys(const ForgedHostKeys &) = delete;
    ForgedHostKeys &operator=(const ForgedHostKeys &) = delete;

    // The cache held the appliance's key, and now holds another.
    bool isValid() const { return valid; }
    const QByteArray &forged() const { return forgedKeys; }
    QByteArray cached() const
    {
        QFile file(cache);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool restore()
    {
        if (!valid)
            return true;
        valid = false;
        return write(known);
    }

private:
    bool write(const QByteArray &text) const
    {
        QFile file(cache);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

    QString cache;
    QByteArray known;
    QByteArray forgedKeys;
    bool valid = false;
};
