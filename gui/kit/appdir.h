#pragma once

#include <QString>

// Directory of the program file, without a trailing build-configuration folder
// ("/debug", "/release") and without a trailing slash.
QString applicationDir();
