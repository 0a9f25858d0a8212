#pragma once
#include <QString>

#include "gui/kit/appdir.h"

// Path of a PuTTY tool ("plink", "pscp", "pageant", "putty"): in applicationDir(), with or
// without ".exe", else in an absolute folder of PATH; applicationDir()/name when it is
// nowhere. Never one of the current folder.
QString puttyTool(const QString &name);
