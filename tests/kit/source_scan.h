#pragma once
// The sources of a folder, read for a check of the whole tree.
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

// What SCAN finds in every .cpp and .h below ROOT but those whose path ends with one of
// SKIPPED; it is given the path below ROOT, the text, and for a .cpp its header's text (where
// its members are declared).
inline QStringList scanSources(const QString &root, const QStringList &skipped,
                               const std::function<QStringList(const QString &, const QString &, const QString &)> &scan)
{
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        bool skip = false;
        for (const QString &end : skipped)
            skip = skip || path.endsWith(end);
        QFile file(path);
        if (skip || !file.open(QIODevice::ReadOnly))
            continue;
        QString declared;
        if (path.endsWith(QLatin1String(".cpp"))) {
            QFile header(path.chopped(4) + QStringLiteral(".h"));
            if (header.open(QIODevice::ReadOnly))
                declared = QString::fromUtf8(header.readAll());
        }
        found << scan(path.mid(root.size() + 1), QString::fromUtf8(file.readAll()), declared);
    }
    return found;
}
