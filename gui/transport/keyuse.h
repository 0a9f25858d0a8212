#pragma once
// How processes of the program find the launcher and tell it which SSH keys they use.
#include <QByteArray>
#include <QString>

// The launcher window's title: "VELKOR ", the version tag after its first "-", " GUI".
QByteArray windowNameForTag(const QByteArray &versionTag);
// The tag the title is built from; start-up sets it from the library's version tag.
void setInstanceVersionTag(const QByteArray &versionTag);
// Valid until the next call.
const char *instanceWindowName();

// The message by which a connection process registers (kind 0) or unregisters (kind 1)
// its use of a key with the launcher. Fields are separated and ended by ";".
struct KeyUseMessage
{
    enum Kind : quint32 { Register = 0, Unregister = 1 };

    quint32 kind = Register;
    QString text;

    static KeyUseMessage registration(const QString &process, const QString &key, bool loaded);
    static KeyUseMessage unregistration(const QString &process);

    // The text in UTF-8 followed by one NUL byte.
    QByteArray bytes() const;
    // The text of received bytes: up to the first NUL, decoded as UTF-8.
    static QString decode(const QByteArray &bytes);
    // Hands the message to the launcher window and waits until it is handled.
    bool send() const;
};
