#pragma once
// How long a test waits for a condition: a hang guard only. A busy machine may take
// long; a hung one never gets there.
constexpr int patience = 120000;
