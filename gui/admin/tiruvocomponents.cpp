/*
 * Specialises the application item for components that need their own look, state or tabs. Each
 * createDetail() here first runs the application's, which makes the tab widget and the control
 * panel, and then adds its own pages. The anti-virus item is coloured by the age of its bases, and
 * routing and sysctl force the running bit. A network interface works out its state, overlay and
 * tool tip from tables of the appliance item, which are looked up by device, so parameter has to
 * hold the current device name.
 */
#include "gui/admin/tiruvocomponents.h"
#include "gui/kit/plaintext.h"

#include "gui/admin/detailpages.h"
#include "gui/admin/kavbases.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/smallwidgets.h"
#include "gui/transport/capabilityregistry.h"

#include <QBrush>
#include <QLocale>
#include <QStackedWidget>
#include <QTabWidget>

// ---- proxies and the IDS agent ----------------------------------------------------------

QIcon TIRUVOProxy::icon() { return QIcon(QStringLiteral(":/res/proxy16.svg")); }

void TIRUVOProxy::createDetail()
{
    TIRUVOApplication::createDetail();
    addDetailPages(this, proxyPages(name, program));
}

QIcon TIRUVOIps::icon() { return QIcon(QStringLiteral(":/res/ips16.svg")); }

void TIRUVOIps::createDetail()
{
    TIRUVOApplication::createDetail();
    addDetailPages(this, idsPages());
}

// ---- the anti-virus daemon --------------------------------------------------------------

qint64 basesAge(const QDateTime &time, const QDateTime &now)
{
    // 0 also stands for no time at all, so callers must test validity themselves. A time in the
    // future gives a negative age.
    if (!time.isValid())
        return 0;
    return time.secsTo(now.isValid() ? now : QDateTime::currentDateTime());
}

bool basesFresh(const QDateTime &time, const QDateTime &now)
{
    // Fresh up to and including 18000 seconds, which is five hours. The validity test is needed
    // because basesAge() gives 0 for an invalid time, which would otherwise pass as fresh.
    return time.isValid() && basesAge(time, now) < 18001;
}

QString basesTimeText(const QDateTime &time, bool checkFreshness, const QDateTime &now)
{
    QString text = QStringLiteral("<b>N/A</b>");
    if (time.isValid()) {
        const qint64 age = basesAge(time, now);
        QString ageText;
        // Whole units, rounded down: 90000 seconds is 1 day(s), 86400 is still 24 hour, 10801 is 3
        // hour and 10800 is 180 min.
        if (age > 86400)
            ageText = QStringLiteral("%1 day(s)").arg(age / 86400);
        else if (age > 10800)
            ageText = QStringLiteral("%1 hour").arg(age / 3600);
        else
            ageText = QStringLiteral("%1 min").arg(age / 60);
        // Both values go in with one arg() call, so a percent sign in the date text is not taken
        // for a place marker.
        text = QStringLiteral("<b>%1 ago (%2)</b>").arg(ageText, QLocale::system().toString(time, QLocale::ShortFormat));
        text.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    }
    // Wrapped only after the spaces were replaced, since the one inside the font tag has to stay.
    // A missing time is not fresh either, so N/A turns red too.
    if (checkFreshness && !basesFresh(time, now))
        text = QStringLiteral("<font color='red'>%1</font>").arg(text);
    return text;
}

TIRUVOKavHttpd::TIRUVOKavHttpd(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system, const QString &name,
                               const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter), systemItem(system)
{
}

TIRUVOKavHttpd::~TIRUVOKavHttpd() = default;

QIcon TIRUVOKavHttpd::icon() { return QIcon(QStringLiteral(":/res/kavlogo.svg")); }

QVariant TIRUVOKavHttpd::data(int column, int role)
{
    // Without a system item the time is invalid and counts as stale: red N/A in the tool tip and a
    // yellow row.
    const QDateTime updated = systemItem ? systemItem->lastBasesUpdate : QDateTime();
    if (role == Qt::ToolTipRole)
        return TIRUVOApplication::data(column, role).toString()
               + QStringLiteral("<br>Last&nbsp;bases&nbsp;update:&nbsp;%1").arg(basesTimeText(updated, true));
    // Decided before the inherited colours, so stale bases cover the running or stopped background
    // and show even where state colours are switched off.
    if (role == Qt::BackgroundRole && !basesFresh(updated))
        return QBrush(Qt::yellow);
    return TIRUVOApplication::data(column, role);
}

void TIRUVOKavHttpd::createDetail()
{
    TIRUVOApplication::createDetail();
    if (!detail)
        return;
    bases = new KavBases(detailStack, window, systemItem);
    detail->addTab(bases, QStringLiteral("Bases"));
    // Connected after the tab is in: building the tabs reads nothing.
    connect(detail, &QTabWidget::currentChanged, this, &TIRUVOKavHttpd::tabChanged);
}

void TIRUVOKavHttpd::tabChanged(int index)
{
    // The bases are asked for anew each time their tab comes to the front; a change to another tab
    // does nothing here.
    if (bases && detail && detail->widget(index) == bases)
        bases->doRefreshInfo();
}

// ---- routing and sysctl -------------------------------------------------------------------

// Both have no daemon: they always count as running, the other marks pass.
static int alwaysRunning(int state)
{
    // Both bits are cleared before one is set, so not running cannot survive: 0x22 becomes 0x21
    // and keeps its not up-to-date mark.
    return (state & ~(TIRUVOBase::StateRunning | TIRUVOBase::StateNotRunning)) | TIRUVOBase::StateRunning;
}

TIRUVOSysctl::TIRUVOSysctl(RUVOWidget *window, const QString &systemName, TIRUVOSystem *, const QString &name,
                           const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter)
{
}

int TIRUVOSysctl::state() { return alwaysRunning(TIRUVOApplication::state()); }

QVariant TIRUVOSysctl::data(int column, int role)
{
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Sysctl");
    return TIRUVOApplication::data(column, role);
}

QIcon TIRUVOSysctl::icon() { return QIcon(QStringLiteral(":/res/sysctl.svg")); }

void TIRUVOSysctl::createDetail()
{
    TIRUVOApplication::createDetail();
    addDetailPages(this, sysctlPages());
}

TIRUVORouting::TIRUVORouting(RUVOWidget *window, const QString &systemName, TIRUVOSystem *, const QString &name,
                             const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter)
{
}

int TIRUVORouting::state() { return alwaysRunning(TIRUVOApplication::state()); }

QVariant TIRUVORouting::data(int column, int role)
{
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Routing");
    return TIRUVOApplication::data(column, role);
}

QIcon TIRUVORouting::icon() { return QIcon(QStringLiteral(":/res/router.svg")); }

void TIRUVORouting::createDetail()
{
    TIRUVOApplication::createDetail();
    addDetailPages(this, routingPages());
}

// ---- the packet filter ------------------------------------------------------------------

TIRUVOPf::TIRUVOPf(RUVOWidget *window, const QString &systemName, TIRUVOSystem *, const QString &name,
                   const QString &program, const QString &type, const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter)
{
}

QVariant TIRUVOPf::data(int column, int role)
{
    if (role == Qt::ToolTipRole)
        return QStringLiteral("Packet Filter");
    return TIRUVOApplication::data(column, role);
}

QIcon TIRUVOPf::icon() { return QIcon(QStringLiteral(":/res/pf2-16.svg")); }

void TIRUVOPf::createDetail()
{
    TIRUVOApplication::createDetail();
    addDetailPages(this, packetFilterPages(name));
}

// ---- network interfaces -------------------------------------------------------------------

TIRUVONetworkInterface::TIRUVONetworkInterface(RUVOWidget *window, const QString &systemName, TIRUVOSystem *system,
                                               const QString &name, const QString &program, const QString &type,
                                               const QString &parameter)
    : TIRUVOApplication(window, systemName, name, program, type, parameter), systemItem(system)
{
    // Fixed with the first device: a later change does not make an interface a bridge.
    if (!parameter.trimmed().isEmpty()) {
        isCarp = parameter.startsWith(QLatin1String("carp"));
        isBridge = parameter.startsWith(QLatin1String("bridge"));
    }
}

// The old device is saved before parameter is overwritten, and only on a real change. Going from A
// to B and then to B again leaves previousDevice at A.
void TIRUVONetworkInterface::setDevice(const QString &newDevice)
{
    if (newDevice != parameter)
        previousDevice = parameter;
    parameter = newDevice;
    ++deviceChanges;
}

// A device without an entry gives an empty list, which the tests below read as no carp state, no
// bridge members and a carrier present.
QStringList TIRUVONetworkInterface::deviceLines()
{
    return systemItem ? systemItem->interfaceLines.value(parameter) : QStringList();
}

static bool anyLineContains(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines)
        if (line.contains(text))
            return true;
    return false;
}

// Returns the place in the list: 0 master, 1 backup, 2 init, and 3 when none is found. The outer
// loop runs over the states, so among several carp lines one MASTER decides the result wherever it
// stands.
int TIRUVONetworkInterface::carpState()
{
    const QStringList lines = deviceLines();
    static const char *const states[] = {"carp: MASTER ", "carp: BACKUP ", "carp: INIT "};
    for (int i = 0; i < 3; ++i)
        if (anyLineContains(lines, QLatin1String(states[i])))
            return i;
    return 3;
}

bool TIRUVONetworkInterface::isBridgeWithoutMembers()
{
    return !anyLineContains(deviceLines(), QStringLiteral("member: "));
}

bool TIRUVONetworkInterface::hasCarrier()
{
    // An interface without a device counts as connected, as does one whose lines give no status.
    if (parameter.trimmed().isEmpty())
        return true;
    return !anyLineContains(deviceLines(), QStringLiteral("status: no carrier"));
}

int TIRUVONetworkInterface::state()
{
    const int bits = TIRUVOApplication::state();
    // With this capability value the application's bits are used as they are, marks included.
    if (CapabilityRegistry::hasCapabilityValue(QStringLiteral("SHOWAPP_COLUMN"), QStringLiteral("STAT")))
        return bits;
    const bool up = systemItem && systemItem->interfaceFlags.value(parameter).contains(QStringLiteral("UP"));
    // Keeps only the two running bits and adds one from the UP flag. Listed as running but not UP
    // gives 0x01 | 0x02 = 0x03, the mixed state. A missing system item counts as not up.
    return (bits & (StateRunning | StateNotRunning)) | (up ? StateRunning : StateNotRunning);
}

QString TIRUVONetworkInterface::overlayFile()
{
    // Carp is decided first and bridge next, so the cable overlay appears only on other
    // interfaces. A carp interface in no known state gets no overlay.
    if (isCarp) {
        switch (carpState()) {
        case 0:
            return QStringLiteral(":/res/overlay_green.svg");
        case 1:
            return QStringLiteral(":/res/overlay_yellow.svg");
        case 2:
            return QStringLiteral(":/res/overlay_red.svg");
        default:
            return QString();
        }
    }
    if (isBridge)
        return isBridgeWithoutMembers() ? QStringLiteral(":/res/overlay_yellow.svg")
                                        : QStringLiteral(":/res/overlay_green.svg");
    return hasCarrier() ? QString() : QStringLiteral(":/res/crossoverlay.svg");
}

QIcon TIRUVONetworkInterface::icon()
{
    const QIcon base(QStringLiteral(":/res/netcard.svg"));
    const QString overlay = overlayFile();
    return overlay.isEmpty() ? base : OverlayIcon(base, QIcon(overlay), 16);
}

// Everything here is the appliance's text: escaped before it joins the markup.
QString TIRUVONetworkInterface::toolTip()
{
    const auto html = [](const QString &text) { return richEscaped(text); };
    QString tip = QStringLiteral("Interface: <b>%1</b>").arg(html(name));
    if (!parameter.trimmed().isEmpty()) {
        tip += QStringLiteral("<br>Device: <b>%1</b>").arg(html(parameter));
        // After A to B and back to A the previous device is B, so the note still appears. It is
        // left out when the first device replaced a blank one.
        if (!previousDevice.trimmed().isEmpty() && previousDevice != parameter)
            tip += QStringLiteral("<br> <span style='color:#ff0000'>(changed from <b>%1</b>)</span>")
                       .arg(html(previousDevice));
    }
    if (!hasCarrier())
        tip += QStringLiteral("<br>Network cable:<span style='color:#ff0000'> <b>unplugged</b></span>");
    QString addresses, hardware, last;
    for (const QString &line : deviceLines()) {
        const QString trimmed = line.trimmed();
        // The second word of the line, or empty text if there is none: "ether X" gives X.
        const QString second = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1);
        // The space after the word keeps inet6 lines out of this test.
        if (trimmed.startsWith(QLatin1String("inet ")))
            addresses += QStringLiteral("<br>IP: <b>%1</b>").arg(html(second));
        if (trimmed.startsWith(QLatin1String("inet6 ")))
            addresses += QStringLiteral("<br>IPv6: <b>%1</b>").arg(html(second));
        if (trimmed.startsWith(QLatin1String("ether ")))
            hardware += QStringLiteral("<br>Ether: <b>%1</b>").arg(html(second));
        // Takes everything after the first word, so "carp: MASTER vhid 1" gives "MASTER vhid 1".
        // The spaces are replaced after escaping, so that the entities put in are not escaped
        // themselves.
        if (trimmed.startsWith(QLatin1String("carp: ")))
            last = QStringLiteral("<br/>Carp:&nbsp;<b>%1</b>")
                       .arg(html(trimmed.section(QLatin1Char(' '), 1)).replace(QLatin1Char(' '), QStringLiteral("&nbsp;")));
        if (isBridge && trimmed.startsWith(QLatin1String("member: "))) {
            const QStringList fields = trimmed.split(QLatin1Char(' '));
            last = QStringLiteral("<br/>Bridge:&nbsp;<b>%1&nbsp;%2</b>").arg(html(fields.value(0)), html(fields.value(1)));
        }
    }
    // Gathered separately so that addresses come before hardware, and carp or bridge text last,
    // whatever the order of the lines.
    return tip + addresses + hardware + last;
}

QVariant TIRUVONetworkInterface::data(int column, int role)
{
    if (role == CarrierRole)
        return hasCarrier();
    if (role == Qt::ToolTipRole)
        return toolTip();
    return TIRUVOApplication::data(column, role);
}

void TIRUVONetworkInterface::createDetail()
{
    TIRUVOApplication::createDetail();
    // Uses the device in force when the pane is built; showDetail() does not build an existing
    // pane again after setDevice().
    addDetailPages(this, interfacePages(parameter));
}
