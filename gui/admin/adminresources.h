#pragma once

// Registers the administration window's icons; safe to call more than once.
void initAdminResources();
