#pragma once

// Makes the icons of the status windows available (the resources live in a static library).
void initStatusResources();
