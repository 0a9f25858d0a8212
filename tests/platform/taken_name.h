#pragma once
// Takes a name before the program can, as another local user could: a directory of that
// user (when the test runs as root) or a link elsewhere.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

inline void takeName(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir(p.constData(), 0777), 0);
        ASSERT_EQ(::chown(p.constData(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(::symlink("/", p.constData()), 0);
    }
}
