// Installs the Qt-backed host hooks of the library: regular expressions on QRegExp
// (Perl-like syntax with greedy quantifiers) and service names from ":res/services".
#pragma once

void zev_install_qt_hooks();
