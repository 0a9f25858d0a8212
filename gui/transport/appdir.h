#pragma once
#include <QString>

#include "gui/kit/appdir.h"

// Path of a PuTTY tool ("plink", "pscp", "pageant", "putty"): in applicationDir(), with or
// without ".exe", else on PATH; applicationDir()/name when it is nowhere.
QString puttyTool(const QString &name);
