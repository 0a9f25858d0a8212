/*
 * Shows the lines of a text source as table rows, cutting a line into cells when a view asks for
 * it. Readers signal new lines to dataAvilable(), which has the first line checked, then filters a
 * slice into an appender if a filter is set, and goes on to updateRowCount(), which announces
 * rows. Views read shownReader: the source itself, or the appender with the passing lines. One row
 * parser serves both data() and the filter pass, so code that exchanges the lines resets it.
 * Subclasses supply the source: a file, a live remote command or a repeated one.
 */
#include "gui/lists/listmodel.h"

#include <QHostAddress>
#include <QMessageBox>
#include <QMimeData>
#include <QRegExp>
#include <QTimer>

#include "gui/kit/ownedloop.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/kit/columnmatcher.h"
#include "gui/kit/temporaryfile.h"
#include "gui/lists/filereader.h"
#include "gui/lists/matcherroots.h"
#include "gui/lists/rowparser.h"
#include "gui/transport/sshtask.h"
#include "runtime/qt/codec.h"

ListModel::ListModel(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                     const QString &command, QObject *parent)
    : QAbstractListModel(parent), command(command), rowDescriptor(descriptor), markerContainer(markers),
      filterContainer(filters), rowUpdateTimer(new QTimer(this))
{
    rowUpdateTimer->setSingleShot(true);
    rowUpdateTimer->setInterval(500);
    // The timer's end is the announcement that was held back: it never waits again.
    rowUpdateTimer->setTimerType(Qt::PreciseTimer);
    connect(rowUpdateTimer, &QTimer::timeout, this, [this] {
        // With the clock invalid, the 499 ms test in updateRowCount() cannot hold this call back
        // and start the timer again.
        lastRowUpdate.invalidate();
        updateRowCount();
    });
    if (markers)
        connect(markers, &TIMatcherRootBase::dirtied, this, &ListModel::markerChanged, Qt::QueuedConnection);
    if (filters) {
        connect(filters, &TIMatcherRootBase::dirtied, this, &ListModel::filterChanged, Qt::QueuedConnection);
        connect(filters, &TIMatcherFilterRoot::start, this, qOverload<>(&ListModel::filterStart), Qt::QueuedConnection);
    }
    // Without a descriptor there is no parser either, which is why both are tested before use
    // throughout.
    rowParser = descriptor ? descriptor->createRowParser() : nullptr;
    // Queued, so emitting dataInSource() is how a slice yields: the event loop gets its turn, then
    // dataAvilable(), or a subclass's override of it, goes on with the next lines.
    connect(this, &ListModel::dataInSource, this, &ListModel::dataAvilable, Qt::QueuedConnection);
}

ListModel::~ListModel()
{
    delete filterAppender.data();
}

int ListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The announced count, not the reader's: a view must not see a new number before the matching
    // insert or remove signals. Until the format is accepted there are no rows at all.
    return formatState == Accepted && shownReader ? shownRows : 0;
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !rowDescriptor)
        return 0;
    // Column 0 is the row number, so model column n is descriptor column n - 1 in all the calls
    // below.
    return rowDescriptor->columnCount() + 1;
}

QVariant ListModel::headerData(int section, Qt::Orientation, int role) const
{
    if (!rowDescriptor)
        return QVariant();
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("#") : rowDescriptor->columnName(section - 1);
    if (role == Qt::ToolTipRole)
        return section == 0 ? tr("Row number") : rowDescriptor->columnLongName(section - 1);
    return QVariant();
}

Qt::ItemFlags ListModel::flags(const QModelIndex &index) const
{
    // The row number belongs to no descriptor column that mimeData() could build a matcher from,
    // so it cannot be dragged.
    if (index.isValid() && index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QString ListModel::addressKey(QString s)
{
    while (s.startsWith(QLatin1Char('[')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char(']')))
        s.chop(1);
    // The text is split at the first colon or slash, so an address with a port and one with a
    // prefix length take the same path.
    static const QRegExp separators(QStringLiteral("[:/]"));
    const qsizetype cut = separators.indexIn(s);
    const QString address = cut < 0 ? s : s.left(cut);
    const QString rest = cut < 0 ? QString() : s.mid(cut + 1);
    QString key = QStringLiteral("%1:%2");
    QHostAddress host;
    const bool ipv4 = host.setAddress(address) && host.protocol() == QAbstractSocket::IPv4Protocol;
    if ((ipv4 && host.toIPv4Address() != 0) || address == QLatin1String("0.0.0.0"))
        key = key.arg(host.toIPv4Address(), 9, 16, QLatin1Char('0'));
    else
        key = key.arg(address);
    const int port = rest.toInt();
    if (port != 0)
        key = key.arg(port, 5, 16, QLatin1Char('0'));
    else
        key = key.arg(rest);
    return key;
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the reader as it is now, since it may already hold fewer lines
    // than the rows last announced.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !shownReader || !rowParser ||
        index.row() >= shownReader->lineCount())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::UserRole:
        // The parser keeps the line it was last given, so the cells and roles of one row cost a
        // single read. The filter passes set their lines under row -1, which equals no row here
        // and forces a fresh read afterwards.
        if (rowParser->rowNumber() != row) {
            char buffer[lineBufferSize];
            const int length = shownReader->readLine(row, buffer);
            // The line is gone from under its row: nothing to show, copy or save.
            if (length < 0) {
                rowParser->reset();
                return QVariant();
            }
            rowParser->setLine(buffer, length, row);
        }
        break;
    // The sort role needs no line yet: it asks data() again for the display text below, and that
    // call loads the row.
    case Qt::UserRole + 1:
        break;
    default:
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        if (column == 0)
            return row;
        const QString text = rowParser->columnText(column - 1, role);
        // A raw cell text may have a replacement to show; a text without an entry is shown
        // unchanged. Sorting and dragging start from the display role, so they work on the
        // replaced text too.
        if (rowDescriptor->displayTexts) {
            const auto found = rowDescriptor->displayTexts->constFind(text);
            if (found != rowDescriptor->displayTexts->constEnd())
                return found.value();
        }
        return text;
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        if (!markerContainer)
            return QVariant();
        // The first marker that fits decides the colour, so the order of the children is their
        // priority. A markedColumn of -1 colours the whole row, the row number included; another
        // value colours that descriptor column alone.
        for (int i = 0; i < markerContainer->childCount(); ++i) {
            auto *marker = qobject_cast<TIMatcherMarkerRoot *>(markerContainer->child(i));
            if (!marker || (marker->markedColumn != -1 && marker->markedColumn != column - 1) ||
                !marker->matches(rowParser))
                continue;
            const QColor colour = TIMatcherMarkerRoot::intToColor(marker->color);
            if (role == Qt::BackgroundRole)
                return colour;
            // Dark backgrounds get white text. The HSV value is the largest of red, green and
            // blue: (100, 20, 20) has 100 and turns the text white, (200, 0, 0) has 200 and leaves
            // the view's own text colour.
            return colour.value() <= 127 ? QVariant(QColor(Qt::white)) : QVariant();
        }
        return QVariant();
    }
    case Qt::UserRole:
        // Column -1 stands for the row as one text; the snapshot constructor of ListModelFromFile
        // builds its lines from it.
        return rowParser->columnText(-1, role);
    default: {
        // The sort type picks the key: 0 compares as a number, 1 as text, 2 as an address, 3 as a
        // time of day. The row number sorts as a number.
        const int type = column == 0 ? 0 : rowDescriptor->columnSortType(column - 1);
        const QVariant v = data(index, Qt::DisplayRole);
        switch (type) {
        case 0:
            return v.toString().toInt();
        case 1:
            return v;
        case 2:
            return addressKey(v.toString());
        case 3: {
            static const QRegExp time(QStringLiteral("(\\d+):(\\d+):(\\d+)"));
            QRegExp t = time;
            // Seconds make times of uneven width comparable: '9:59:59' gives 35999 and '10:00:00'
            // gives 36000. A cell in another form keeps its text as the key.
            if (t.exactMatch(v.toString()))
                return t.cap(1).toUInt() * 3600 + t.cap(2).toUInt() * 60 + t.cap(3).toUInt();
            return v;
        }
        default:
            return QVariant();
        }
    }
    }
}

QStringList ListModel::mimeTypes() const
{
    return {rowMimeType(rowDescriptor ? rowDescriptor->rowType() : QString())};
}

QMimeData *ListModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty() || !indexes.first().isValid() || !rowDescriptor)
        return nullptr;
    // Only the first cell of a selection is dragged, as a matcher atom made of its column and the
    // text on display.
    const QModelIndex index = indexes.first();
    TIMatcherAtom cell(rowDescriptor, index.column() - 1, data(index, Qt::DisplayRole).toString());
    return cell.mimeData();
}

void ListModel::emitAllDataChanged()
{
    // An empty table has no last cell to name, so nothing is sent for it.
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), createIndex(rows - 1, columns - 1));
}

FileAppender *ListModel::createFilterAppender()
{
    return new FileAppender(this);
}

int ListModel::loadProgress() const
{
    // Progress runs up to 1000; a model without a source counts as finished, here and in the two
    // load tests below.
    return source ? source->loadProgress() : 1000;
}

int ListModel::sourceProgress() const
{
    return source ? source->sourceProgress() : 1000;
}

bool ListModel::isLoadDone() const
{
    return !source || source->isSourceDone();
}

bool ListModel::isLoadComplete() const
{
    // Stricter than isLoadDone(): the source has ended and the reading position has also come to
    // its end.
    return !source || (source->atEnd() && source->isSourceDone());
}

int ListModel::readerLoadProgress() const
{
    return source ? source->loadProgress() : 1000;
}

int ListModel::filterProgress() const
{
    // The filter pass moves the source's reading position, so that position is the filter's
    // progress.
    return filterAppender && source ? source->readProgress() : 0;
}

bool ListModel::isFilterActive() const
{
    return appliedFilter && appliedFilter->isActive();
}

void ListModel::markerChanged()
{
    if (markerContainer)
        markerContainer->setDirty(false);
    // Markers change colours but no rows, so a repaint is enough and the row count is left alone.
    emitAllDataChanged();
}

bool ListModel::passes(TIMatcherFilterRoot *filter) const
{
    // Works on the line last set into rowParser. Every checked filter child must match; unchecked
    // children are ignored, so a filter with none checked lets each line through.
    if (!filter || filter->childCount() == 0)
        return true;
    for (int i = 0; i < filter->childCount(); ++i) {
        auto *f = qobject_cast<TIMatcherFilterRoot *>(filter->child(i));
        if (f && f->checkState == Qt::Checked && !f->matches(rowParser))
            return false;
    }
    return true;
}

namespace {

// Bytes every passing line holds somewhere, when the tree demands them; empty otherwise.
QByteArray requiredBytes(TreeItemBase *node)
{
    // An unchecked node takes no part in matching and so demands nothing.
    if (node->checkState != Qt::Checked)
        return QByteArray();
    if (auto *atom = qobject_cast<TIMatcherAtom *>(node)) {
        const int op = atom->op();
        // With these four operators the pattern stands word for word in a matching cell. For the
        // other operators nothing is promised, and empty bytes mean that each line must be parsed.
        if (op == RegexColumnMatcher::Is || op == RegexColumnMatcher::Contains || op == RegexColumnMatcher::StartsWith ||
            op == RegexColumnMatcher::EndsWith)
            return rowBytes(atom->pattern());
        return QByteArray();
    }
    // And, and the roots: every checked child must match.
    auto *junction = qobject_cast<TIMatcherConjunction *>(node);
    // Under another kind of junction a line may match through a different child, so no single
    // child's bytes can be demanded.
    if ((junction && junction->kind != TIMatcherConjunction::And) || !qobject_cast<TIMatcherBase *>(node))
        return QByteArray();
    // One necessary text is enough, because passes() still tests the surviving lines in full. For
    // an And of 'starts with 10.' and 'contains ssh' the needle is '10.'.
    for (int i = 0; i < node->childCount(); ++i) {
        const QByteArray needed = requiredBytes(node->child(i));
        if (!needed.isEmpty())
            return needed;
    }
    return QByteArray();
}

}  // namespace

void ListModel::filterPass()
{
    // The client is being ended: its end comes first, and nothing will show the rows.
    if (terminationRequested())
        return;
    QElapsedTimer slice;
    slice.start();
    char buffer[lineBufferSize];
    int counter = 0;
    // Lines without the bytes every match needs are passed over without parsing them.
    QByteArray needle;
    // The needle is sought in the raw line, which is sound only where cell texts are pieces of
    // that line. The first filter child that demands bytes supplies it, as all checked children
    // must match anyway.
    if (rowParser->cellsAreSubstrings() && !source->isBlockSource())
        for (int i = 0; i < appliedFilter->childCount() && needle.isEmpty(); ++i)
            if (qobject_cast<TIMatcherFilterRoot *>(appliedFilter->child(i)))
                needle = requiredBytes(appliedFilter->child(i));
    while (appliedFilter && source->hasNextLine()) {
        if (!needle.isEmpty()) {
            counter += source->skipLinesWithout(needle, std::min(source->lineCount(), source->nextLineNumber() + 20000));
            if (!source->hasNextLine())
                break;
            // The line reached is not read yet, so leaving here loses nothing: the next slice
            // begins with it.
            if (slice.elapsed() >= sliceMs) {
                emit dataInSource();
                break;
            }
        }
        const int length = source->readNextLine(buffer);
        // A line that cannot be read gives a negative length and is left out of the result.
        if (length >= 0) {
            rowParser->setLine(buffer, length, -1);
            if (passes(appliedFilter))
                filterAppender->append(buffer, length);
        }
        // The output of a block source is filtered to its end in this one call, without yielding.
        if (source->isBlockSource())
            continue;
        // Short slices keep the window responsive; the next one follows on the next turn.
        if (++counter % batchLines == 0 && slice.elapsed() >= sliceMs) {
            // At the end no further turn is asked for; later lines bring their own signal from the
            // reader.
            if (!source->atEnd())
                emit dataInSource();
            break;
        }
    }
}

void ListModel::dataAvilable()
{
    // An empty source leaves the state at NotChecked, so the next signal tries again. After a
    // check the model calls itself through dataInSource(), otherwise the lines already there would
    // wait for the reader's next signal.
    if (formatState == NotChecked) {
        checkFormat();
        if (source && source->lineCount() > 0)
            emit dataInSource();
        return;
    }
    if (appliedFilter) {
        // With no appender to fill there is nothing to filter into, and the count is all that can
        // be brought up to date.
        if (!filterAppender) {
            updateRowCount();
            return;
        }
        if (appliedFilter->isActive() && source && rowParser)
            filterPass();
    }
    // Flushed before the count, so the lines of this slice are written out when the views are told
    // of them.
    if (filterAppender)
        filterAppender->flush();
    updateRowCount();
}

QString ListModel::replacedBy() const
{
    return tr("The rows were replaced");
}

void ListModel::updateRowCount()
{
    // Each announcement has the views look at every row again: none while the client ends.
    if (terminationRequested())
        return;
    // At most one announcement per half second, and the timer makes sure the last one is not lost.
    // After one at 0 ms, a call at 200 ms sets the timer for 700; another at 400 moves it to 900;
    // a call at 600 goes through at once.
    if (lastRowUpdate.isValid() && lastRowUpdate.elapsed() <= 499) {
        rowUpdateTimer->start();
        return;
    }
    lastRowUpdate.start();
    if (!shownReader)
        return;
    if (formatState == Accepted) {
        const int n = shownReader->lineCount();
        if (n > shownRows) {
            // Row numbers are inclusive, and shownRows must change between the begin and end calls
            // because rowCount() returns it. Going from 10 to 13 lines inserts rows 10 to 12;
            // going back removes the same three.
            beginInsertRows(QModelIndex(), shownRows, n - 1);
            shownRows = n;
            endInsertRows();
        } else if (n < shownRows) {
            beginRemoveRows(QModelIndex(), n, shownRows - 1);
            shownRows = n;
            endRemoveRows();
        }
    }
    // Lines of a capped source move up under their row numbers: read them again.
    if (rowParser)
        rowParser->reset();
    // Sent even when the count is unchanged, as a full tail shows other lines in the same number
    // of rows.
    emitAllDataChanged();
}

void ListModel::filterStart(TIMatcherFilterRoot *filter)
{
    // A null filter means the container's own; only then is the container's pending change taken
    // over and its dirty mark cleared.
    if (!filter && filterContainer)
        filterContainer->setDirty(false);
    if (!shownReader)
        return;
    // If the old appender was on show, shownReader turns null here; both branches below set it
    // again.
    delete filterAppender.data();
    delete appliedFilter.data();
    TIMatcherFilterRoot *g = filter ? filter : filterContainer.data();
    if (rowParser)
        rowParser->reset();
    // Without an active filter the source is shown directly, and no second copy of the lines is
    // kept.
    if (!g || !g->isActive()) {
        shownReader = source;
        updateRowCount();
        return;
    }
    filterAppender = createFilterAppender();
    // The pass works on its own copy, so edits to the filter tree do not alter it halfway; they
    // take effect with the next filterStart().
    appliedFilter = static_cast<TIMatcherFilterRoot *>(g->clone());
    appliedFilter->setParent(this);
    shownReader = filterAppender.data();
    // Earlier reading may have moved the position, and the new filter has to see the source from
    // its first line.
    if (source)
        source->rewind();
    emit dataInSource();
}

void ListModel::abortLoad()
{
    loadAborted = true;
    if (source)
        source->abortLoad();
}

void ListModel::abortFilter()
{
    // The pointer turns null with the object, so dataAvilable() filters no further. The appender
    // stays, and with it the rows found so far.
    delete appliedFilter.data();
}

void ListModel::checkFormat()
{
    if (!source || source->lineCount() == 0 || !rowParser)
        return;
    // Set before the question can appear: signals that arrive while it is open no longer find
    // NotChecked and do not ask a second time.
    formatState = Checking;
    char buffer[lineBufferSize];
    source->readLine(0, buffer);
    if (rowParser->isValidLine(buffer))
        formatState = Accepted;
    else
        askContinueOnBadFormat(buffer);
}

void ListModel::askContinueOnBadFormat(const char *)
{
    const auto answer = OwnedMsgBox::critical(
        nullptr, QStringLiteral("Velkor GUI"),
        tr("Error: either the source of data does not exist, or the data is in an unexpected format.\n\n"
           "Do you really want to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes refuses: rowCount() then stays at 0 and the load is stopped.
    if (answer == QMessageBox::Yes) {
        formatState = Accepted;
    } else {
        formatState = Refused;
        abortLoad();
    }
    updateRowCount();
}

// ---- ListModelFromFile -----------------------------------------------------------------

ListModelFromFile::ListModelFromFile(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers,
                                     TIMatcherFilterRoot *filters, const QString &fileName, QObject *parent)
    : ListModel(descriptor, markers, filters, QString(), parent), fileName(fileName)
{
    auto *reader = new FileReader(fileName, this, nullptr);
    source = reader;
    connectReader(reader);
    shownReader = source;
}

ListModelFromFile::ListModelFromFile(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers,
                                     TIMatcherFilterRoot *filters, const QString &fileName, QProcess *provider,
                                     QObject *parent)
    : ListModel(descriptor, markers, filters, QString(), parent), fileName(fileName), dataProvider(provider)
{
    auto *reader = new FileReader(fileName, this, provider);
    source = reader;
    if (provider) {
        connect(provider, &QProcess::finished, this, &ListModelFromFile::dataProviderFinished);
        // The timer has to exist before connectReader(), which ties it to the reader. It has the
        // growing file scanned twice a second while the provider writes.
        scanTimer = new QTimer(this);
        scanTimer->setInterval(500);
        scanTimer->start();
    }
    connectReader(reader);
    shownReader = source;
}

void ListModelFromFile::connectReader(FileReader *reader)
{
    connect(reader, &FileReaderBase::dataAvilable, this, &ListModel::dataAvilable, Qt::QueuedConnection);
    // Queued, so reread() exchanges the reader after the reader's own code has returned.
    connect(reader, &FileReader::sourceShrunk, this, &ListModelFromFile::reread, Qt::QueuedConnection);
    // One more scan when the provider ends picks up what was written since the timer's last tick.
    if (dataProvider)
        connect(dataProvider, &QProcess::finished, reader, &FileReader::scanChunkOfInternalReader);
    if (scanTimer)
        connect(scanTimer, &QTimer::timeout, reader, &FileReader::scanChunkOfInternalReader);
}

void ListModelFromFile::reread()
{
    auto *old = qobject_cast<FileReader *>(source.data());
    // A queued signal may arrive after the reader was already exchanged; the new one is not
    // shrunk, and the call ends here.
    if (!old || !old->isShrunk())
        return;
    // The rows stand for lines that are no longer there: start over on what the file holds.
    beginResetModel();
    shownRows = 0;
    if (rowParser)
        rowParser->reset();
    // Noted before the delete, which turns filterAppender null. The filter copy itself is kept and
    // applied to the new reader's lines.
    const bool filtered = filterAppender && appliedFilter;
    delete filterAppender.data();
    auto *reader = new FileReader(fileName, this, dataProvider);
    source = reader;
    connectReader(reader);
    if (filtered) {
        filterAppender = createFilterAppender();
        shownReader = filterAppender.data();
    } else {
        shownReader = source;
    }
    ++replaced;
    lastRewritten = old->isRewritten();
    endResetModel();
    // The old reader is still asked about the rewrite in the line below; its deletion waits for
    // the event loop.
    old->deleteLater();
    emit sourceShrunk(fileName, old->isRewritten());
}

void ListModelFromFile::sourceRenamed(const QString &name)
{
    // The name is kept here as well as in the reader, because reread() opens the file by it.
    fileName = name;
    if (auto *reader = qobject_cast<FileReader *>(source.data()))
        reader->setPath(name);
}

QString ListModelFromFile::sourceRefusal() const
{
    auto *reader = qobject_cast<FileReader *>(source.data());
    return reader ? reader->openRefusal() : QString();
}

bool ListModelFromFile::sourceHolds()
{
    auto *reader = qobject_cast<FileReader *>(source.data());
    if (!reader)
        return true;
    // Looks at the file now instead of waiting for the next scan. The kind of change is stored at
    // once, so replacedBy() is right even before reread() has run.
    reader->checkShrunk();
    if (reader->isShrunk())
        lastRewritten = reader->isRewritten();
    return !reader->isShrunk();
}

QString ListModelFromFile::replacedBy() const
{
    return lastRewritten ? tr("The file '%1' was written anew").arg(fileName)
                         : tr("The file '%1' has become shorter").arg(fileName);
}

ListModelFromFile::ListModelFromFile(ListModel *other, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                                     QObject *parent)
    : ListModel(other->descriptor()->clone(nullptr), markers, filters, QString(), parent), snapshot(true)
{
    // The clone was made without a parent, as this object did not exist yet; from here on it is
    // deleted with the model. The copy therefore does not depend on the other model's descriptor.
    rowDescriptor->setParent(this);
    auto *copy = new FileAppender(this);
    source = copy;
    // Only the rows the other model shows are copied, so its filter is already worked into the
    // snapshot.
    const int rows = other->rowCount();
    for (int i = 0; i < rows; ++i)
        copy->append(rowBytes(other->data(other->index(i, 0), Qt::UserRole).toString()) + '\n');
    copy->flush();
    connect(source, &FileReaderBase::dataAvilable, this, &ListModel::dataAvilable, Qt::QueuedConnection);
    shownReader = source;
    // Called directly, so the format is checked during construction; the rows follow on a later
    // turn through dataInSource().
    ListModel::dataAvilable();
}

bool ListModelFromFile::providerRunning() const
{
    return dataProvider && dataProvider->state() == QProcess::Running;
}

int ListModelFromFile::loadProgress() const
{
    if (snapshot)
        return 1000;
    return providerRunning() ? 0 : ListModel::loadProgress();
}

bool ListModelFromFile::isLoadDone() const
{
    // A copy holds all its lines from the start; its appender never reports an end.
    if (snapshot)
        return true;
    // The reader can reach the end of the file while the provider is still writing, so both must
    // have ended.
    return !providerRunning() && ListModel::isLoadDone();
}

void ListModelFromFile::abortLoad()
{
    ListModel::abortLoad();
    if (dataProvider) {
        dataProvider->kill();
        // Blocks the caller until the killed process has ended, for 30 seconds at most.
        dataProvider->waitForFinished(30000);
    }
}

void ListModelFromFile::dataProviderFinished(int, QProcess::ExitStatus)
{
    if (scanTimer)
        scanTimer->stop();
}

// ---- ListModelFromSSH ------------------------------------------------------------------

ListModelFromSSH::ListModelFromSSH(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers,
                                   TIMatcherFilterRoot *filters, const QString &command, int maxLines,
                                   QObject *parent)
    : ListModel(descriptor, markers, filters, command, parent)
{
    // A limit of 0 or less keeps the whole output, and the base class does the filtering. With a
    // positive limit each line kept goes through a second capped appender, which is on show even
    // when no filter is set.
    if (maxLines <= 0) {
        sshReader = new FileReaderSSH(command, this);
        source = sshReader.data();
        shownReader = source;
    } else {
        sshReader = new FileReaderSSH(command, maxLines, this);
        source = sshReader.data();
        filterAppender = new FileAppender(maxLines, this);
        if (filters) {
            appliedFilter = static_cast<TIMatcherFilterRoot *>(filters->clone());
            appliedFilter->setParent(this);
        }
        shownReader = filterAppender.data();
    }
    connect(source, &FileReaderBase::dataAvilable, this, &ListModelFromSSH::dataAvilable);
}

ListModelFromSSH::~ListModelFromSSH()
{
    // The reader's last lines come in while the views may already be gone.
    if (source)
        disconnect(source, nullptr, this, nullptr);
    // Stopping the load and deleting the filter must not send signals from a model that is half
    // gone.
    blockSignals(true);
    ListModel::abortLoad();
    delete appliedFilter.data();
}

bool ListModelFromSSH::tailMode() const
{
    return sshReader && sshReader->maxLines() > 0;
}

void ListModelFromSSH::runTask(SSHConnection *connection)
{
    if (sshReader)
        sshReader->runTask(connection);
}

void ListModelFromSSH::dataAvilable()
{
    // The first line goes to the base class for the format check; its dataInSource() then brings
    // control back here for the rows.
    if (formatState == NotChecked && source && source->hasNextLine()) {
        ListModel::dataAvilable();
        return;
    }
    if (!tailMode()) {
        ListModel::dataAvilable();
        return;
    }
    char buffer[lineBufferSize];
    int counter = 0;
    while (source->hasNextLine()) {
        // Unlike in filterPass(), an unreadable line counts as an empty one here and is still put
        // to the filter.
        const int length = std::max(source->readNextLine(buffer), 0);
        if (rowParser)
            rowParser->setLine(buffer, length, -1);
        if (!appliedFilter || (rowParser && passes(appliedFilter)))
            filterAppender->append(buffer, length);
        // Yields after 40 lines whatever the time taken; the rest follows on the next turn.
        if (++counter == batchLines) {
            if (!source->atEnd())
                emit dataInSource();
            break;
        }
    }
    filterAppender->flush();
    updateRowCount();
}

void ListModelFromSSH::filterStart(TIMatcherFilterRoot *filter)
{
    if (!tailMode()) {
        ListModel::filterStart(nullptr);
        return;
    }
    if (!filter && filterContainer)
        filterContainer->setDirty(false);
    TIMatcherFilterRoot *used = filter ? filter : filterContainer.data();
    // In tail mode just the filter copy is exchanged: nothing is rewound, so rows on show stay and
    // the new filter decides on lines read from now on.
    delete appliedFilter.data();
    if (used) {
        appliedFilter = static_cast<TIMatcherFilterRoot *>(used->clone());
        appliedFilter->setParent(this);
    }
}

void ListModelFromSSH::clear()
{
    if (!tailMode())
        return;
    // Empties what is shown, while the command goes on and its next lines fill the table again.
    filterAppender->clear();
    if (rowParser)
        rowParser->reset();
    updateRowCount();
}

// ---- ListModelPeriodicCommand ----------------------------------------------------------

ListModelPeriodicCommand::ListModelPeriodicCommand(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers,
                                                   TIMatcherFilterRoot *filters, const QString &command,
                                                   const QString &relayTarget, int maxLines, QObject *parent)
    : ListModel(descriptor, markers, filters, command, parent), relayTarget(relayTarget),
      blockReader(new FileReaderSSHTaskEnBlock(command, relayTarget, maxLines, this))
{
    connectReader();
}

ListModelPeriodicCommand::ListModelPeriodicCommand(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers,
                                                   TIMatcherFilterRoot *filters, const TableFile &file,
                                                   const QString &relayTarget, int maxLines, QObject *parent)
    : ListModel(descriptor, markers, filters, QString(), parent), relayTarget(relayTarget),
      blockReader(new FileReaderSSHTaskEnBlock(file, relayTarget, maxLines, this))
{
    // The file's task makes its own command, so the text is taken from there; it is empty if the
    // task has none.
    command = blockReader->getTask()->commands.value(0);
    connectReader();
}

ListModelPeriodicCommand::ListModelPeriodicCommand(const ListModelPeriodicCommand *other, RowDescriptor *descriptor,
                                                   TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                                                   QObject *parent)
    : ListModel(descriptor, markers, filters, other->command, parent), relayTarget(other->relayTarget),
      blockReader(other->blockReader->tableFile()
                      ? new FileReaderSSHTaskEnBlock(*other->blockReader->tableFile(), other->relayTarget,
                                                     other->blockReader->maxLines(), this)
                      : new FileReaderSSHTaskEnBlock(other->command, other->relayTarget,
                                                     other->blockReader->maxLines(), this))
{
    // Connected before the lines are copied, so that what the reader signals on the way reaches
    // this model.
    connectReader();
    FileReaderSSHTaskEnBlock *from = other->blockReader;
    // This moves the other model's reading position and leaves it at the end of its lines.
    from->rewind();
    char buffer[lineBufferSize];
    while (from->hasNextLine()) {
        const int length = from->readNextLine(buffer);
        // An unreadable line is copied as an empty one, so the lines after it keep their numbers.
        blockReader->append(buffer, std::max(length, 0));
    }
    blockReader->taskDone();
}

void ListModelPeriodicCommand::connectReader()
{
    // Slots run in the order they were connected, so listeners to taskDone() are called before
    // newData() has brought in the new rows.
    connect(blockReader, &FileReaderSSHTaskEnBlock::done, this, &ListModelPeriodicCommand::taskDone);
    connect(blockReader, &FileReaderSSHTaskEnBlock::done, this, &ListModelPeriodicCommand::newData);
    // Not read: the rows stay, the next run is timed as after any other.
    connect(blockReader, &FileReaderSSHTaskEnBlock::notRead, this, &ListModelPeriodicCommand::taskDone);
    connect(blockReader, &FileReaderSSHTaskEnBlock::said, this, &ListModelPeriodicCommand::said);
    source = blockReader;
    shownReader = blockReader;
}

FileAppender *ListModelPeriodicCommand::createFilterAppender()
{
    // Filtered rows are held to the same line limit as the command's output.
    return new FileAppender(blockReader->maxLines(), this);
}

SSHTaskEnBlock *ListModelPeriodicCommand::getTask() const
{
    return blockReader ? blockReader->getTask() : nullptr;
}

void ListModelPeriodicCommand::runTask(SSHConnection *connection)
{
    blockReader->runTask(connection);
}

QString ListModelPeriodicCommand::replacedBy() const
{
    return tr("The command's next output replaced the rows");
}

void ListModelPeriodicCommand::newData()
{
    // Raised before the rows change, so a pass over them can tell that it has met two different
    // outputs.
    ++replaced;
    if (rowParser)
        rowParser->reset();
    // Each run replaces every line: the rows of the last run never stay behind.
    if (appliedFilter && filterAppender)
        filterAppender->clear();
    // The filter must start at the first line of the new output; dataAvilable() then takes it
    // through the whole block in one call.
    if (source)
        source->rewind();
    ListModel::dataAvilable();
}
