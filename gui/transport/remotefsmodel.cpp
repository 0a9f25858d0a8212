/*
 * Runs a directory listing on the appliance through an SSH task and serves the raw output lines as
 * model rows. Nothing is parsed ahead: data() takes the type, name, size and time out of the row's
 * text whenever a view asks. listDirectory() empties the model, starts the task and waits for it,
 * while taskDone() fills the rows and emits reloaded(). Files waiting for upload become rows built
 * in the same field layout, so the same parsing serves both kinds.
 */
#include "gui/transport/remotefsmodel.h"

#include "gui/kit/dialoghelpers.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotename.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "gui/transport/transportresources.h"

#include <QDateTime>
#include <QIcon>
#include <QLocale>

namespace {

// Runs of blanks count as one separator, so padded columns keep their field numbers. A name with
// blanks is split too, which is why names come from entryName() instead.
QStringList fields(const QString &row)
{
    return row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// SelectRemoteFile compares these words to tell files from directories, so changing one changes
// what can be opened or accepted there. A file awaiting upload counts as "File".
QString typeText(RemoteFSModel::EntryType type)
{
    switch (type) {
    case RemoteFSModel::RegularFile:
    case RemoteFSModel::NewFile:
        return QStringLiteral("File");
    case RemoteFSModel::Directory:
        return QStringLiteral("Dir");
    case RemoteFSModel::Link:
        return QStringLiteral("Link");
    default:
        return QString();
    }
}

QString iconFile(RemoteFSModel::EntryType type)
{
    switch (type) {
    case RemoteFSModel::RegularFile:
        return QStringLiteral(":/res/file.svg");
    case RemoteFSModel::Directory:
        return QStringLiteral(":/res/folder.svg");
    case RemoteFSModel::NewFile:
        return QStringLiteral(":/res/fileupload.svg");
    default:
        return QString();
    }
}

// Qt's text form of a date ("Thu Mar 7 14:05:09 2024") without its weekday: the fields
// where the listing has month, day, time and year.
QString listingTime(const QDateTime &when)
{
    // The C locale gives English month names, as ls does under LC_ALL=C, whatever the user's
    // language.
    const QLocale c = QLocale::c();
    return c.toString(when, QStringLiteral("MMM d HH:mm:ss yyyy"));
}

} // namespace

RemoteFSModel::RemoteFSModel(SSHConnection *connection, QObject *parent, const QRegExp &fileFilter,
                             const QRegExp &dirFilter)
    : QAbstractListModel(parent), connection(connection), fileFilter(fileFilter), dirFilter(dirFilter)
{
    initTransportResources();
    headers = {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Modified")};
}

int RemoteFSModel::rowCount(const QModelIndex &) const
{
    return int(rows.size());
}

int RemoteFSModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant RemoteFSModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= rows.size())
        return QVariant();
    const QString &row = rows.at(index.row());
    if (role == Qt::DecorationRole) {
        if (index.column() != 0)
            return QVariant();
        const QString icon = iconFile(entryType(row));
        return icon.isEmpty() ? QVariant() : QVariant(QIcon(icon));
    }
    if (role == NameRole)
        return index.column() == 0 ? QVariant(entryName(row)) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    const QStringList f = fields(row);
    switch (index.column()) {
    case 0:
        return visibleName(entryName(row));
    case 1:
        return f.value(4);
    case 2:
        return typeText(entryType(row));
    case 3:
        // Fields 5 to 8 are month, day, time and year: "Mar 7 14:05:09 2024" is shown as
        // "2024-Mar-7 14:05:09". A field that a short row lacks reads as empty.
        return f.value(8) + QLatin1Char('-') + f.value(5) + QLatin1Char('-') + f.value(6) + QLatin1Char(' ') + f.value(7);
    default:
        return QVariant();
    }
}

QVariant RemoteFSModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headers.size())
        return QVariant();
    return headers.at(section);
}

QString RemoteFSModel::entryName(const QString &row)
{
    // After the ninth field (the year) and the one blank that ends it: a name's own blanks,
    // at its start too, are its own.
    qsizetype at = 0;
    // Each pass skips blanks and then one field, leaving the position on the blank after the year.
    // A row with fewer fields runs to its end and yields an empty name.
    for (int field = 0; field < 9; ++field) {
        while (at < row.size() && row.at(at) == QLatin1Char(' '))
            ++at;
        while (at < row.size() && row.at(at) != QLatin1Char(' '))
            ++at;
    }
    return decodeListedName(row.mid(at + 1));
}

RemoteFSModel::EntryType RemoteFSModel::entryType(const QString &row)
{
    if (row.isEmpty())
        return Other;
    switch (row.at(0).unicode()) {
    case '-':
        return RegularFile;
    case 'd':
        return Directory;
    case 'l':
        return Link;
    case '$':
        return NewFile;
    default:
        return Other;
    }
}

QString RemoteFSModel::listCommand(const QString &path)
{
    // With -B every byte ls cannot print is written "\ooo": a line break stays in its row,
    // and each name decodes back to its own bytes.
    const QString word = shellQuotePath(path);
    // The test makes a path that is no directory end with a nonzero code, while the closing "true"
    // keeps a grep without matches from looking like that failure. Two passes put directories
    // before files, and -L lists a link as what it points to. The single arg() call fills all
    // three places.
    return QStringLiteral("test -d %1 && { LANG=C LC_ALL=C ls -lBThL %1 | grep '^d' ; "
                          "LANG=C LC_ALL=C ls -lBThL %1 | grep '^-' ; true ; }")
        .arg(word);
}

int RemoteFSModel::listDirectory(QString &wanted)
{
    if (wanted.isEmpty())
        wanted = QStringLiteral("/");
    // Kept for taskDone(), which matches the pending uploads against this directory.
    path = wanted;
    // The rows are replaced as a whole: a reset, so that no view keeps an index of a row
    // that is gone.
    beginResetModel();
    rows.clear();
    endResetModel();
    delete pendingTask;
    unread.clear();
    if (!connection) {
        unread = tr("There is no connection to Velkor.");
        return 1;
    }
    pendingTask = new SSHTaskEnBlock(QString(), listCommand(path), this, false);
    // Connected before exec(), because done() has to reach taskDone() while this call is still
    // waiting.
    connect(pendingTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &RemoteFSModel::taskDone);
    pendingTask->exec(connection);
    if (!pendingTask)
        return 1;
    // A nonzero result with this text empty means the directory could not be listed, and
    // SelectRemoteFile::setPath() then tries the parent. With text set, it offers a retry instead.
    if (!pendingTask->exited())
        unread = pendingTask->noAnswerText(tr("the listing of %1").arg(path));
    return pendingTask->resultCode;
}

void RemoteFSModel::taskDone(QStringList lines, int exitCode)
{
    beginResetModel();
    rows.clear();
    if (exitCode == 0) {
        const bool filtered = !fileFilter.isEmpty() || !dirFilter.isEmpty();
        for (const QString &line : lines) {
            if (!filtered) {
                rows << line;
                continue;
            }
            const EntryType type = entryType(line);
            const QString name = entryName(line);
            // An empty pattern matches at position 0, so when just one filter is given, entries of
            // the other type all pass.
            if ((type == RegularFile && QRegExp(fileFilter).indexIn(name) >= 0)
                || (type == Directory && QRegExp(dirFilter).indexIn(name) >= 0))
                rows << line;
        }
        if (RemoteFilesManager *manager = RemoteFilesManager::editorManager()) {
            const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
            QStringList names;
            for (const QString &row : std::as_const(rows))
                names << entryName(row);
            for (const QString &pending : manager->pendingFiles()) {
                // Only the directory's own entries: "/a/bc/x" is not in "/a/b".
                if (!pending.startsWith(prefix) || pending.indexOf(QLatin1Char('/'), prefix.size()) >= 0)
                    continue;
                const QString name = pending.mid(prefix.size());
                // A name already listed keeps its real row, and adding each new name below
                // prevents a second row for it.
                if (name.isEmpty() || names.contains(name))
                    continue;
                QString mode = QStringLiteral("rwxr--r--");
                qint64 size = 0;
                if (manager->contains(pending)) {
                    RemoteFile *file = manager->file(pending, true);
                    if (file && file->rights())
                        mode = file->rights()->modeText();
                    size = file ? file->data().size() : 0;
                }
                // Must follow the field order of ls, as in "$rwxr--r-- 2 root wheel 0 Mar 7
                // 14:05:09 2024 new.conf". A blank inside the size text would shift every later
                // field. The name is escaped because entryName() decodes it.
                rows << QStringLiteral("$") + mode + QStringLiteral(" 2 root wheel ") + formatByteSize(size)
                            + QLatin1Char(' ') + listingTime(QDateTime::currentDateTime()) + QLatin1Char(' ')
                            + encodeListedName(name);
                names << name;
            }
        }
    }
    endResetModel();
    // Emitted after a failed listing too, since the dialog restores its cursor and navigation
    // controls on this signal.
    emit reloaded();
}
