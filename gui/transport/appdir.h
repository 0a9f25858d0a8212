#pragma once
#include <QString>

// The program's directory without a trailing "/debug" or "/release": where the PuTTY
// tools and the key file are looked for first.
QString applicationDir();

// Path of a PuTTY tool ("plink", "pscp", "pageant", "putty"): in applicationDir(), with or
// without ".exe", else on PATH; applicationDir()/name when it is nowhere.
QString puttyTool(const QString &name);
