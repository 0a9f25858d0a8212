#pragma once

#include "gui/kit/geom.h"

#include <QPointer>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>

class Blame;
class FindBox;
class QAction;
class QLabel;
class QTreeWidget;
class RCSCMLWidget;
class Rev;
class ScrollBar;
class SSHConnection;
class SSHTaskEnBlock;

// One line of blame's output: the revision that last changed it, its author and text.
class BlameRow : public QTreeWidgetItem
{
public:
    BlameRow(Blame *blame, const QString &line, int index);
    QVariant data(int column, int role) const override;

    Blame *blame;
    QString revision;
    QString author;
    QString text;
    int index;
};

// The lines of one revision of the history window's file, each with the revision that
// last changed it.
class Blame : public QWidget, public Geom
{
    Q_OBJECT

public:
    Blame(RCSCMLWidget *owner, QPointer<SSHConnection> connection, Rev *rev);
    // A window closed before its annotation came is no failed download: nothing is said.
    ~Blame() override;

    // Appends one row per line of blame's output.
    void fill(const QStringList &lines);
    QString revisionDetails(const BlameRow *row, const QString &fallback) const;

    QPointer<SSHConnection> connection;
    QPointer<RCSCMLWidget> owner;
    Rev *blamedRev;
    BlameRow *selectedRow = nullptr;
    Rev *selectedRev = nullptr;
    Rev *latestRev = nullptr;
    Rev *previousRev = nullptr;
    QAction *actBlameThat;
    QAction *actBlamePrevious;
    QAction *actDiffMostRecent;
    QAction *actDiffPrevious;
    QAction *actDiffBlamed;
    QAction *actCopy;
    ScrollBar *scrollBar;
    QPointer<FindBox> findBox;
    QTimer searchTimer;
    QTreeWidget *rows;
    // Says that the annotation is awaited, until it comes.
    QLabel *waiting;
    QPointer<SSHTaskEnBlock> blameTask;

public slots:
    void gotBlameOutput(QStringList output, int result);
    void itemSelectionChanged();
    void actionTriggered();
    void refreshVisible();
    void find(bool skipCurrent, bool shiftPressed);
    void find(bool skipCurrent) { find(skipCurrent, false); }
    void hlSearchResults();
    void hideFindBox();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateActions();
};
