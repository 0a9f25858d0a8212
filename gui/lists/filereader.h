#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QIODevice;
class SSHConnection;
class SSHTask;
class SSHTaskEnBlock;
class TemporaryFile;

// Every line handed out fits this buffer: at most lineBufferSize - 1 bytes and a zero.
constexpr int lineBufferSize = 2048;

// Base of every line source: random access to line N through a sparse index (one position
// per 1024 lines and one cached block), a sequential pass for filtering, and progress.
// Three separate handles on the same data keep the scan, the view and the filter apart.
class FileReaderBase : public QObject
{
    Q_OBJECT

public:
    static constexpr int blockSize = 1024;

    explicit FileReaderBase(QObject *parent = nullptr);
    ~FileReaderBase() override;

    virtual bool hasNextLine() const;
    virtual bool atEnd() const;
    // Both reads give the number of the line's bytes in the buffer (a line may hold zero
    // bytes), or -1 when the data where the line stood is gone.
    virtual int readNextLine(char *buffer);
    virtual void rewind();
    virtual int readProgress() const;
    virtual int readLine(int row, char *buffer);
    virtual int sourceProgress() const = 0;
    virtual bool isSourceDone() const = 0;
    virtual int loadProgress() const { return 1000; }
    virtual int lineCount() const { return lines; }
    virtual bool isBlockSource() const { return false; }
    // Passes over the next lines of the sequential pass that do not hold `needle`, up to
    // line `limit`; gives how many it passed. Lines that hold it are left to readNextLine.
    virtual int skipLinesWithout(const QByteArray &needle, int limit);

    // Bytes the index keeps per line, for the figures of the benchmark.
    qint64 indexBytes() const;
    const QList<qint64> &blockStarts() const { return blockIndex; }
    int cachedBlockNumber() const { return cachedBlock; }
    int nextLineNumber() const { return nextLine; }

    // Reads one line of the device into buffer and gives the number of its bytes there,
    // -1 when the device had none; *complete is false when the data ended without a
    // newline (the bytes read stay in the buffer).
    static int readDeviceLine(QIODevice *device, char *buffer, bool *complete = nullptr);

public slots:
    virtual void abortLoad();

signals:
    void dataAvilable();

protected:
    // Where the scan stands (the start of the next line to count).
    virtual qint64 scanPosition() const;
    // Where the sequential pass ends short of the device's end, -1 when it reads to the end.
    virtual qint64 passEnd() const { return aborted ? abortPosition : -1; }
    // The sequential pass reads through its own buffer; the device only supplies blocks.
    // Gives the line's length, -1 when no byte was left.
    int readSequential(char *buffer);

    bool aborted = false;
    qint64 abortPosition = 0;
    QPointer<QIODevice> sequentialDevice;
    QPointer<QIODevice> randomDevice;
    QPointer<QIODevice> scanDevice;
    QList<qint64> blockIndex;
    std::array<qint64, blockSize> blockPositions{};
    int cachedBlock = -1;
    int nextLine = 0;
    int currentRow = 0;
    int lines = 0;

private:
    QByteArray sequentialBuffer;
    qsizetype sequentialOffset = 0;
    qint64 sequentialPosition = 0;  // file position of the next byte the pass hands out
};

// A local file, scanned in chunks of 500 lines from the event loop, so a large log opens
// at once. A provider process that still writes the file holds back its last, unfinished line.
class FileReader : public FileReaderBase
{
    Q_OBJECT

public:
    static constexpr int chunkLines = 500;
    static constexpr int sliceMs = 10;

    // How often a file is looked at for having become shorter than what was counted.
    static constexpr int shrinkCheckMs = 1000;

    FileReader(const QString &fileName, QObject *parent = nullptr, QProcess *dataProvider = nullptr);

    int sourceProgress() const override;
    bool isSourceDone() const override;
    int readNextLine(char *buffer) override;
    int readLine(int row, char *buffer) override;
    bool isShrunk() const { return shrunk; }
    // Whether the lines counted changed in place rather than went (the file written anew).
    bool isRewritten() const { return rewritten; }
    // Why the file could not be opened (not a regular file, not readable); empty when it was.
    const QString &openRefusal() const { return refusal; }
    // The file read was renamed (a download's copy put in its place): its new name is the
    // one looked at from now on.
    void setPath(const QString &name) { path = name; }

signals:
    void dataInInternalReaderAvilable();
    // The file became shorter than the lines counted (truncated in place), or the bytes
    // under them changed (written anew in place): their rows are gone. Emitted once; the
    // reader reads nothing more.
    void sourceShrunk();

public slots:
    void scanChunkOfInternalReader();
    void checkShrunk();

protected:
    qint64 scanPosition() const override { return scanPos; }
    qint64 passEnd() const override;

private:
    bool providerRunning() const;
    // Keeps the last counted bytes before the scan position, which the buffer holds up to
    // its offset, and the first ones of the file.
    void keepSamples(qsizetype offset);
    // Whether the counted bytes are no longer the file's: changed at the samples, written
    // over at the same size (a later modification time), or the name now names another file.
    bool contentChanged() const;
    void keepStat();

    QPointer<QProcess> dataProvider;
    QByteArray scanBuffer;
    qint64 bufferStart = 0;  // file position of scanBuffer[0]
    qint64 scanPos = 0;      // start of the next line to count
    qint64 scanSize = 0;
    // Where the last scan found the data's end with nobody writing, -1 before. A file that
    // grows later is read no further unless scanned again.
    qint64 scannedTo = -1;
    bool shrunk = false;
    bool rewritten = false;
    QString refusal;
    // The name read: what stands under it may change.
    QString path;
    // Counted bytes at two known places: a file written anew in place differs there.
    QByteArray headSample;
    QByteArray tailSample;
    qint64 tailSampleAt = 0;
    // The file as the last scan left it: its size and modification time, and which file it is.
    qint64 statSize = -1;
    qint64 statMtimeSec = 0;
    qint64 statMtimeNsec = 0;
    quint64 fileDevice = 0;
    quint64 fileInode = 0;
};

// A line source that receives lines: in memory, capped at maxLines with the oldest falling
// out, or in a temporary file indexed like a local file.
class FileAppender : public FileReaderBase
{
    Q_OBJECT

public:
    FileAppender(int maxLines, QObject *parent);
    explicit FileAppender(QObject *parent);
    ~FileAppender() override;

    bool hasNextLine() const override;
    bool atEnd() const override;
    int readNextLine(char *buffer) override;
    void rewind() override;
    int readProgress() const override;
    int readLine(int row, char *buffer) override;
    int sourceProgress() const override { return 0; }
    bool isSourceDone() const override { return false; }
    int lineCount() const override;
    int skipLinesWithout(const QByteArray &needle, int limit) override;

    void append(const QByteArray &line);
    void append(const char *line);
    // A line of `length` bytes, zero bytes among them, as the zero-terminated form does.
    void append(const char *line, int length);
    void append(const QStringList &lines);
    virtual void clear();
    virtual int maxLines() const { return memoryMode ? cap : 0; }
    bool isMemoryMode() const { return memoryMode; }
    QString fileName() const;

public slots:
    void flush();

protected:
    qint64 scanPosition() const override;

private:
    void applyCap();
    void openTemporaryFile();
    void writeLine(const QByteArray &bytes);
    static int copyToBuffer(const QString &line, char *buffer);

    QPointer<TemporaryFile> tempFile;
    QStringList memoryLines;
    bool memoryMode;
    int cap = 0;
};

// Streams the raw output of one remote command into the appender, line by line as it
// arrives. When the shell ends, a last line without a newline is still taken.
class FileReaderSSH : public FileAppender
{
    Q_OBJECT

public:
    FileReaderSSH(const QString &command, int maxLines, QObject *parent);
    FileReaderSSH(const QString &command, QObject *parent);

    bool isSourceDone() const override { return finished; }
    int loadProgress() const override { return finished ? 1000 : 0; }
    SSHTask *getTask() const { return task; }

public slots:
    void abortLoad() override;
    void scanChunkOfInternalReader();
    void runTask(SSHConnection *connection);
    void taskFinished(int code);

private:
    void takeLines(bool rest);

    SSHTask *task;
    bool finished = false;
    QPointer<SSHConnection> connection;
};

// What a periodic table shows of an appliance file: the file, read bounded, its lines given
// to the table through `rows` (as they are where it is null).
struct TableFile
{
    QString path;
    qint64 bound = 0;
    std::function<QStringList(const QStringList &lines)> rows;
};

// Runs a command through the buffering task and replaces all lines with the whole output
// each time the command completes.
class FileReaderSSHTaskEnBlock : public FileAppender
{
    Q_OBJECT

public:
    FileReaderSSHTaskEnBlock(const QString &command, const QString &relayTarget, int maxLines, QObject *parent);
    // The rows of a file, each run a bounded read of it: a refusal or a failed read keeps no
    // rows and is said (said()), never shown as an empty file.
    FileReaderSSHTaskEnBlock(const TableFile &file, const QString &relayTarget, int maxLines, QObject *parent);
    const std::optional<TableFile> &tableFile() const { return file; }

    bool isBlockSource() const override { return true; }
    SSHTaskEnBlock *getTask() const { return task; }
    void runTask(SSHConnection *connection);

    // Why the last run gave no output to show (its session went, it was never sent); "" once
    // one was read. The lines read before stay: a run without an answer is no empty output.
    QString unreadText() const { return unread; }

signals:
    // New lines were read.
    void done();
    // A run ended without its exit: the lines stay as they were.
    void notRead();
    // What the last run of a file's table says of the file ("" once it was read).
    void said(const QString &word);

public slots:
    void taskDone();
    void taskDone(const QStringList &output, int result);

private:
    SSHTaskEnBlock *task;
    QString unread;
    std::optional<TableFile> file;
};
