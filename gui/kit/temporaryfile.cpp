#include "gui/kit/temporaryfile.h"

#include "gui/kit/localfiles.h"

#include <QDir>
#include <QTemporaryFile>

#include <memory>

namespace {

QString defaultTemplate()
{
    return QDir::tempPath() + QStringLiteral("/VelkorGUItmp");
}

} // namespace

QString fittedFileName(const QString &name, int room)
{
    QString fitted = name;
    fitted.replace(QLatin1Char('/'), QLatin1Char('_'));
    qsizetype bytes = QFile::encodeName(fitted).size();
    qsizetype cut = 0;
    while (bytes + room > longestFileName && cut < fitted.size()) {
        const int length = fitted.at(cut).isHighSurrogate() && cut + 1 < fitted.size() ? 2 : 1;
        bytes -= QFile::encodeName(fitted.mid(cut, length)).size();
        cut += length;
    }
    return fitted.mid(cut);
}

TemporaryFile::TemporaryFile(QObject *parent) : QFile(parent)
{
    create(defaultTemplate());
}

TemporaryFile::TemporaryFile(const QString &fileTemplate, QObject *parent) : QFile(parent)
{
    create(fileTemplate);
}

TemporaryFile::TemporaryFile(const QString &fileTemplate) : QFile()
{
    create(fileTemplate);
}

void TemporaryFile::create(const QString &fileTemplate)
{
    QTemporaryFile file(fileTemplate);
    file.setAutoRemove(false);
    if (file.open())
        setFileName(file.fileName());
    autoRemove = true;
}

TemporaryFile::~TemporaryFile()
{
    // By name: removing the open file gives up when its last flush fails (a full disk),
    // and the file would stay behind.
    if (autoRemove && !fileName().isEmpty()) {
        close();
        QFile::remove(fileName());
    }
}

bool TemporaryFile::open()
{
    return QFile::open(QIODevice::ReadWrite);
}

TemporaryFile *TemporaryFile::createCopy(const QString &fileName, QObject *parent)
{
    // A FIFO or a device would be read for good.
    if (!nonRegularKind(fileName).isEmpty())
        return nullptr;
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly))
        return nullptr;
    auto copy = std::make_unique<TemporaryFile>(parent);
    if (!copy->open())
        return nullptr;
    char buffer[1024];
    // Read until the source reports its end; files of /proc claim a size of 0.
    for (;;) {
        const qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
        if (copy->write(buffer, got) != got)
            return nullptr;
    }
    if (!copy->flush())
        return nullptr;
    return copy.release();
}
