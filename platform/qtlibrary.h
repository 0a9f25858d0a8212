#pragma once
#include <QString>

// The file of the Qt core library this process has loaded; empty when unknown.
QString qtCoreLibraryFile();
