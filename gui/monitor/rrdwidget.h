#pragma once

#include "gui/lists/periodic.h"

#include <QList>
#include <QPointer>
#include <QString>

class QComboBox;
class QLabel;
class QTabWidget;
class QVBoxLayout;
class RRDImage;
class RRDManager;

// The graphs of one component (or a system's favourite graphs): a scrolling column of
// pictures drawn on the appliance under a row that chooses the interval and the zoom.
class RRDWidget : public DWPeriodicTimered
{
    Q_OBJECT

public:
    RRDWidget(TIRUVOBase *item, QWidget *owner, const SSHConnectionParameters &parameters, RRDManager *manager,
              const QList<int> &families, const QString &component);
    ~RRDWidget() override;

    // The zoom of every graph window, in percent; stored under "ruvo/graph_zoom".
    static int graphZoom;

    void focusOut() override;
    bool isFavorites() const;
    bool isBuilt() const { return built; }
    QList<RRDImage *> imageList() const { return images; }
    QComboBox *intervalBox() const;
    QComboBox *zoomBox() const;
    QString currentIntervalText() const { return currentInterval; }
    QString graphsDirectory() const { return graphsDir; }
    QWidget *column() const { return columnWidget.data(); }
    // Bumped by every build; a refresh's results count only for the build it was sent for.
    int generation() const { return buildGeneration; }
    // Shown above the pictures while they are not current: the connection is gone.
    QLabel *notCurrentNotice() const { return notCurrent.data(); }

public slots:
    void initialize();
    void imageRefreshed(int index, const QByteArray &output, int result);
    void addToFavorites(const QString &graphName, bool &result);
    void removeFromFavorites(RRDImage *image);
    void moveFavoriteUp(RRDImage *image);
    void moveFavoriteDown(RRDImage *image);
    void refreshGraphTypes();
    void refreshSingleGraph(RRDImage *image);
    bool isSnapshotEnabled() override { return false; }
    void snapshot() override {}
    void tearOff() override;
    int frequencyHiBound() override { return 60; }
    QString frequencySuffix() override { return QStringLiteral("m"); }
    void setSelectedInterval(const QString &interval);
    void setCurrentInterval(const QString &interval);
    void setZoom();
    void runTask() override;
    void connectionDied(int exitCode, QProcess::ExitStatus status) override;

private:
    void addReloadButton(QVBoxLayout *layout);
    void reopenConnection();

    QList<int> families;
    QString component;
    RRDManager *manager;
    QList<RRDImage *> images;
    bool built = false;
    QString currentInterval;
    QPointer<QComboBox> intervals;
    QPointer<QComboBox> zooms;
    bool singleRefresh = false;
    QString graphsDir;
    QPointer<QWidget> columnWidget;
    QPointer<QLabel> notCurrent;
    int buildGeneration = 0;
    // "Redownload graph list" waits for the new connection it opened.
    bool reloadWanted = false;
};

// The "Graphs" tab of a system: its own graphs, the cluster graphs and the favourites, as
// pages that get the focus in turn.
class RRDSystemWidget : public DWPeriodic
{
    Q_OBJECT

public:
    RRDSystemWidget(TIRUVOBase *item, QWidget *owner, const SSHConnectionParameters &parameters, RRDManager *manager,
                    const QString &systemName);

    void focusIn() override;
    void focusOut() override;
    QTabWidget *pageTabs() const;

public slots:
    bool isSnapshotEnabled() override { return false; }
    void snapshot() override {}
    void tearOff() override;
    void currentChanged(int index);

private:
    QPointer<QTabWidget> pages;
    int currentPage = -1;
    RRDManager *manager;
    QString systemName;
};
