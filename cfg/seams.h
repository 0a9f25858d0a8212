// The reader's side of its seam with the engine.
#pragma once

// Registers the flat reader with the engine (reset, schema version, the read itself,
// the relations of global names and the preparation of root data).
void cfg_install_reader_hooks();
