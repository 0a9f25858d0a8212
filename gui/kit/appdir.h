#pragma once

#include <QString>

// Directory of the program file, without a trailing build-configuration folder
// ("/debug", "/release") and without a trailing slash.
QString applicationDir();

// The executable of that name in an absolute folder of PATH; empty when there is none. An
// empty or relative entry ("." among them) names the current folder, where anybody may
// have put a program of that name: it is passed over.
QString executableOnPath(const QString &name);
