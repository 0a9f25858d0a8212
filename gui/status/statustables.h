#pragma once

#include "gui/lists/listvariants.h"
#include "gui/transport/changeform.h"

class ChangingCommand;
class QMenu;
class QTextBrowser;
struct Touched;

// A periodic status table whose rows offer commands that change the appliance: the
// "Details" dock with their log, the menu seam the tests drive, and the tear-off that
// copies the list state.
class StatusTable : public ListViewWidgetPeriodicCommand
{
    Q_OBJECT

public:
    StatusTable(TIRUVOBase *item, RowDescriptor *rows, const SSHConnectionParameters &parameters,
                const QString &command, int frequency, QWidget *owner);
    // Of the rows of an appliance file, read bounded.
    StatusTable(TIRUVOBase *item, RowDescriptor *rows, const SSHConnectionParameters &parameters,
                const TableFile &file, int frequency, QWidget *owner);
    // A copy of the source's rows that keeps its command and refreshes by no period.
    StatusTable(ListViewWidgetPeriodicCommand *source, QWidget *owner);
    ~StatusTable() override;

    // The row menu for a table position, or null when none opens (the caller owns it).
    virtual QMenu *buildRowMenu(const QPoint &pos) = 0;
    // Runs the command the chosen action carries.
    virtual void perform(QAction *chosen) = 0;
    QTextBrowser *commandLog() const { return log; }

public slots:
    void listViewContextMenu(const QPoint &pos) override;

protected:
    // Shows the dock and runs the command, which works on TOUCHED, through the door (null
    // when it could not start).
    ChangingCommand *runRowCommand(const ChangeForm &form);
    // The member the table's commands are relayed to ("" for the master).
    QString member() const;
    // Copies filters, markers and hidden columns to the copy, gives it the toolbar and focus.
    void finishTearOff(ListViewWidget *copy);
    // Where the menu opens: the cursor, or the point mapped through the window.
    virtual QPoint menuPosition(const QPoint &pos) const;

    QTextBrowser *log;
};

// The out-of-band authenticated users of an HTTP proxy, with "Clean the table".
class OOBTable : public StatusTable
{
    Q_OBJECT

public:
    OOBTable(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &proxyName, int frequency,
             bool cleanAllowed, QWidget *owner);

    // "Clean the table" of the proxy's users.
    static ChangeForm cleanForm(TIRUVOBase *item, const QString &proxyName);

    QMenu *buildRowMenu(const QPoint &pos) override;
    void perform(QAction *chosen) override;

public slots:
    void tearOff() override;

private:
    QString proxyName;
    bool cleanAllowed;
};

// The clients connected to one OpenVPN server instance.
class OpenVpnConnectedClientsListWidget : public ListViewWidgetPeriodicCommand
{
    Q_OBJECT

public:
    OpenVpnConnectedClientsListWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters,
                                      const QString &instance, int frequency, QWidget *owner);

private:
    QString instance;
};

// The packet filter's states, each removable through "uvo rmstate".
class LSStateWidget : public StatusTable
{
    Q_OBJECT

public:
    LSStateWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters, int frequency, bool commandsEnabled,
                  QWidget *owner);

    // The removal of one state.
    static ChangeForm removalForm(TIRUVOBase *item, const QString &protocol, const QString &local,
                                  const QString &remote);

    QMenu *buildRowMenu(const QPoint &pos) override;
    void perform(QAction *chosen) override;

public slots:
    void tearOff() override;

protected:
    QPoint menuPosition(const QPoint &pos) const override;

private:
    bool commandsEnabled;
};

// The virtual clusters of the cluster monitor, with take and drop of the master role.
class ClusterStatus : public StatusTable
{
    Q_OBJECT

public:
    // The cluster daemon's status file, and its rows: "INDEX ENTRY" for each entry of its
    // second line (comma-separated, the empty ones counted but left out).
    static const QString statusFile;
    static QStringList statusRows(const QStringList &fileLines);

    ClusterStatus(TIRUVOBase *item, const SSHConnectionParameters &parameters, bool commandsEnabled,
                  QWidget *owner);

    // VERB ("take" or "drop") of the master role of virtual cluster ID, of all with none: one
    // thing with the panel's take and drop.
    static ChangeForm roleForm(TIRUVOBase *item, const QString &verb, const QString &id);

    QMenu *buildRowMenu(const QPoint &pos) override;
    void perform(QAction *chosen) override;

public slots:
    void tearOff() override;

private:
    bool commandsEnabled;
};
