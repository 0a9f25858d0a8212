#pragma once

// Registers the icons the monitoring windows show; safe to call more than once.
void initMonitorResources();
