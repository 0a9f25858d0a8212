#pragma once

// Registers the icons of the remote file windows; the resource objects sit in a static
// library, where nothing else would pull them into the program.
void initTransportResources();
