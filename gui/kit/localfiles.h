#pragma once
#include <QString>

// What the local path is when it is there but no regular file ("a folder", "a FIFO", "a
// device", "a socket"), after links; empty for a regular file or a path that is not there.
// Opening a FIFO or a device to read waits for a writer or reads for good.
QString nonRegularKind(const QString &path);

// "File 'path' is a FIFO, not a regular file: it cannot be opened." for such a path, empty
// for any other.
QString nonRegularFileText(const QString &path);
