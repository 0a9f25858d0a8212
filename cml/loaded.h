// Where the loaded configuration came from.
#pragma once

// The path of the file loaded last ("" before the first load).
const char* cml_loaded_path();
