#pragma once

// Lends the editor window the configuration wizards of its menu; once per process.
void installConfigWizards();
