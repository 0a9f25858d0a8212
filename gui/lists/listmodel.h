#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

#include "gui/kit/rowdescriptor.h"
#include "gui/lists/filereader.h"
#include "gui/lists/matcherroots.h"

class FileAppender;
class FileReaderBase;
class FileReaderSSH;
class FileReaderSSHTaskEnBlock;
class QTimer;
class RowDescriptor;
class RowParser;
class SSHConnection;
class SSHTaskEnBlock;
class TIMatcherFilterRoot;
class TIMatcherMarkerRoot;

// The table over a line source: row number and format columns cut on demand, the format
// check of the first line, filtering into a second source in short slices, marker colours,
// and row announcements at most every 500 ms.
class ListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum FormatState { NotChecked, Checking, Accepted, Refused };
    // Lines handled per filter batch; batches run on within one turn for at most sliceMs.
    static constexpr int batchLines = 40;
    static constexpr int sliceMs = 10;

    ListModel(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
              const QString &command, QObject *parent);
    ~ListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    QStringList mimeTypes() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    virtual void emitAllDataChanged();
    virtual FileAppender *createFilterAppender();
    virtual int loadProgress() const;
    virtual int sourceProgress() const;
    virtual bool isLoadDone() const;
    virtual bool isLoadComplete() const;
    virtual int readerLoadProgress() const;
    virtual int filterProgress() const;
    virtual bool isFilterActive() const;
    virtual void checkFormat();
    virtual void askContinueOnBadFormat(const char *firstLine);

    TIMatcherFilterRoot *filterRoot() const { return appliedFilter; }
    RowDescriptor *descriptor() const { return rowDescriptor; }
    FileReaderBase *sourceReader() const { return source; }
    FileReaderBase *shownLines() const { return shownReader; }
    int formatStatus() const { return formatState; }
    bool isLoadAborted() const { return loadAborted; }
    const QString &commandText() const { return command; }
    // The address sort key of a cell ('192.168.1.10:80' gives '0c0a8010a:00050').
    static QString addressKey(QString text);
    // Whether a line set into the parser passes the filter copy.
    bool passes(TIMatcherFilterRoot *filter) const;
    // Counts the times every row's line was replaced at once (a file read again, a
    // command's next output): a pass over the rows that sees it change read two sources.
    int replacements() const { return replaced; }
    // Looks at the source at once; false when its lines no longer stand under the rows.
    virtual bool sourceHolds() { return true; }
    // What replaced the rows last, as the start of a sentence.
    virtual QString replacedBy() const;

signals:
    void dataInSource();

public slots:
    virtual void markerChanged();
    virtual void filterChanged() {}
    virtual void dataAvilable();
    virtual void updateRowCount();
    virtual void filterStart(TIMatcherFilterRoot *filter);
    void filterStart() { filterStart(nullptr); }
    virtual void pause() {}
    virtual void resume() {}
    virtual void clear() {}
    virtual bool isClearEnabled() const { return false; }
    virtual void abortLoad();
    virtual void abortFilter();

protected:
    // The filter pass over the source's next lines; false when it yielded (more to do).
    void filterPass();

    int shownRows = 0;
    QPointer<FileReaderBase> source;
    QPointer<FileReaderBase> shownReader;
    QPointer<FileAppender> filterAppender;
    QString command;
    RowParser *rowParser = nullptr;
    QPointer<RowDescriptor> rowDescriptor;
    QPointer<TIMatcherMarkerRoot> markerContainer;
    QPointer<TIMatcherFilterRoot> filterContainer;
    QPointer<TIMatcherFilterRoot> appliedFilter;
    QElapsedTimer lastRowUpdate;
    QTimer *rowUpdateTimer;
    bool loadAborted = false;
    int formatState = NotChecked;
    int replaced = 0;
};

// A local file, finished or still written by a provider process, or a snapshot of the
// rows another model shows.
class ListModelFromFile : public ListModel
{
    Q_OBJECT

public:
    ListModelFromFile(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                      const QString &fileName, QObject *parent);
    ListModelFromFile(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                      const QString &fileName, QProcess *provider, QObject *parent);
    ListModelFromFile(ListModel *other, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters, QObject *parent);

    int loadProgress() const override;
    bool isLoadDone() const override;
    bool sourceHolds() override;
    QString replacedBy() const override;
    // Why the file read now could not be opened; empty when it was.
    QString sourceRefusal() const;
    // The file read now stands under NAME (renamed by the client itself).
    void sourceRenamed(const QString &name);

signals:
    // The file became shorter than the rows shown, or was written anew under them; it is
    // being read again from its start.
    void sourceShrunk(const QString &fileName, bool rewritten);

public slots:
    void abortLoad() override;
    virtual void dataProviderFinished(int exitCode, QProcess::ExitStatus status);

private:
    bool providerRunning() const;
    void connectReader(FileReader *reader);
    void reread();

    QString fileName;
    QPointer<QProcess> dataProvider;
    QTimer *scanTimer = nullptr;
    bool snapshot = false;  // every line was copied at construction
    bool lastRewritten = false;
};

// The live output of one remote command, whole (in a temporary file) or as a tail.
class ListModelFromSSH : public ListModel
{
    Q_OBJECT

public:
    ListModelFromSSH(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                     const QString &command, int maxLines, QObject *parent);
    ~ListModelFromSSH() override;

    FileReaderSSH *reader() const { return sshReader; }

public slots:
    void dataAvilable() override;
    void filterStart(TIMatcherFilterRoot *filter) override;
    void clear() override;
    bool isClearEnabled() const override { return true; }
    void runTask(SSHConnection *connection);

private:
    bool tailMode() const;

    QPointer<FileReaderSSH> sshReader;
};

// The complete output of a command run again periodically.
class ListModelPeriodicCommand : public ListModel
{
    Q_OBJECT

public:
    ListModelPeriodicCommand(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                             const QString &command, const QString &relayTarget, int maxLines, QObject *parent);
    // The rows of an appliance file (see TableFile).
    ListModelPeriodicCommand(RowDescriptor *descriptor, TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters,
                             const TableFile &file, const QString &relayTarget, int maxLines, QObject *parent);
    ListModelPeriodicCommand(const ListModelPeriodicCommand *other, RowDescriptor *descriptor,
                             TIMatcherMarkerRoot *markers, TIMatcherFilterRoot *filters, QObject *parent);

    FileAppender *createFilterAppender() override;
    SSHTaskEnBlock *getTask() const;
    const QString &relay() const { return relayTarget; }
    FileReaderSSHTaskEnBlock *reader() const { return blockReader; }
    QString replacedBy() const override;

signals:
    void taskDone();
    // Of a file's table: what its last run says of the file ("" once read).
    void said(const QString &word);

public slots:
    void runTask(SSHConnection *connection);
    void newData();

private:
    void connectReader();

    QString relayTarget;
    FileReaderSSHTaskEnBlock *blockReader;
};
