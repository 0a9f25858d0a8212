#pragma once

// Registers the launcher's icons and those of the views it shares; the resource objects
// sit in a static library, where nothing else would pull them into the program.
void initShellResources();
