/*
 * Serves text lines by number and in order from a growing local file, a temporary file or a list
 * in memory. The scan counts newlines and notes in blockIndex where each block of lines starts;
 * readLine() seeks from there, while readNextLine() and skipLinesWithout() run a pass with its own
 * buffer. Scan, pass and random reads use separate devices, so none moves another's position.
 * FileReader drives its scan by a queued signal and watches for its file being cut or replaced.
 * The SSH readers append what a command prints, then signal that there is data. rewind() restarts
 * the pass.
 */
#include "gui/lists/filereader.h"
#include "gui/lists/rowparser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "gui/kit/localfiles.h"
#include "gui/kit/temporaryfile.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "runtime/qt/codec.h"

namespace {

// One refill asks for this much, 256 KiB.
constexpr qint64 readBlock = 256 * 1024;
// The longest head or tail sample; contentChanged() compares them in a stack buffer of this size,
// so no sample may be longer.
constexpr qsizetype sampleBytes = 4096;

// Copies up to lineBufferSize - 1 bytes and the terminating zero; gives the bytes copied.
int copyLine(char *buffer, const char *from, qsizetype length)
{
    // One byte is held back for the zero, so an overlong line is cut and not written past the
    // buffer.
    const qsizetype n = std::min<qsizetype>(length, lineBufferSize - 1);
    std::memcpy(buffer, from, size_t(n));
    buffer[n] = 0;
    return int(n);
}

// Moves the unread rest of the buffer, from the given offset on, to its front and reads up
// to a block after it. The buffer keeps its room from one block to the next, so a long scan
// allocates (and faults in) nothing new. Returns what the read gave.
qint64 refill(QByteArray &buffer, qsizetype from, QIODevice *device)
{
    // With 300 bytes in the buffer and from at 280, the last 20 go to the front and the new block
    // lands at offset 20. The caller must then set its own offset to 0.
    const qsizetype kept = buffer.size() - from;
    if (from > 0 && kept > 0)
        std::memmove(buffer.data(), buffer.constData() + from, size_t(kept));
    buffer.resize(kept + readBlock);
    const qint64 got = device->read(buffer.data() + kept, readBlock);
    // A failed read gives -1; taking it as 0 leaves the buffer holding just the kept bytes.
    buffer.resize(kept + std::max<qint64>(got, 0));
    return got;
}

// The newlines in [from, to): sixteen bytes at a time into byte counters, summed before
// they can overflow.
qsizetype countNewlines(const char *from, const char *to)
{
    qsizetype n = 0;
#ifdef __SSE2__
    const __m128i newline = _mm_set1_epi8('\n');
    while (to - from >= 16) {
        __m128i counters = _mm_setzero_si128();
        // A byte counter grows by at most 1 a round, so 255 rounds is the most it can hold without
        // wrapping to 0.
        const qsizetype rounds = std::min<qsizetype>((to - from) / 16, 255);
        for (qsizetype i = 0; i < rounds; ++i, from += 16)
            counters = _mm_sub_epi8(
                counters, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), newline));
        // A match sets the byte to -1, and subtracting that added 1 to its counter. This adds up
        // the counters in two groups of eight, one in each half; a group reaches 8 * 255 = 2040 at
        // most, so the sixteen bits taken from the upper half are enough.
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        n += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    // The last bytes, fewer than sixteen, or all of them where SSE2 is not there.
    for (; from < to; ++from)
        n += *from == '\n';
    return n;
}

// The first place of the needle in the data, or null. Sixteen places at a time are taken
// as candidates where both the needle's first and its last byte stand, and only those are
// compared whole: far fewer than where its first byte alone stands.
const char *findBytes(const char *data, size_t n, const char *needle, size_t m)
{
    size_t i = 0;
#ifdef __SSE2__
    if (m >= 2) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[m - 1]);
        // The second load reaches m - 1 + 16 bytes past i and must stay inside the data. With n =
        // 40 and m = 5, i takes 0 and 16; at 32 it would need 52 bytes, so the search below goes
        // on from 32.
        for (; i + m - 1 + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + m - 1));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask) {
                // The lowest set bit is the earliest place, so the first whole match found is the
                // first in the data.
                const char *at = data + i + unsigned(__builtin_ctz(mask));
                // First and last byte are known to match, so only those between are compared; for
                // a needle of two bytes that is none, and the candidate is the hit.
                if (std::memcmp(at + 1, needle + 1, m - 2) == 0)
                    return at;
                // Clears the lowest bit, which moves on to the next candidate.
                mask &= mask - 1;
            }
        }
    }
#endif
    // The places before i are ruled out. A needle of one byte is searched for here from the start.
    return static_cast<const char *>(memmem(data + i, n - i, needle, m));
}

}  // namespace

// ---- FileReaderBase ------------------------------------------------------------------

FileReaderBase::FileReaderBase(QObject *parent) : QObject(parent)
{
    // -1 marks a slot whose line start is not known.
    blockPositions.fill(-1);
}

// The pointers turn null when a device is deleted elsewhere, so one that is already gone is passed
// over.
FileReaderBase::~FileReaderBase()
{
    for (QIODevice *device : {sequentialDevice.data(), randomDevice.data()}) {
        if (device) {
            device->close();
            delete device;
        }
    }
}

// Gives the line's length without its newline, or -1 when nothing could be read. The device is
// left at the start of the next line even if this one was cut, which the positions noted by
// readLine() rely on.
int FileReaderBase::readDeviceLine(QIODevice *device, char *buffer, bool *complete)
{
    bool whole = true;
    if (!complete)
        complete = &whole;
    *complete = true;
    buffer[0] = 0;
    // Takes at most lineBufferSize - 1 bytes and adds the zero itself, so an overlong line comes
    // back without a newline at its end.
    const qint64 n = device->readLine(buffer, lineBufferSize);
    if (n <= 0) {
        buffer[0] = 0;
        *complete = false;
        return -1;
    }
    if (buffer[n - 1] == '\n') {
        buffer[n - 1] = 0;
        return int(n - 1);
    }
    // No newline, but no more data either: an unfinished last line, handed out as it stands.
    if (device->atEnd()) {
        *complete = false;
        return int(n);
    }
    // Longer than the buffer: skip the rest of the line.
    char skip[4096];
    for (;;) {
        const qint64 m = device->readLine(skip, sizeof skip);
        if (m <= 0 || skip[m - 1] == '\n')
            return int(n);
    }
}

// Compares with the lines counted so far; while the scan still runs, a false here may turn true
// later.
bool FileReaderBase::hasNextLine() const
{
    return nextLine < lineCount();
}

bool FileReaderBase::atEnd() const
{
    if (!sequentialDevice)
        return true;
    // Once the pass has a known end it stops there, even if the file has grown since. Before that,
    // the end is where both the buffer and the device are used up.
    if (const qint64 end = passEnd(); end >= 0)
        return sequentialPosition >= end;
    return sequentialOffset >= sequentialBuffer.size() && sequentialDevice->atEnd();
}

int FileReaderBase::readNextLine(char *buffer)
{
    ++nextLine;
    return readSequential(buffer);
}

// Puts a line together across as many blocks as it spans and gives the length kept. With "abc"
// ending one block and "de" and a newline starting the next, the first round copies 3 bytes, the
// second adds 2, the result is 5 and sequentialPosition moves by 6.
int FileReaderBase::readSequential(char *buffer)
{
    buffer[0] = 0;
    if (!sequentialDevice)
        return -1;
    qsizetype copied = -1;  // bytes of this line already in buffer, -1 before the first part
    bool any = false;       // whether the data held a byte of this line
    for (;;) {
        const char *data = sequentialBuffer.constData() + sequentialOffset;
        const qsizetype left = sequentialBuffer.size() - sequentialOffset;
        const void *nl = left > 0 ? std::memchr(data, '\n', size_t(left)) : nullptr;
        const qsizetype take = nl ? static_cast<const char *>(nl) - data : left;
        if (copied < 0) {
            copyLine(buffer, data, take);
            copied = std::min<qsizetype>(take, lineBufferSize - 1);
        } else if (copied < lineBufferSize - 1 && take > 0) {
            // Bytes past the buffer's room are dropped but still counted in the offset and the
            // position, so the next line starts where it should.
            const qsizetype more = std::min<qsizetype>(take, lineBufferSize - 1 - copied);
            std::memcpy(buffer + copied, data, size_t(more));
            copied += more;
            buffer[copied] = 0;
        }
        if (nl) {
            sequentialOffset += take + 1;
            sequentialPosition += take + 1;
            return int(copied);
        }
        any = any || left > 0;
        sequentialOffset += left;
        sequentialPosition += left;
        // The bytes before the offset are all consumed, so nothing is kept and the buffer then
        // holds the new block alone.
        refill(sequentialBuffer, sequentialOffset, sequentialDevice);
        sequentialOffset = 0;
        // An empty buffer means the data has ended. If some bytes of the line were seen, it is a
        // last line without a newline; if none were, there is no line and the result is -1.
        if (sequentialBuffer.isEmpty())
            return any ? int(copied) : -1;
    }
}

// Moves the pass over whole lines that cannot hold the needle, up to the row limit, and gives how
// many it passed. It stops at the start of the line with the hit, which the next readNextLine()
// then reads. Without a device or a needle it skips nothing.
int FileReaderBase::skipLinesWithout(const QByteArray &needle, int limit)
{
    if (!sequentialDevice || needle.isEmpty())
        return 0;
    int skipped = 0;
    while (nextLine < limit) {
        const char *data = sequentialBuffer.constData() + sequentialOffset;
        const qsizetype left = sequentialBuffer.size() - sequentialOffset;
        const char *hit = left > 0 ? findBytes(data, size_t(left), needle.constData(), size_t(needle.size())) : nullptr;
        const char *end;
        if (hit) {
            // The line with the hit starts after the newline before it, or at the data's start if
            // there is none; everything up to there is free of the needle.
            const void *before = hit > data ? memrchr(data, '\n', size_t(hit - data)) : nullptr;
            end = before ? static_cast<const char *>(before) + 1 : data;
        } else {
            const void *last = left > 0 ? memrchr(data, '\n', size_t(left)) : nullptr;
            if (!last) {
                // No whole line left: join the rest with the next block, so a needle across
                // the blocks' border is still found.
                const qint64 got = refill(sequentialBuffer, sequentialOffset, sequentialDevice);
                sequentialOffset = 0;
                // No more data: the unfinished rest stays unread in the buffer and the position
                // has not moved, so readNextLine() can still hand it out.
                if (got <= 0)
                    return skipped;
                continue;
            }
            end = static_cast<const char *>(last) + 1;
        }
        const char *p = data;
        const qsizetype whole = countNewlines(data, end);
        if (nextLine + whole <= limit) {
            p = end;
            nextLine += int(whole);
            skipped += int(whole);
        }
        while (p < end && nextLine < limit) {
            // A newline is sure to be found, since end stands right after one and p is before it.
            p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))) + 1;
            ++nextLine;
            ++skipped;
        }
        sequentialOffset += p - data;
        sequentialPosition += p - data;
        // With the limit reached before the hit's line, p stops short of end and the outer loop
        // ends by its own condition.
        if (hit && p == end)
            return skipped;
    }
    return skipped;
}

void FileReaderBase::rewind()
{
    nextLine = 0;
    // The buffered bytes belong to the old place and would otherwise be read before the first
    // line. Shrinking to 0 keeps the memory for the next pass.
    sequentialBuffer.resize(0);
    sequentialOffset = 0;
    sequentialPosition = 0;
    if (sequentialDevice)
        sequentialDevice->seek(0);
}

// In thousandths: 250000 bytes passed of 1000000 give 250. A known end of the pass counts before
// the file's size, which may have grown since; nothing to read gives 1000 and avoids dividing by
// zero.
int FileReaderBase::readProgress() const
{
    if (!sequentialDevice)
        return 1000;
    const qint64 size = sequentialDevice->size();
    if (size == 0)
        return 1000;
    const qint64 end = passEnd();
    const qint64 divisor = end >= 0 ? end : size;
    if (divisor == 0)
        return 1000;
    return int(std::min<qint64>(1000, 1000 * sequentialPosition / divisor));
}

// Gives the row's length, 0 for a row outside the index, or -1 where the data holds no such line
// yet. blockIndex leads to the block's start and blockPositions holds the line starts of one
// block. Were blockSize 100, row 250 would be slot 50 of block 2.
int FileReaderBase::readLine(int row, char *buffer)
{
    std::memset(buffer, 0, lineBufferSize);
    if (row < 0 || !randomDevice)
        return 0;
    const int block = row / blockSize;
    const int slot = row % blockSize;
    if (block >= blockIndex.size())
        return 0;
    // currentRow is the row the device stands at, so reading rows one after another needs no seek.
    if (row != currentRow) {
        // A slot still at -1 was past the data when the block was walked; the block is then walked
        // again, as the file may have grown.
        if (block == cachedBlock && blockPositions[size_t(slot)] != -1) {
            randomDevice->seek(blockPositions[size_t(slot)]);
        } else {
            cachedBlock = block;
            randomDevice->seek(blockIndex.at(block));
            for (int i = 0; i < blockSize; ++i) {
                if (randomDevice->atEnd()) {
                    // Clears what an earlier block left in the remaining slots, which would
                    // otherwise pass for this block's line starts.
                    for (int j = i; j < blockSize; ++j)
                        blockPositions[size_t(j)] = -1;
                    break;
                }
                blockPositions[size_t(i)] = randomDevice->pos();
                readDeviceLine(randomDevice, buffer);
            }
            if (blockPositions[size_t(slot)] == -1) {
                // Beyond the data known now: read nothing, and look again next time.
                std::memset(buffer, 0, lineBufferSize);
                // Forgetting block and row forces a fresh seek and walk at the next call.
                cachedBlock = -1;
                currentRow = -1;
                return -1;
            }
            randomDevice->seek(blockPositions[size_t(slot)]);
        }
        currentRow = row;
    }
    // The read below leaves the device at the following row.
    ++currentRow;
    return readDeviceLine(randomDevice, buffer);
}

qint64 FileReaderBase::scanPosition() const
{
    return scanDevice ? scanDevice->pos() : 0;
}

void FileReaderBase::abortLoad()
{
    // The position is fixed now, so what is read or written later does not move it.
    aborted = true;
    abortPosition = scanPosition();
}

qint64 FileReaderBase::indexBytes() const
{
    // Counts the capacity, not the size, as that is the memory held.
    return qint64(blockIndex.capacity()) * qint64(sizeof(qint64)) + qint64(sizeof blockPositions);
}

// ---- FileReader ----------------------------------------------------------------------

FileReader::FileReader(const QString &fileName, QObject *parent, QProcess *dataProvider)
    : FileReaderBase(parent), dataProvider(dataProvider), path(fileName)
{
    // The scan and the pass read large blocks themselves; the view reads single lines.
    // Each open takes what stands under the name then: a FIFO or a device put there
    // meanwhile is refused, never opened in a way that waits.
    for (QPointer<QIODevice> *device : {&scanDevice, &sequentialDevice, &randomDevice}) {
        auto *file = new QFile(this);
        QString why;
        if (!openRegularFile(*file, fileName,
                             device == &randomDevice ? QIODevice::ReadOnly : QIODevice::ReadOnly | QIODevice::Unbuffered,
                             &why)
            && refusal.isEmpty())
            refusal = why;
        *device = file;
    }
    // Not one of them reads when another was refused: they would stand for different files.
    if (!refusal.isEmpty())
        for (QIODevice *device : {scanDevice.data(), sequentialDevice.data(), randomDevice.data()})
            device->close();
    // Queued, so the emit at the end of this constructor runs no scan before the event loop turns,
    // when the caller has had the chance to connect, and the scan can signal itself without
    // recursion.
    connect(this, &FileReader::dataInInternalReaderAvilable, this, &FileReader::scanChunkOfInternalReader,
            Qt::QueuedConnection);
    // Block 0 starts at byte 0; the scan appends the others as it reaches them.
    blockIndex.append(0);
    // A log rotated by copy and truncate keeps its name and loses its lines under the rows.
    auto *watch = new QTimer(this);
    watch->setInterval(shrinkCheckMs);
    connect(watch, &QTimer::timeout, this, &FileReader::checkShrunk);
    watch->start();
    emit dataInInternalReaderAvilable();
}

// Keeps copies of the first and the last counted bytes for contentChanged(). Offset is how much of
// scanBuffer is counted: at 10000 the tail is the 4096 bytes from 5904 on, and tailSampleAt is
// that plus bufferStart.
void FileReader::keepSamples(qsizetype offset)
{
    const qsizetype n = std::min<qsizetype>(offset, sampleBytes);
    if (n <= 0)
        return;
    // The head can only be taken while the buffer still begins at the file's first byte; a longer
    // one replaces a shorter.
    if (bufferStart == 0 && headSample.size() < n)
        headSample = scanBuffer.left(n);
    tailSample = QByteArray(scanBuffer.constData() + offset - n, n);
    tailSampleAt = bufferStart + offset - n;
}

// Size, time and identity of the open file as the scan leaves it, for contentChanged() to compare
// with. When the file cannot be asked, the earlier values stay.
void FileReader::keepStat()
{
    auto *file = qobject_cast<QFile *>(scanDevice.data());
    struct stat st;
    if (!file || file->handle() < 0 || ::fstat(file->handle(), &st) != 0)
        return;
    statSize = st.st_size;
    statMtimeSec = st.st_mtim.tv_sec;
    statMtimeNsec = st.st_mtim.tv_nsec;
    fileDevice = st.st_dev;
    fileInode = st.st_ino;
}

// Tells a rewrite that the size alone does not show: first by the time and identity of the file,
// then by the sampled bytes. A file that merely had lines added passes, since its counted bytes
// are still in place.
bool FileReader::contentChanged() const
{
    auto *file = qobject_cast<QFile *>(scanDevice.data());
    if (!file || file->handle() < 0)
        return false;
    struct stat st;
    // Nothing counted, nothing to be written over: a write that failed for want of room
    // still marks the file as modified.
    if (statSize > 0 && ::fstat(file->handle(), &st) == 0 && st.st_size == statSize &&
        (st.st_mtim.tv_sec != statMtimeSec || st.st_mtim.tv_nsec != statMtimeNsec))
        return true;
    // Replaced under its name (renamed over): the rows stand for a file no longer shown there.
    if (statSize >= 0 && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
        (quint64(st.st_dev) != fileDevice || quint64(st.st_ino) != fileInode))
        return true;
    char bytes[sampleBytes];
    auto differs = [&](const QByteArray &sample, qint64 at) {
        if (sample.isEmpty())
            return false;
        // Reads at a given place without moving the device's position, which the scan depends on.
        // A short or failed read counts as a difference.
        const ssize_t got = ::pread(file->handle(), bytes, size_t(sample.size()), off_t(at));
        return got != sample.size() || std::memcmp(bytes, sample.constData(), size_t(got)) != 0;
    };
    return differs(headSample, 0) || differs(tailSample, tailSampleAt);
}

// Reports at most once: shrunk stays set and ends later calls at the top. With aborted set and
// abortPosition 0, passEnd() gives 0, so a pass under way finds itself at its end and reads no
// more of the changed file.
void FileReader::checkShrunk()
{
    if (shrunk || !scanDevice)
        return;
    if (!scanDevice->isOpen()) {
        // Refused (a FIFO or a device stood under the name): read anew once a regular file
        // stands there again.
        if (!refusal.isEmpty() && QFileInfo::exists(path) && nonRegularKind(path).isEmpty()) {
            shrunk = true;
            rewritten = true;
            aborted = true;
            abortPosition = 0;
            emit sourceShrunk();
        }
        return;
    }
    if (scanDevice->size() >= scanPos) {
        // Longer or as long: written anew in place (cp, scp and cat > do so) when the
        // bytes counted are no longer there.
        if (!contentChanged())
            return;
        rewritten = true;
    }
    shrunk = true;
    aborted = true;
    abortPosition = 0;
    emit sourceShrunk();
}

int FileReader::readNextLine(char *buffer)
{
    const int n = FileReaderBase::readNextLine(buffer);
    // A line that should be there and is not may be the first sign of a cut file, so it is looked
    // into now and not at the timer's next turn.
    if (n < 0)
        checkShrunk();
    return n;
}

int FileReader::readLine(int row, char *buffer)
{
    const int n = FileReaderBase::readLine(row, buffer);
    if (n < 0)
        checkShrunk();
    return n;
}

// While this holds, the end of the file is not the end of the data. Without a provider the file
// counts as complete.
bool FileReader::providerRunning() const
{
    return dataProvider && dataProvider->state() == QProcess::Running;
}

void FileReader::scanChunkOfInternalReader()
{
    // The client is being ended: its end comes first.
    if (terminationRequested())
        return;
    // Comes before the scan, so no lines of a rewritten file are added to a count that stands for
    // the old one.
    checkShrunk();
    if (!scanDevice || !scanDevice->isOpen() || shrunk)
        return;
    // Chunks of 500 lines follow each other within one short slice of time, then the
    // scan yields to the event loop.
    QElapsedTimer slice;
    slice.start();
    // Marks the scan as under way; it gets a position again only once the end is reached with no
    // provider writing.
    scannedTo = -1;
    for (;;) {
        const int before = lines;
        bool chunkFull = false;
        while (!aborted) {
            const qsizetype offset = qsizetype(scanPos - bufferStart);
            const char *data = scanBuffer.constData() + offset;
            const qsizetype left = scanBuffer.size() - offset;
            const void *nl = left > 0 ? std::memchr(data, '\n', size_t(left)) : nullptr;
            if (!nl) {
                // Must come before the refill, which moves the counted bytes out of the buffer.
                keepSamples(offset);
                // Refill from the start of the unfinished line.
                const qint64 got = refill(scanBuffer, offset, scanDevice);
                // The unfinished line is now at the buffer's front, so the buffer starts at its
                // position.
                bufferStart = scanPos;
                if (got > 0)
                    continue;
                // The data ends without a newline: a line of its own only once nobody writes any more.
                if (left > 0 && !providerRunning()) {
                    scanPos += left;
                    ++lines;
                    // The line count has just been raised, so scanPos is where line number lines
                    // starts, and the entry's place in the index is lines / blockSize.
                    if (lines % blockSize == 0)
                        blockIndex.append(scanPos);
                    keepSamples(qsizetype(scanPos - bufferStart));
                }
                if (!providerRunning())
                    scannedTo = scanPos;
                // With the provider still running, the unfinished rest stays uncounted in the
                // buffer and is joined with what comes later.
                break;
            }
            scanPos += (static_cast<const char *>(nl) - data) + 1;
            ++lines;
            if (lines % blockSize == 0)
                blockIndex.append(scanPos);
            if (lines % chunkLines == 0) {
                chunkFull = true;
                break;
            }
        }
        if (lines != before)
            emit dataAvilable();
        // The chunk ended for want of data or by an abort, not because it was full, so there is no
        // reason to go on.
        if (!chunkFull)
            break;
        if (slice.elapsed() >= sliceMs) {
            // The rest of the scan is queued behind the events that are waiting, which keeps the
            // window responsive during a long file.
            emit dataInInternalReaderAvilable();
            break;
        }
    }
    scanSize = scanDevice->size();
    // Noted after the reads, so that the next check compares with the state this scan saw.
    keepStat();
}

int FileReader::sourceProgress() const
{
    // Scanned to its end: lines written since are not this source's.
    if (scannedTo > 0)
        return 1000;
    const qint64 size = scanDevice ? scanDevice->size() : 0;
    // An empty file would divide by zero, so its size is taken as 1.
    return int(std::min<qint64>(1000, 1000 * scanPos / (size == 0 ? 1 : size)));
}

bool FileReader::isSourceDone() const
{
    return aborted || scannedTo >= 0 || scanPos == (scanDevice ? scanDevice->size() : 0);
}

qint64 FileReader::passEnd() const
{
    // Negative while the scan runs, which tells atEnd() and readProgress() that the end is not
    // known yet.
    return aborted ? abortPosition : scannedTo;
}

// ---- FileAppender --------------------------------------------------------------------

FileAppender::FileAppender(int maxLines, QObject *parent) : FileReaderBase(parent), memoryMode(true), cap(maxLines)
{
}

FileAppender::FileAppender(QObject *parent) : FileReaderBase(parent), memoryMode(false)
{
    openTemporaryFile();
}

FileAppender::~FileAppender()
{
    delete tempFile.data();
}

// The temporary file is written through tempFile and read back by name through two files of their
// own, so writing, the pass and the random reads do not disturb each other's positions.
void FileAppender::openTemporaryFile()
{
    tempFile = new TemporaryFile(this);
    tempFile->open();
    scanDevice = tempFile.data();
    for (QPointer<QIODevice> *device : {&sequentialDevice, &randomDevice}) {
        auto *file = new QFile(this);
        QString why;
        openRegularFile(*file, tempFile->fileName(), QIODevice::ReadOnly, &why);
        *device = file;
    }
    // Index, cached block and counters described the file before and must start over together with
    // the new one.
    blockIndex = {0};
    blockPositions.fill(-1);
    cachedBlock = -1;
    currentRow = 0;
    nextLine = 0;
    lines = 0;
}

QString FileAppender::fileName() const
{
    return tempFile ? tempFile->fileName() : QString();
}

// The lines are counted as they are written, so the write position is the scan's position.
qint64 FileAppender::scanPosition() const
{
    return tempFile ? tempFile->pos() : 0;
}

bool FileAppender::hasNextLine() const
{
    return memoryMode ? nextLine < memoryLines.size() : FileReaderBase::hasNextLine();
}

int FileAppender::skipLinesWithout(const QByteArray &needle, int limit)
{
    // Lines in memory are not searched here; 0 tells the caller that it must read on line by line.
    return memoryMode ? 0 : FileReaderBase::skipLinesWithout(needle, limit);
}

bool FileAppender::atEnd() const
{
    // The list may still grow, so in memory the end is told by hasNextLine() alone.
    return memoryMode ? false : FileReaderBase::atEnd();
}

int FileAppender::copyToBuffer(const QString &line, char *buffer)
{
    const QByteArray bytes = rowBytes(line);
    return copyLine(buffer, bytes.constData(), bytes.size());
}

int FileAppender::readNextLine(char *buffer)
{
    if (!memoryMode)
        return FileReaderBase::readNextLine(buffer);
    buffer[0] = 0;
    const int row = nextLine++;
    return row < memoryLines.size() ? copyToBuffer(memoryLines.at(row), buffer) : -1;
}

void FileAppender::rewind()
{
    if (memoryMode)
        nextLine = 0;
    else
        FileReaderBase::rewind();
}

int FileAppender::readProgress() const
{
    if (!memoryMode)
        return FileReaderBase::readProgress();
    // The 1000LL makes the product 64 bits wide: at 3000000 lines it would not fit an int.
    return memoryLines.isEmpty() ? 1000 : int(1000LL * nextLine / memoryLines.size());
}

int FileAppender::readLine(int row, char *buffer)
{
    if (!memoryMode)
        return FileReaderBase::readLine(row, buffer);
    buffer[0] = 0;
    return row >= 0 && row < memoryLines.size() ? copyToBuffer(memoryLines.at(row), buffer) : 0;
}

int FileAppender::lineCount() const
{
    return memoryMode ? int(memoryLines.size()) : FileReaderBase::lineCount();
}

// Drops the oldest lines beyond the cap and moves the pass back with them. With a cap of 3, five
// lines and nextLine at 4, two lines go and nextLine becomes 2, which is still the same line.
void FileAppender::applyCap()
{
    while (memoryLines.size() > cap) {
        memoryLines.removeFirst();
        if (nextLine > 0)
            --nextLine;
    }
}

// Counts one line a call without looking into the bytes. The position after the write is where the
// next line starts, which is what the index keeps.
void FileAppender::writeLine(const QByteArray &bytes)
{
    if (!tempFile)
        return;
    tempFile->write(bytes);
    ++lines;
    if (lines % blockSize == 0)
        blockIndex.append(tempFile->pos());
}

// Takes a line as it was read, with its newline: the file keeps it whole, while memory drops the
// white space at both ends.
void FileAppender::append(const QByteArray &line)
{
    if (memoryMode) {
        // A zero byte is one of the line's bytes, as in a file.
        memoryLines.append(fromEightBit(line).trimmed());
        applyCap();
    } else {
        writeLine(line);
    }
}

void FileAppender::append(const char *line)
{
    append(line, int(std::strlen(line)));
}

// Takes a line without its newline, so the file branch adds one. Unlike the overload for a byte
// array, the memory branch does not trim.
void FileAppender::append(const char *line, int length)
{
    if (memoryMode) {
        memoryLines.append(from8bit(line, length));
        applyCap();
    } else {
        writeLine(QByteArray(line, length) + '\n');
    }
}

void FileAppender::append(const QStringList &list)
{
    if (memoryMode) {
        memoryLines.append(list);
        applyCap();
    } else {
        for (const QString &line : list)
            writeLine(rowBytes(line));
        // The readers have the file open separately and see nothing that is still in the writer's
        // buffer. The overloads for single lines leave this flush to their caller.
        flush();
    }
}

void FileAppender::clear()
{
    if (memoryMode) {
        memoryLines.clear();
        rewind();
        return;
    }
    // Start over on an empty file with a fresh index.
    for (QIODevice *device : {sequentialDevice.data(), randomDevice.data()})
        delete device;
    // The pointers to the readers and to the file turn null on deletion; the next call fills them
    // again.
    delete tempFile.data();
    openTemporaryFile();
    // Throws away what the pass had buffered from the old file.
    FileReaderBase::rewind();
}

void FileAppender::flush()
{
    if (tempFile)
        tempFile->flush();
}

// ---- FileReaderSSH -------------------------------------------------------------------

FileReaderSSH::FileReaderSSH(const QString &command, int maxLines, QObject *parent)
    : FileAppender(maxLines, parent), task(new SSHTask(command, false, this))
{
    connect(task, &SSHTask::readyRead, this, &FileReaderSSH::scanChunkOfInternalReader);
}

FileReaderSSH::FileReaderSSH(const QString &command, QObject *parent)
    : FileAppender(parent), task(new SSHTask(command, true, this))
{
    connect(task, &SSHTask::readyRead, this, &FileReaderSSH::scanChunkOfInternalReader);
}

void FileReaderSSH::runTask(SSHConnection *conn)
{
    // Stored first, as takeLines() and abortLoad() work through it. Given null, they do nothing to
    // a connection and no task is started.
    connection = conn;
    if (!conn)
        return;
    // Connected before the task is added, so an early end is not missed.
    connect(conn, &SSHConnection::finished, this, &FileReaderSSH::taskFinished);
    conn->addTask(task);
}

// Takes the whole lines that have arrived. The rest is left alone until the shell has ended, as a
// line still being printed would otherwise be split in two.
void FileReaderSSH::takeLines(bool rest)
{
    if (!connection)
        return;
    while (connection->canReadLine())
        append(connection->readLine());
    if (rest) {
        // The shell has ended: what is left is a last line without its newline.
        const QByteArray tail = connection->readAll();
        if (!tail.isEmpty())
            append(isMemoryMode() ? tail : tail + '\n');
    }
}

void FileReaderSSH::scanChunkOfInternalReader()
{
    if (connection)
        connection->waitForFinished(1);
    takeLines(false);
    // Flushed before the signal, so a listener that reads at once finds the new lines in the file.
    flush();
    emit dataAvilable();
}

void FileReaderSSH::taskFinished(int)
{
    takeLines(true);
    flush();
    // Set before the signal, so a listener woken by the last lines can already see that no more
    // will come.
    finished = true;
    emit dataAvilable();
}

void FileReaderSSH::abortLoad()
{
    // The position is taken before the connection is killed, so lines that still arrive while it
    // ends do not move it.
    FileReaderBase::abortLoad();
    if (connection) {
        connection->kill();
        connection->waitForFinished(30000);
    }
}

// ---- FileReaderSSHTaskEnBlock --------------------------------------------------------

FileReaderSSHTaskEnBlock::FileReaderSSHTaskEnBlock(const QString &command, const QString &relayTarget,
                                                   int maxLines, QObject *parent)
    : FileAppender(maxLines, parent), task(new SSHTaskEnBlock(relayTarget, command, this, false))
{
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this,
            qOverload<const QStringList &, int>(&FileReaderSSHTaskEnBlock::taskDone));
}

FileReaderSSHTaskEnBlock::FileReaderSSHTaskEnBlock(const TableFile &table, const QString &relayTarget, int maxLines,
                                                   QObject *parent)
    : FileReaderSSHTaskEnBlock(BoundedRead::command(table.path, table.bound, BoundedRead::Text), relayTarget, maxLines,
                               parent)
{
    // Set after the other constructor has built the task. With it taskDone() judges the output as
    // a bounded read; without it the output is taken as lines as it is.
    file = table;
}

void FileReaderSSHTaskEnBlock::runTask(SSHConnection *conn)
{
    if (conn)
        conn->addTask(task);
}

// Replaces the rows with the command's output. When no answer came, it keeps the old rows, sets
// the text in unread and emits notRead() in place of done().
void FileReaderSSHTaskEnBlock::taskDone(const QStringList &output, int result)
{
    if (task->endedUnanswered()) {
        unread = task->noAnswerText(task->commands.join(QStringLiteral("; ")),
                                    task->relayTarget.isEmpty() ? QStringLiteral("Velkor") : task->relayTarget);
        emit notRead();
        return;
    }
    unread.clear();
    // The old rows go only now that an answer is known to have come.
    clear();
    if (!file) {
        append(output);
    } else {
        const QStringList lines = BoundedRead::textLines(output);
        // The outcome decides between rows and a message: rows are added for Read alone, and
        // Absent leaves the list empty without a message.
        const BoundedRead::Outcome outcome = BoundedRead::judge(lines, result, file->bound);
        if (outcome == BoundedRead::Read)
            append(file->rows ? file->rows(lines) : lines);
        // No file is no list, as before; any other failure is said, never an empty list.
        emit said(outcome == BoundedRead::Read || outcome == BoundedRead::Absent ? QString()
                  : BoundedRead::refused(outcome)
                      ? BoundedRead::refusal(outcome, file->path, file->bound)
                      : tr("Not read: %1 could not be read from Velkor.").arg(file->path));
    }
    // The pass starts at the first new line, before done() tells the listeners to read.
    rewind();
    emit done();
}

void FileReaderSSHTaskEnBlock::taskDone()
{
    emit done();
}
