/*
 * Builds three group rows of an appliance's tree and the detail tabs behind them. Each constructor
 * gives the base fixed type words, data() supplies the label and leaves other roles to the base,
 * and createDetail() first lets the base build the tab widget and then appends the group's own
 * tabs. The network group adds command views and two tables, whose row formats come from static
 * descriptor functions that split a printed line into columns by a regular expression.
 */
#include "gui/admin/tiruvogroups.h"

#include "gui/admin/neighbourwindows.h"
#include "gui/admin/ruvowidget.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/periodic.h"
#include "gui/lists/rowformats.h"
#include "gui/transport/capabilityregistry.h"

#include <QTabWidget>

// The item carries no component name or parameter, only the type word, as it stands for a group
// and not for one component.
TIRUVOProxiesRoot::TIRUVOProxiesRoot(RUVOWidget *window, const QString &systemName)
    : TIRUVOBase(window, systemName, QString(), QStringLiteral("proxies-root"), QStringLiteral("proxies-root"),
                 QString())
{
}

QVariant TIRUVOProxiesRoot::data(int column, int role)
{
    if (role == Qt::DisplayRole && column == 0)
        return tr("Proxies");
    return TIRUVOBase::data(column, role);
}

QIcon TIRUVOProxiesRoot::icon() { return QIcon(QStringLiteral(":/res/proxy16.svg")); }

void TIRUVOProxiesRoot::createDetail()
{
    TIRUVOBase::createDetail();
    // The base may leave no tab widget; then there is nothing to add tabs to and the rest must not
    // run.
    if (!detail)
        return;
    detail->addTab(new ApplControllerWidget(this, window, nullptr), QStringLiteral("&Manage Proxies"));
    // The monitor tab depends on what the appliance reports it can do, so the number of tabs
    // differs between appliances.
    if (CapabilityRegistry::hasCapability(QStringLiteral("MONITOR_DIRLST")))
        detail->addTab(new DWMonitorSystem(this, nullptr, connection), QStringLiteral("Monit&or"));
    detail->setCurrentIndex(0);
}

TIRUVOSysCompsRoot::TIRUVOSysCompsRoot(RUVOWidget *window, const QString &systemName)
    : TIRUVOBase(window, systemName, QString(), QStringLiteral("system-components-root"),
                 QStringLiteral("system-components-root"), QString())
{
}

QVariant TIRUVOSysCompsRoot::data(int column, int role)
{
    if (role == Qt::DisplayRole && column == 0)
        return tr("System Components");
    return TIRUVOBase::data(column, role);
}

void TIRUVOSysCompsRoot::createDetail()
{
    TIRUVOBase::createDetail();
    if (!detail)
        return;
    detail->addTab(new ApplControllerWidget(this, window, nullptr), QStringLiteral("&Manage System components"));
    detail->setCurrentIndex(0);
}

TIRUVONetwork::TIRUVONetwork(RUVOWidget *window, const QString &systemName)
    : TIRUVOBase(window, systemName, QString(), QStringLiteral("network-root"), QStringLiteral("network-root"),
                 QString())
{
}

QVariant TIRUVONetwork::data(int column, int role)
{
    // The tool tip is answered for whichever column is asked, the label for column 0 alone.
    if ((role == Qt::DisplayRole && column == 0) || role == Qt::ToolTipRole)
        return QStringLiteral("Network");
    return TIRUVOBase::data(column, role);
}

QIcon TIRUVONetwork::icon() { return QIcon(QStringLiteral(":/res/network.svg")); }

RowDescriptor *TIRUVONetwork::netstatInDescriptor(QObject *parent)
{
    // The lists go by position: twelve names, captures, tool tips and entries of the last list, so
    // a new column must be added to each. The fourth capture may be empty, because a row can lack
    // an address: "lo0", "16384", "<Link#3>" and eight counters still match, provided at least two
    // blanks stand where the address would be.
    auto *rows = new RowDescriptorREList(
        parent, QStringLiteral("netstatIn"), QStringLiteral("netstatIn"),
        {"Name", "Mtu", "Network", "Address", "Ipkts", "Ierrs", "Idrop", "Ibytes", "Opkts", "Oerrs", "Obytes", "Coll"},
        QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S*)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+"
                       "(\\S+)\\s+(\\S+)\\s+(\\S+)$"),
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {"Interface name", "Maximum transmission unit", "Network", "Address", "Input packets", "Input errors",
         "Input drop", "Input Bytes", "Output packets", "Output errors", "Output Bytes", "Colisions"},
        {1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0});
    rows->setUnreadLineColumn(0);
    return rows;
}

RowDescriptor *TIRUVONetwork::sockstat4Descriptor(QObject *parent)
{
    // The descriptor number is optional. "root syslogd 512 6 udp4 *:514 *:*" gives 6 and udp4,
    // while the same line without the 6 leaves the fourth capture empty and still puts udp4 in the
    // fifth. The seven names, captures, tool tips and last entries match by position.
    auto *rows = new RowDescriptorREList(
        parent, QStringLiteral("sockstat4"), QStringLiteral("sockstat4"),
        {"User", "Command", "PID", "FD", "Proto", "LocalAddr", "ForeignAddr"},
        QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\d*)\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)$"), {1, 2, 3, 4, 5, 6, 7},
        {"The user who owns the socket", "The command which holds the socket",
         "The process ID of the command which holds the socket", "The file descriptor number of the socket",
         "The transport protocol associated with the socket for\nInternet sockets, or the type of socket (stream or "
         "datagram)\nfor UNIX sockets.",
         "The address the local end of the socket is bound to", "The address the foreign end of the socket is bound to"},
        {1, 1, 0, 0, 1, 2, 2});
    rows->setUnreadLineColumn(0);
    return rows;
}

void TIRUVONetwork::createDetail()
{
    TIRUVOBase::createDetail();
    if (!detail)
        return;
    // The letter after "&" in a title is its Alt shortcut. The five used here (M, f, s, i, o)
    // differ, and a new tab needs another letter to keep its shortcut unambiguous.
    detail->addTab(new ApplControllerWidget(this, window, nullptr), QStringLiteral("&Manage Network"));
    // The appliance's text is shown as it is printed: "flags=8843<UP,...>" must not read as markup.
    detail->addTab(new DWPeriodicCommand(this, QStringLiteral("ifconfig"), QStringLiteral("ifconfig"),
                                         connectionParameters, false, true, 10, detail, true, true),
                   QStringLiteral("i&fconfig"));
    detail->addTab(new DWPeriodicCommand(this, QStringLiteral("netstat -sn"), QStringLiteral("netstat -sn"),
                                         connectionParameters, false, true, 10, detail, true, true),
                   QStringLiteral("netstat -&sn"));
    // "tail -n +2" starts at the second line and so drops the printed heading, which the row
    // pattern would otherwise meet as if it were data.
    detail->addTab(new ListViewWidgetPeriodicCommand(this, netstatInDescriptor(this), connectionParameters,
                                                     QStringLiteral("netstat -inb | tail -n +2"), false, 10, detail,
                                                     2000),
                   QStringLiteral("netstat -&inb"));
    detail->addTab(new ListViewWidgetPeriodicCommand(this, sockstat4Descriptor(this), connectionParameters,
                                                     QStringLiteral("sockstat -4 | tail -n +2"), false, 10, detail,
                                                     2000),
                   QStringLiteral("s&ockstat -4"));
    detail->setCurrentIndex(0);
}
