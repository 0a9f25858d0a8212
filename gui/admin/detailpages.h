#pragma once
// The detail tabs of the component items: first which pages an item gets (labels, commands,
// files, periods), as plain lists of pages, then one builder that makes each page's window.
// Every word that comes from the appliance (a component, program or device name, a path made
// of one) enters a command as one quoted shell word; inside a grep pattern it is escaped for
// the pattern first.

#include "gui/lists/periodic.h"

#include <QList>
#include <QString>

class QObject;
class QTabWidget;
class QWidget;
class RowDescriptor;
class TIRUVOBase;

struct DetailPage
{
    enum Kind {
        ControlPanel,      // the item's ApplControllerWidget (made by the item itself)
        PeriodicTable,     // ListViewWidgetPeriodicCommand over the rows
        FileTable,         // the same of the file in `command`, read bounded, its first `skipLines` left out
        LiveTable,         // ListViewWidgetFromSSH over the rows
        Command,           // DWPeriodicCommand
        CatFile,           // DWCatFile of the path in `command`
        ProcessList,       // PSListWidget of `subject`
        OpenVpnClients,    // OpenVpnConnectedClientsListWidget of `subject`
        MailQueue,         // PostQueueWidget of `subject`
        OutOfBand,         // OOBTable of `subject`
        ProxyMonitor,      // DWMonitorSingleAppl of `subject`
        Graphs,            // RRDWidget of `families` for `subject`
        ClusterNodes,      // ClusterStatus
    };
    enum Rows { NoRows, HostmonRows, DoderozRows, DhcpdRows, OvpnLogRows, ApplLogRows, SnortRows, NetstatIfaceRows,
                SysctlRows, AdaptiveFirewallRows };

    Kind kind = Command;
    QString label;
    QString command;   // the remote command, or the path a CatFile shows
    QString subject;   // the component (or device) a table or window is about
    QString title;
    int period = -1;   // seconds; -1 runs once each time the page connects
    int maxLines = 0;
    int skipLines = 0;
    bool escaped = true;
    bool tearOff = false;
    Rows rows = NoRows;
    QString rowKey;    // which adaptive-firewall table
    QList<int> families;
    QString heading;   // a markup heading line the command echoes itself (shown as markup)
};

// The pages of every application item, the control panel first (Part of the item's own
// detail). The capabilities are read from the registry when called.
QList<DetailPage> applicationPages(const QString &name, const QString &program, const QString &type);
QList<DetailPage> interfacePages(const QString &device);
QList<DetailPage> packetFilterPages(const QString &name);
QList<DetailPage> routingPages();
QList<DetailPage> sysctlPages();
QList<DetailPage> proxyPages(const QString &name, const QString &program);
QList<DetailPage> idsPages();

// Makes the page's window for the item; its parent is the item's detail tab widget.
QWidget *createDetailPage(TIRUVOBase *item, const DetailPage &page, QTabWidget *detail);
// Adds the pages after those the detail has, skipping the control panel (the item makes it).
void addDetailPages(TIRUVOBase *item, const QList<DetailPage> &pages);

// Row formats of the tables these pages show.
RowDescriptor *createPageRows(const DetailPage &page, TIRUVOBase *item);
RowDescriptor *adaptiveFirewallRows(const QString &key, QObject *parent);
RowDescriptor *sysctlRows(QObject *parent);
RowDescriptor *netstatOneInterfaceRows(QObject *parent);
// The view name and row type shared by the adaptive-firewall tables: this, a dash, the key.
extern const char adaptiveFirewallPrefix[];

// A periodic command whose output is shown as text, apart from the one markup heading line
// that the command echoes itself (the routing pages' bold titles).
class DWHeadedCommand : public DWPeriodicCommand
{
    Q_OBJECT

public:
    DWHeadedCommand(TIRUVOBase *item, const QString &command, const QString &heading, const QString &title,
                    const SSHConnectionParameters &parameters, bool useTearOffAction, int frequency,
                    QWidget *owner);

    // The lines as the page shows them: escaped, the heading kept as markup.
    static QStringList shownLines(const QStringList &output, const QString &heading);

public slots:
    void taskDone(const QStringList &output, int code) override;
    void tearOff() override;

private:
    QString commandText;
    QString heading;
    QString titleText;
};
