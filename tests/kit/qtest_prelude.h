#pragma once
// Included ahead of every Qt test program's own sources.
#include <QtTest/qtestcase.h>

// A failed wait reports at its own timeout. Qt's diagnosis waits twice as long again to say
// whether a longer timeout would have passed, which under load turns one failed wait into a
// run past the program's hang guard, and a named failure into a silent timeout.
#undef QTRY_TIMEOUT_DEBUG_IMPL
#define QTRY_TIMEOUT_DEBUG_IMPL(expr, timeoutValue, step)
