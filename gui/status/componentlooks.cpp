/*
 * Works out what a command touches, so that commands on the same component, process or cluster
 * role can be matched by their looks. A description starts from the item's own names, then gains
 * the groups and tags found in the tree and the looks of the component's process. The variants
 * that take a member's name look the component up in the item's system first, and describe it by
 * names alone when there is no item, no system or no match.
 */
#include "gui/status/componentlooks.h"

#include "gui/admin/tiruvoapplication.h"
#include "gui/admin/tiruvobase.h"
#include "gui/admin/tiruvosystem.h"

namespace {

TIRUVOSystem *systemOf(TIRUVOBase *item)
{
    for (TreeItemBase *up = item; up; up = up->parentItem())
        if (auto *system = qobject_cast<TIRUVOSystem *>(up))
            return system;
    return nullptr;
}

}  // namespace

namespace ComponentLooks {

Touched component(TIRUVOBase *item)
{
    // The system itself ends up in this list too, as its target is appended before the cast ends
    // the climb. For an item that is a system, the loop does not run and tags and process id are
    // skipped.
    QStringList within;
    TIRUVOSystem *system = qobject_cast<TIRUVOSystem *>(item);
    for (TreeItemBase *up = item->parentItem(); up && !system; up = up->parentItem())
        if (auto *group = dynamic_cast<TIRUVOBase *>(up)) {
            within << group->commandTarget();
            system = qobject_cast<TIRUVOSystem *>(group);
        }
    const QStringList tags = system && system != item ? system->tags.value(item->name) : QStringList();
    Touched thing = Touched::component(item->systemName, item->commandTarget(), within, tags);
    // A kill of its process as the process table names it ("kill PID", the synchronisation's
    // of a component no longer configured) ends it too.
    if (const qint64 pid = system && system != item ? system->pids.value(item->name) : 0; pid > 0)
        for (const QString &look : Touched::process(item->systemName, pid).looks)
            if (!thing.looks.contains(look))
                thing.looks << look;
    return thing;
}

Touched component(TIRUVOBase *item, const QString &member, const QString &name)
{
    if (TIRUVOSystem *system = item ? systemOf(item) : nullptr)
        if (TIRUVOBase *found = system->components.value(name))
            return component(found);
    return Touched::component(member, name);
}

Touched clusterRole(TIRUVOBase *daemon)
{
    // The role stays the base and the daemon's looks are merged in, each once, so the result meets
    // commands on either.
    Touched role = Touched::clusterRole(daemon->systemName);
    for (const QString &look : component(daemon).looks)
        if (!role.looks.contains(look))
            role.looks << look;
    return role;
}

Touched clusterRoleOf(TIRUVOBase *item, const QString &member)
{
    if (TIRUVOSystem *system = item ? systemOf(item) : nullptr)
        for (TIRUVOApplication *component : std::as_const(system->components))
            if (component && component->program == QLatin1String("doderoz"))
                return clusterRole(component);
    return Touched::clusterRole(member);
}

}  // namespace ComponentLooks
