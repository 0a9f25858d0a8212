#pragma once

#include <QString>

#include "gui/transport/changingcommand.h"

class TIRUVOBase;

// What a command on a component works on, as the panel and the status tables both say it: a
// kill of one of its processes and a restart of it, or of a group above it, are one thing.
namespace ComponentLooks {

// The component with the groups above it ("-a proxy", every component) and its tags, whose
// commands work on it too.
Touched component(TIRUVOBase *item);
// The component NAME of ITEM's system; without a tree to find it in, the name alone.
Touched component(TIRUVOBase *item, const QString &member, const QString &name);
// The master role of the daemon's member: a take or a drop meets every command on the daemon.
Touched clusterRole(TIRUVOBase *daemon);
// The same from any item of the member's tree (the cluster status window's); without a tree,
// the role alone.
Touched clusterRoleOf(TIRUVOBase *item, const QString &member);

}  // namespace ComponentLooks
