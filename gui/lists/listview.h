#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>

#include "gui/kit/autotarget.h"
#include "gui/kit/progress.h"
#include "gui/kit/smallwidgets.h"
#include "gui/kit/geom.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/periodic.h"

class AlternatingRowBackground;
class DetailWidget;
class ListModel;
class ProgressBar;
class QLabel;
class QMenu;
class QPushButton;
class LocalSave;
class QTreeWidget;
class RowDescriptor;
class TIMatcherFilterRoot;
class TIMatcherMarkerRoot;
class TIMatcherRootBase;
class TIMatcherBase;
class TableView;
class TreeModelFilterMarker;
class TreeView;

// The snapshot window of a list window (a local-file window over the rows it shows).
class ListViewWidget;
ListViewWidget *createSnapshot(ListViewWidget *source);

// The bookmarks of a list window: entries with a row number, recalled by activation.
class ListBookmarksDock : public DockWidget
{
    Q_OBJECT

public:
    explicit ListBookmarksDock(QMainWindow *window);
    void addBookmark(const QVariant &data, const QString &text, const QIcon &icon);
    QTreeWidget *tree() const { return entries; }

signals:
    void recallBookmark(const QVariant &data);
    void bookmarkCurrentPosition();

private:
    QTreeWidget *entries;
};

// The table window of every log and command view: the model through a sorting proxy,
// the "Filters and Markers", "Details" and bookmarks docks, find, save and copy.
class ListViewWidget : public DWPeriodicTimered, public AutoTargetActionProxy
{
    Q_OBJECT
    Q_PROPERTY(bool findIsEnabled READ isFindEnabled)
    Q_PROPERTY(bool findNextIsEnabled READ isFindNextEnabled)
    Q_PROPERTY(QIcon findNextGetIcon READ getFindNextIcon)
    Q_PROPERTY(bool findPrevIsEnabled READ isFindPrevEnabled)
    Q_PROPERTY(QIcon findPrevGetIcon READ getFindPrevIcon)
    Q_PROPERTY(bool showHideFilterIsEnabled READ isShowHideFilterEnabled)
    Q_PROPERTY(bool showHideFilter READ isShowHideFilter WRITE showHideFilter)
    Q_PROPERTY(bool showHideDetailsIsEnabled READ isShowHideDetailsEnabled)
    Q_PROPERTY(bool showHideDetails READ isShowHideDetails WRITE showHideDetails)
    Q_PROPERTY(bool showHideBookmarksIsEnabled READ isShowHideBookmarksEnabled)
    Q_PROPERTY(bool showHideBookmarks READ isShowHideBookmarks WRITE showHideBookmarks)
    Q_PROPERTY(bool clearIsEnabled READ isClearEnabled)

public:
    ListViewWidget(TIRUVOBase *item, bool useTearOffAction, bool carriedFlag, int frequency, bool ownConnection,
                   const SSHConnectionParameters &parameters, QWidget *owner);

    virtual void setupView(RowDescriptor *descriptor, const QString &command);
    virtual void setModel(ListModel *model);
    QObject *targetForAction(const QString &name) override;
    virtual bool isBookmarksEnabled();
    void focusIn() override;
    void focusOut() override;
    static QList<QObject *> createActions(QObject *parent);
    // "Load done (12.3s)" and the like, for a duration in milliseconds.
    static QString doneText(const QString &what, qint64 milliseconds, bool aborted);
    // Builds the context menu of the table (the caller owns it).
    QMenu *buildContextMenu();
    // Chooses one marker for "Marked" when there are several; tests replace it.
    static std::function<QAction *(QMenu *)> chooseMarker;
    // Asks for the file to save to; tests replace it.
    static std::function<QString(QWidget *)> askSaveFile;

    ListModel *listModel() const { return model; }
    TableView *table() const { return tableView; }
    AlternatingRowBackground *proxy() const { return proxyModel; }
    TIMatcherFilterRoot *filters() const { return filterRoot; }
    TIMatcherMarkerRoot *markers() const { return markerRoot; }
    TreeView *filterTree() const { return filterMarkerView; }
    TreeModelFilterMarker *filterTreeModel() const { return filterMarkerModel; }
    DockWidget *filterDockWidget() const { return filterDock; }
    DockWidget *detailsDockWidget() const { return detailsDock; }
    ListBookmarksDock *bookmarksDockWidget() const { return bookmarksDock; }
    QPushButton *applyButton() const { return applyFilterButton; }
    ProgressBar *loadBar() const { return loadProgressBar; }
    // What the window says of its source in its status bar (a file not read); "" when nothing.
    QString note() const;
    QMenu *saveContentMenu() const { return saveMenu; }
    QMenu *copyContentMenu() const { return copyMenu; }
    RowDescriptor *descriptor() const { return rowDescriptor; }
    // Where the load time counts from; tests move it.
    QElapsedTimer loadTime;

public slots:
    void showApplyFilterButton();
    // Shows the word in the status bar until another replaces it; "" takes it away.
    void showNote(const QString &word);
    void blinkApplyFilterButton();
    virtual bool isFindEnabled() { return !searching; }
    virtual bool isFindNextEnabled() { return !searching; }
    virtual bool isFindPrevEnabled() { return !searching; }
    virtual void find();
    virtual void findNext(int direction);
    void findNext() { findNext(1); }
    virtual void findPrev() { findNext(-1); }
    virtual QIcon getFindNextIcon();
    virtual QIcon getFindPrevIcon();
    virtual bool isShowHideFilterEnabled() { return true; }
    virtual bool isShowHideFilter();
    virtual void showHideFilter(bool on);
    virtual bool isShowHideDetailsEnabled() { return detailsDock != nullptr; }
    virtual bool isShowHideDetails();
    virtual void showHideDetails(bool on);
    virtual bool isShowHideBookmarksEnabled() { return isBookmarksEnabled(); }
    virtual bool isShowHideBookmarks();
    virtual void showHideBookmarks(bool on);
    virtual void saveCopy();
    virtual bool isClearEnabled();
    virtual void clear();
    virtual void addBookmark();
    virtual void recallBookmark(const QVariant &mark);
    virtual void listViewContextMenu(const QPoint &pos);
    virtual void refreshProgress();
    // Says that the shown file became shorter or was written anew, and is read again.
    void sourceShrunk(const QString &fileName, bool rewritten);
    void connectionDied(int exitCode, QProcess::ExitStatus status) override;
    bool isSnapshotEnabled() override { return true; }
    void snapshot() override;
    void runTask() override {}

protected:
    // Sorting on by the row number, header clicks sort, no keeping at the end.
    void sortByRowNumber();
    // The filter's bar in the status bar: shown while filtering runs, "done" after.
    void refreshFilterProgress();
    TIMatcherBase *searchMarker();
    QIcon findIcon(const QString &picture);
    void saveCopyPart(int mode, int part, TIMatcherRootBase *marker);
    // Whether the rows still stand for their source's lines as when a pass over them began
    // (`before`: the pass begins now); says why not.
    bool sourceHeld(int replacements, int mode, bool before);
    // Opens the file that a save writes beside its target, or says that it cannot.
    bool openSaveFile(LocalSave &file);

    QPointer<AlternatingRowBackground> proxyModel;
    QPointer<ListModel> model;
    TableView *tableView = nullptr;
    TreeModelFilterMarker *filterMarkerModel = nullptr;
    TreeView *filterMarkerView = nullptr;
    TIMatcherMarkerRoot *markerRoot = nullptr;
    TIMatcherFilterRoot *filterRoot = nullptr;
    RowDescriptor *rowDescriptor = nullptr;
    QString command;
    DockWidget *detailsDock = nullptr;
    DockWidget *filterDock = nullptr;
    ListBookmarksDock *bookmarksDock = nullptr;
    QElapsedTimer filterTime;
    QPointer<QPushButton> applyFilterButton;
    int blinkCount = 0;
    QPointer<QTimer> blinkTimer;
    // Digits of the largest row number the "#" column was widened for.
    int rowNumberDigits = 0;
    void fitRowNumbers();
    bool searching = false;
    QPointer<QWidget> findBox;
    QMenu *saveMenu;
    QMenu *copyMenu;
    QAction *addBookmarkAction;
    QPointer<ProgressBar> loadProgressBar;
    QPointer<ProgressBar> filterProgressBar;
    QPointer<QLabel> noteLabel;
    // The status bar goes a while after its progress ended, but for a note it shows.
    void settleStatusBar();
};
