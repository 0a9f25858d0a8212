#pragma once

// Makes the icons of the list viewers available (the resources live in a static library).
void initListResources();
