#pragma once

#include "gui/kit/geom.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidgetItem;
class RCS1File;
class Rev;
class SSHConnection;

// The RCS history of one appliance file: a tab per system, the marked and the selected
// revision, and their comparison, blame and loading into the editor.
class RCSCMLWidget : public QWidget, public Geom
{
    Q_OBJECT

public:
    RCSCMLWidget(QObject *owner, SSHConnection *ownerConnection, const QString &fileName, bool editable);

    // One tab: the relay target (empty for the connected appliance) and its host name.
    struct System
    {
        QString systemName;
        QString hostName;
    };
    // The systems of an owner window, the connected appliance first, and whether it has an
    // editor open; the administration window installs them (this library lies below it).
    static std::function<QList<System>(QObject *owner)> ownerSystems;
    static std::function<bool(QObject *owner)> ownerHasEditor;

    // Downloads both revisions and hands them, older first, to the comparison program.
    void compareRevisions(Rev *a, Rev *b, QWidget *parent);
    static QString revisionHtml(Rev *rev);
    // False when the window's own connection did not come up: it is going away.
    bool isConnected() const;

    QPointer<SSHConnection> connection;
    bool editable;
    QPointer<QObject> owner;
    QString fileName;
    Rev *markedRev = nullptr;
    Rev *currentRev = nullptr;
    Rev *latestRev = nullptr;
    Rev *previousRev = nullptr;
    QHash<QString, QString> headHashes;
    QAction *actBlame;
    QAction *actSelectForDiffs;
    QAction *actDiffToSelected;
    QAction *actDiffToPrevious;
    QAction *actDiffToLatest;
    QTabWidget *tabWidget;
    QTextBrowser *txtLogLeft;
    QTextBrowser *txtLogRight;
    QPushButton *btnShowDiffs;
    QPushButton *btnBlame;
    QPushButton *btnLoadToCml;
    QPushButton *btnPreferences;
    QPushButton *pushButton;

signals:
    void openRecentCfgPressed(QString ver, bool edit);

public slots:
    void setTabHeader(Rev *item, QString hash);
    void itemChanged(QTreeWidgetItem *item, int column);
    void itemSelectionChanged();
    void fixButtons();
    void showDiffsBtn();
    void handleAction();
    void execPreferences();
    void editPressed();
    void blamePressed();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
