/*
 * Routes actions and spin boxes to whatever object currently serves them, found by walking up from
 * the focus widget. Named actions talk to their target through Qt properties and slots whose names
 * are built from the action's name, while numbered ones use the AutoTargetActionTarget interface.
 * A change of focus or a broadcast makes each control look up its target again and copy its state.
 * Triggering a control changes the target and then broadcasts, so the other controls catch up.
 */
#include "gui/kit/autotarget.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QVariant>

// These defaults make a target neutral: -1 leaves the action disabled, and a null icon or title
// leaves the action's own in place.
int AutoTargetActionTarget::isActionEnabled(int) { return -1; }
QIcon AutoTargetActionTarget::getActionIcon(int) { return QIcon(); }
void AutoTargetActionTarget::performAction(int) {}
QString AutoTargetActionTarget::getActionTitle(int) { return QString(); }

// Created before main and never deleted: every action of the process listens to it.
static Broadcast *const broadcastObject = new Broadcast;

Broadcast *Broadcast::instance() { return broadcastObject; }
void Broadcast::refreshToolButtons() { emit broadcastObject->doRefreshToolButtons(); }
void Broadcast::errorListRefreshed() { emit broadcastObject->errorListRefreshedSignal(); }

// Climbs to the root of the parent chain, which findTarget compares to tell whether two objects
// belong to the same window.
static QObject *topmost(QObject *object)
{
    while (object && object->parent())
        object = object->parent();
    return object;
}

// Sees only properties declared in the class's meta-object; dynamic ones set on a single object
// are not found.
static bool hasProperty(const QObject *object, const QString &property)
{
    return object->metaObject()->indexOfProperty(property.toUtf8().constData()) >= 0;
}

// Starts at the focus widget, not at the anchor; the anchor only decides which window the result
// must belong to. For the name "copy" the walk stops at the first object that has a
// "copyIsEnabled" property. With a number instead of -1, an object implementing
// AutoTargetActionTarget stops it as well. Null means that nothing up the chain serves the action,
// or that the object found sits in another window.
QObject *findTarget(QObject *anchor, const QString &name, int actionID)
{
    QObject *anchorRoot = topmost(anchor);
    const QString enabledProperty = name + "IsEnabled";
    QObject *candidate = QApplication::focusWidget();
    QSet<QObject *> visited;
    QObject *found = nullptr;
    for (;;) {
        if (!candidate)
            return nullptr;
        // The visited set ends loops that proxies may build.
        if (visited.contains(candidate))
            return candidate;
        visited.insert(candidate);
        // The proxy is asked before its own properties are looked at, so the pane it names takes
        // precedence over the proxy itself. The walk then goes on from that pane and its parents.
        if (auto *proxy = dynamic_cast<AutoTargetActionProxy *>(candidate))
            if (QObject *redirected = proxy->targetForAction(name))
                candidate = redirected;
        if (hasProperty(candidate, enabledProperty)
            || (actionID != -1 && dynamic_cast<AutoTargetActionTarget *>(candidate))) {
            found = candidate;
            break;
        }
        candidate = candidate->parent();
    }
    // An action of one window never serves a widget of another.
    return topmost(found) == anchorRoot ? found : nullptr;
}

// An open menu may hold the focus itself, which would otherwise look like the loss of the target.
static bool focusInMenu()
{
    QWidget *focus = QApplication::focusWidget();
    return qobject_cast<QMenu *>(focus) || qobject_cast<QMenuBar *>(focus);
}

AutoTargetAction::AutoTargetAction(const QString &name, QObject *parent)
    : QAction(parent), name(name), actionID(-1)
{
    connectSignals();
    // A virtual call in a constructor does not reach a subclass's override, so
    // AutoTargetActionCheckable refreshes its check state in its own constructors.
    AutoTargetAction::focusChanged();
}

AutoTargetAction::AutoTargetAction(int actionID, QObject *parent) : QAction(parent), actionID(actionID)
{
    connectSignals();
    AutoTargetAction::focusChanged();
}

void AutoTargetAction::connectSignals()
{
    // These slots are virtual, so an override in a subclass runs although the connection is made
    // here.
    connect(this, SIGNAL(triggered(bool)), this, SLOT(actionTriggered(bool)));
    connect(qApp, SIGNAL(focusChanged(QWidget *, QWidget *)), this, SLOT(focusChanged()));
    // Queued, so that the state is read again from the event loop, after the code that asked for
    // the refresh has finished its changes.
    connect(Broadcast::instance(), SIGNAL(doRefreshToolButtons()), this, SLOT(focusChanged()),
            Qt::QueuedConnection);
}

QObject *AutoTargetAction::currentTarget() { return findTarget(this, name, actionID); }

void AutoTargetAction::focusChanged()
{
    // Without a focus widget, as when another program is in front, the action keeps its last
    // state.
    if (!QApplication::focusWidget())
        return;
    QObject *target = currentTarget();
    if (!target && focusInMenu())
        return; // keep the state while the user is in a menu
    if (!target) {
        setEnabled(false);
        return;
    }
    if (actionID != -1) {
        if (auto *numbered = dynamic_cast<AutoTargetActionTarget *>(target)) {
            // Icon and title are taken from the first numbered target that offers them and then
            // kept, while the enabled state below is asked for each time.
            if (!iconTaken) {
                const QIcon icon = numbered->getActionIcon(actionID);
                if (!icon.isNull()) {
                    setIcon(icon);
                    iconTaken = true;
                }
            }
            if (!titleTaken) {
                const QString title = numbered->getActionTitle(actionID);
                if (!title.isNull()) {
                    setText(title);
                    titleTaken = true;
                }
            }
            setEnabled(numbered->isActionEnabled(actionID) == 1);
            return;
        }
    }
    // A named action reads its icon on every refresh, so it can change with the target. A target
    // without the property leaves the present icon alone.
    const QString iconProperty = name + "GetIcon";
    if (hasProperty(target, iconProperty)) {
        const QVariant value = target->property(iconProperty.toUtf8().constData());
        setIcon(value.canConvert<QIcon>() ? value.value<QIcon>() : QIcon());
    }
    const QString enabledProperty = name + "IsEnabled";
    // The property is checked again because findTarget can also return an object it met twice,
    // which need not have it.
    setEnabled(hasProperty(target, enabledProperty)
               && target->property(enabledProperty.toUtf8().constData()).toBool());
    // A greyed action says why where its target can tell: in its tool tip and status tip.
    const QString refusalProperty = name + "Refusal";
    const QString why = !isEnabled() && hasProperty(target, refusalProperty)
                            ? target->property(refusalProperty.toUtf8().constData()).toString()
                            : QString();
    // The status tip doubles as the record of the last reason, so an unchanged one causes no
    // further updates. For the text "&Copy" and the reason "Nothing selected" the tool tip reads
    // "Copy", then the reason on a second line. An empty tool tip lets QAction fall back to its
    // text.
    if (why != statusTip()) {
        setStatusTip(why);
        setToolTip(why.isEmpty() ? QString() : QString(text()).remove(QLatin1Char('&')) + QLatin1Char('\n') + why);
    }
}

// Looks the target up anew, since the focus may have moved after the last refresh. A named action
// calls the target's method of the same name, preferring the form that takes a QVariant and
// passing it the action's data. The method must be known to the meta-object, as a slot or an
// invokable one.
void AutoTargetAction::actionTriggered(bool)
{
    if (QObject *target = currentTarget()) {
        if (actionID == -1) {
            const QByteArray slot = name.toUtf8();
            const QMetaObject *meta = target->metaObject();
            if (meta->indexOfMethod(QMetaObject::normalizedSignature(slot + "(QVariant)")) >= 0)
                QMetaObject::invokeMethod(target, slot.constData(), Qt::AutoConnection, Q_ARG(QVariant, data()));
            else if (meta->indexOfMethod(slot + "()") >= 0)
                QMetaObject::invokeMethod(target, slot.constData(), Qt::AutoConnection);
        } else if (auto *numbered = dynamic_cast<AutoTargetActionTarget *>(target)) {
            numbered->performAction(actionID);
        }
    }
    Broadcast::refreshToolButtons();
}

AutoTargetActionCheckable::AutoTargetActionCheckable(const QString &name, QObject *parent)
    : AutoTargetAction(name, parent)
{
    setCheckable(true);
    refreshCheckState();
}

// Makes one choice out of several: the action is checked while the target's property equals the
// given value. With value 3 it is checked when the property reads 3, and triggering it writes 3.
AutoTargetActionCheckable::AutoTargetActionCheckable(const QString &name, int value, QObject *parent)
    : AutoTargetAction(name, parent), checkValue(value), checkMode(1)
{
    setCheckable(true);
    refreshCheckState();
}

void AutoTargetActionCheckable::focusChanged()
{
    AutoTargetAction::focusChanged();
    refreshCheckState();
}

void AutoTargetActionCheckable::refreshCheckState()
{
    if (!QApplication::focusWidget())
        return;
    QObject *target = currentTarget();
    bool checked = false;
    if (target && hasProperty(target, name)) {
        const QVariant value = target->property(name.toUtf8().constData());
        checked = checkMode == 0 ? value.toBool() : value.toInt() == checkValue;
    }
    // setChecked does not emit triggered, so showing the state never writes it back to the target.
    setChecked(checked);
}

// Replaces the base behaviour: it writes the property called name instead of invoking a slot.
void AutoTargetActionCheckable::actionTriggered(bool checked)
{
    QObject *target = currentTarget();
    if (!target)
        return;
    const QByteArray property = name.toUtf8();
    if (checkMode == 0)
        target->setProperty(property.constData(), checked);
    else
        target->setProperty(property.constData(), checkValue);
    // QAction has already flipped its own check mark by now; the refresh sets it back to what the
    // target's property says. Choosing a value that is already set thus leaves its action checked.
    Broadcast::refreshToolButtons();
}

AutoTargetSpinBox::AutoTargetSpinBox(const QString &name, QObject *owner) : QSpinBox(nullptr), name(name)
{
    // The box must not take the focus, because the search for its target begins at the focus
    // widget.
    setFocusPolicy(Qt::NoFocus);
    connect(this, SIGNAL(valueChanged(int)), this, SLOT(valueChanged(int)));
    connect(qApp, SIGNAL(focusChanged(QWidget *, QWidget *)), this, SLOT(focusChanged()));
    connect(Broadcast::instance(), SIGNAL(doRefreshToolButtons()), this, SLOT(focusChanged()),
            Qt::QueuedConnection);
    // The owner is not the parent: the box is put into a window later, yet must still go away when
    // its owner does.
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    AutoTargetSpinBox::focusChanged();
}

// Falls back to the last target found when the focus has moved to something that does not serve
// the name. The QPointer turns null once that object is destroyed, so a stale one is never
// returned.
QObject *AutoTargetSpinBox::currentTarget()
{
    if (QObject *target = findTarget(this, name, -1))
        lastTarget = target;
    return lastTarget;
}

void AutoTargetSpinBox::focusChanged()
{
    // While the user is typing in the box, a refresh must not overwrite the entry.
    if (hasFocus() || !QApplication::focusWidget())
        return;
    QObject *target = currentTarget();
    if (!target && focusInMenu())
        return;
    if (!target) {
        setEnabled(false);
        return;
    }
    setValue(target->property(name.toUtf8().constData()).toInt());
    const QString suffix = name + "Suffix", lo = name + "LoBound", hi = name + "HiBound",
                  enabled = name + "IsEnabled";
    if (hasProperty(target, suffix))
        setSuffix(target->property(suffix.toUtf8().constData()).toString());
    if (hasProperty(target, lo))
        setMinimum(target->property(lo.toUtf8().constData()).toInt());
    if (hasProperty(target, hi))
        setMaximum(target->property(hi.toUtf8().constData()).toInt());
    setEnabled(hasProperty(target, enabled) && target->property(enabled.toUtf8().constData()).toBool());
}

// Runs for changes made by focusChanged as well as by the user. The exchange ends because setValue
// emits nothing when the target's property already equals the shown value.
void AutoTargetSpinBox::valueChanged(int value)
{
    if (QObject *target = currentTarget())
        target->setProperty(name.toUtf8().constData(), value);
    Broadcast::refreshToolButtons();
}
