// Where the running program lives: "Brand.ini" and the executable whose version the About box shows
// are looked up there.
#pragma once

#include <string>

// The folder of the running executable (/proc/self/exe) as file-system bytes, ending in '/'.
// Empty when it cannot be found; callers then treat files "beside the executable" as missing.
std::string ModuleFolderPath();
