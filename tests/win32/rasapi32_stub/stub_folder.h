// The stand-in's state file, found beside the DLL itself.
#pragma once

#include <string>

// The content of "ras-state.txt" in the DLL's folder; empty when there is none.
std::string stub_read_state_file();
