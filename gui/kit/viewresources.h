#pragma once

// Registers the icons of the views; the resource objects sit in a static library,
// where nothing else would pull them into the program.
void initViewResources();
