#pragma once

// Registers the icons of the system management dialogs; safe to call more than once.
void initSysmgmtResources();
