/*
 * Answers for one component of an appliance out of tables that the appliance item holds, all
 * looked up by the component's name. system() finds that item, state() folds the tables into bits,
 * and stateText() words those bits for the tool tip. The detail pane opens on a control panel,
 * which signals likely state changes to this item and gets the configuration mark back whenever
 * state() is computed.
 */
#include "gui/admin/tiruvoapplication.h"
#include "gui/kit/plaintext.h"

#include "gui/admin/detailpages.h"
#include "gui/admin/neighbourwindows.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvosystem.h"

#include <QTabWidget>

TIRUVOApplication::TIRUVOApplication(RUVOWidget *window, const QString &systemName, const QString &name,
                                     const QString &program, const QString &type, const QString &parameter)
    : TIRUVOBase(window, systemName, name, program, type, parameter)
{
}

// Walks up the parents to the nearest TIRUVOSystem and remembers it. The cache is a QPointer, so
// it turns null when that item is destroyed and the next call walks again. With no such ancestor
// the result is null, which callers must test.
TIRUVOSystem *TIRUVOApplication::system()
{
    if (cachedSystem)
        return cachedSystem;
    for (TreeItemBase *up = parentItem(); up; up = up->parentItem()) {
        cachedSystem = qobject_cast<TIRUVOSystem *>(up);
        if (cachedSystem)
            return cachedSystem;
    }
    return cachedSystem;
}

int TIRUVOApplication::state()
{
    TIRUVOSystem *owner = system();
    if (!owner)
        return 0;
    const bool running = owner->running.contains(name);
    const bool configured = owner->configured.contains(name);
    // Running and configured gives 0x01, running only 0x01 | 0x08 = 0x09, configured only 0x02,
    // neither 0. The tables read below add to these bits or correct them.
    int bits = running ? (configured ? StateRunning : StateRunning | StateNotInConfiguration)
                       : (configured ? StateNotRunning : 0);
    if (isBusy() || isStateUnknown())
        bits |= StateUnknown;
    // Reading the state also updates the panel, so its mark follows every repaint or tool tip that
    // asks.
    if (controlPanel)
        controlPanel->setNotInConfiguration(bits & StateNotInConfiguration);
    if (owner->notReady.contains(name))
        bits |= StateExiting;
    const auto status = owner->stat.constFind(name);
    if (status != owner->stat.constEnd()) {
        if (*status == QLatin1String("UNKNOWN") || *status == QLatin1String("UPDATED")) {
            bits |= StateNotUpToDate;
        } else if (*status == QLatin1String("STOPPED") && (bits & StateRunning)) {
            // The status table outranks the running list: an entry marked STOPPED goes from 0x01
            // to 0x02.
            bits &= ~StateRunning;
            bits |= StateNotRunning;
        }
    }
    return bits;
}

QString TIRUVOApplication::stateText(int bits)
{
    QString text;
    if (bits & StateRunning)
        text = QStringLiteral("parent&nbsp;running");
    if (bits & StateNotRunning)
        text = QStringLiteral("parent&nbsp;not&nbsp;running");
    // Assigned, not appended: unknown replaces the running words, while the marks below are added
    // to whatever stands. 0x09 gives "parent running, not in configuration".
    if (bits & StateUnknown)
        text = QStringLiteral("unknown");
    if (bits & StateNotInConfiguration)
        text += QStringLiteral(",&nbsp;not&nbsp;in&nbsp;configuration");
    if (bits & StateExiting)
        text += QStringLiteral(",&nbsp;parent&nbsp;exiting");
    // The spaces are replaced after translation, so the text does not wrap in any language.
    if (bits & StateNotUpToDate)
        text += tr(", not with up-to-date configuration").replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    return text;
}

QVariant TIRUVOApplication::data(int column, int role)
{
    if (role == Qt::DisplayRole && column == 0)
        return name == QLatin1String("-") ? type : name;
    if (role == Qt::DisplayRole && column == 1)
        return program;
    if (role == Qt::ToolTipRole) {
        const QString text = stateText(state());
        // The names come from the appliance: shown, never read as markup.
        return QStringLiteral("Application&nbsp;Type:&nbsp;<b>") + richEscaped(type) + QStringLiteral("</b>\n")
               + QStringLiteral("Application&nbsp;Name:&nbsp;<b>") + richEscaped(name) + QStringLiteral("</b>\n")
               + (text.isEmpty() ? QString() : QStringLiteral("State:&nbsp;<b>") + text + QStringLiteral("</b>"));
    }
    return TIRUVOBase::data(column, role);
}

QIcon TIRUVOApplication::icon()
{
    static const QHash<QString, QString> pictures{
        {QStringLiteral("ntpd"), QStringLiteral(":/res/clock.svg")},
        {QStringLiteral("postfix"), QStringLiteral(":/res/mail.svg")},
        {QStringLiteral("sshd"), QStringLiteral(":/res/sshd.svg")},
        {QStringLiteral("openvpn"), QStringLiteral(":/res/openvpn16.svg")},
        {QStringLiteral("ipsec"), QStringLiteral(":/res/ipsec16.svg")},
        {QStringLiteral("racoon"), QStringLiteral(":/res/ipsec16.svg")},
        {QStringLiteral("kavhttpd"), QStringLiteral(":/res/kavlogo.svg")},
    };
    return QIcon(pictures.value(program, QStringLiteral(":/res/comp.svg")));
}

int TIRUVOApplication::priority()
{
    TIRUVOSystem *owner = system();
    if (owner) {
        // A table entry wins whatever its value; only a missing one falls back to
        // defaultPriority().
        const auto found = owner->priority.constFind(name);
        if (found != owner->priority.constEnd())
            return *found;
    }
    return defaultPriority();
}

void TIRUVOApplication::createDetail()
{
    TIRUVOBase::createDetail();
    if (!detail)
        return;
    // The capabilities and the root flag are those in force now: the detail is built once.
    const QList<DetailPage> pages = applicationPages(name, program, type);
    auto *panel = new ApplControllerWidget(this, window, nullptr);
    controlPanel = panel;
    // Queued, so the panel finishes what it is doing before the tree reacts.
    connect(panel, &ApplControllerWidget::stateLikelyChanged, this, &TIRUVOApplication::stateLikelyChanged,
            Qt::QueuedConnection);
    // The page list must not be empty, since its first entry names the panel's tab.
    detail->addTab(panel, pages.first().label);
    addDetailPages(this, pages);
    detail->setCurrentIndex(0);
}

// While an operation runs only the layout is refreshed; otherwise the news climbs to the parent
// items.
void TIRUVOApplication::stateLikelyChanged()
{
    if (isBusy())
        emitLayoutChanged();
    else
        TIRUVOBase::stateLikelyChanged();
}
