#include "gui/sysmgmt/synchronization.h"

#include <QCoreApplication>
#include <QMap>

#include <algorithm>

const QStringList &synchronizationActionNames()
{
    static const QStringList names{
        QCoreApplication::translate("SynchronizeComponentsDialog", "No action"),
        QCoreApplication::translate("SynchronizeComponentsDialog", "Reload"),
        QCoreApplication::translate("SynchronizeComponentsDialog", "Restart"),
        QCoreApplication::translate("SynchronizeComponentsDialog", "Start"),
        QCoreApplication::translate("SynchronizeComponentsDialog", "Stop"),
        QCoreApplication::translate("SynchronizeComponentsDialog", "Kill")};
    return names;
}

namespace Synchronization {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("SynchronizeComponentsDialog", text);
}
} // namespace

QString stateText(int bits, QString *explanation)
{
    QString text;
    QString why;
    if (bits & 0x01) {
        text = QStringLiteral("CURRENT");
        why = tr("Component is synchronized with the configuration.");
        if (bits == 0x01)
            why += tr(" No action is needed.");
        if (bits & 0x20) {
            text = QStringLiteral("UPDATED");
            why = tr("The configuration of the component is different from the one currently loaded. Reload or "
                     "restart is recommended.");
        }
        if (bits & 0x08) {
            text = QStringLiteral("DELETED");
            why = tr("Component is running, however it is not configured (there may be a traffic which is not "
                     "allowed in the configuration). Stop the component to synchronize.");
        }
    } else if (bits & 0x02) {
        text = QStringLiteral("STOPPED");
        why = tr("The component is stopped but it is correctly configured. Start the component so that it might "
                 "take effect.");
    } else {
        text = QStringLiteral("UNKNOWN");
        why = tr("The componen's state is unknown. Restart might synchronize it with the configuration.");
    }
    if ((bits & 0x10) && text != QLatin1String("DELETED")) {
        text = text.left(3) + QStringLiteral("+EXIT");
        why += tr(" Parent exiting flag is set (there are some connections running with the old configuration "
                  "(restart component in order to stop this communication).");
    }
    if (explanation)
        *explanation = why;
    return text;
}

QPair<SynchronizationAction, int> defaultAction(const QString &state, int bits, int type,
                                                 SynchronizationAction current)
{
    if (type == SyncNothing)
        return {NoAction, bits};
    if (type == SyncAdvanced)
        return {current, stateAfter(current, state, bits)};
    SynchronizationAction action = NoAction;
    int icon = 1;
    if (state == QLatin1String("STOPPED")) {
        action = Start;
    } else if (state == QLatin1String("DELETED")) {
        action = Stop;
        icon = 0;
    } else if (state == QLatin1String("UPDATED") || state == QLatin1String("UNKNOWN")
               || state == QLatin1String("UPD+EXIT")) {
        action = type == SyncGraceful ? Reload : Restart;
        icon = type == SyncGraceful ? 0x11 : 1;
    }
    if (bits & 0x10) {
        if (type == SyncForcible)
            action = Restart;
        else
            icon |= 0x10;
    }
    return {action, icon};
}

int stateAfter(SynchronizationAction action, const QString &state, int bits)
{
    const bool deleted = state == QLatin1String("DELETED");
    switch (action) {
    case NoAction:
        return bits;
    case Stop:
        return deleted ? 0 : 2;
    case Reload:
        return deleted ? 0x19 : 0x11;
    case Restart:
    case Start:
    case Kill:
        return deleted ? 9 : 1;
    }
    return bits;
}

bool isRisky(const QString &kind, const QString &program, const QString &word)
{
    static const QStringList safeComponentTypes{
        QStringLiteral("squid"),  QStringLiteral("snmpd"), QStringLiteral("reporter"),
        QStringLiteral("kavhttpd"), QStringLiteral("postfix"), QStringLiteral("named"),
        QStringLiteral("dhcpd"),  QStringLiteral("svcatd"), QStringLiteral("ntpd")};
    if (word == QLatin1String("start"))
        return false;
    if (kind == QLatin1String("networking") || kind == QLatin1String("routing"))
        return true;
    return kind == QLatin1String("system") && !safeComponentTypes.contains(program);
}

QList<Command> ordered(const QList<Command> &commands)
{
    QMap<int, QList<Command>> byKey;
    for (const Command &command : commands)
        byKey[command.key].prepend(command);
    QList<Command> result;
    for (const QList<Command> &group : std::as_const(byKey))
        result << group;
    return result;
}

QStringList summaryLines(const QList<QStringList> &namesPerAction)
{
    QStringList lines;
    for (int action = Reload; action <= Kill && action < namesPerAction.size(); ++action) {
        QStringList names = namesPerAction.at(action);
        if (names.isEmpty())
            continue;
        std::sort(names.begin(), names.end());
        lines << QStringLiteral("<br><b>") + synchronizationActionNames().at(action) + QStringLiteral("</b>: ")
                     + names.mid(0, 15).join(QStringLiteral(", "));
        if (names.size() > 15)
            lines << tr("<span>... (and %1 more)</span>").arg(names.size() - 15);
    }
    return lines;
}

} // namespace Synchronization
