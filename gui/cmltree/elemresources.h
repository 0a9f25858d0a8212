#pragma once

#include <QIcon>
#include <QString>

// An icon of the value editors by its base name ("add", "range", "no", ...); makes
// sure the resources that hold them are registered.
QIcon elemIcon(const char *name);
QString elemIconPath(const char *name);
