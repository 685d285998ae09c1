#pragma once
// Loading a shared library by the name a program gives it. Qt-free: the VISA
// library compiles this source for its own use as well.
#include <string>

namespace Torvel {

// The file a library name stands for on this system: a Windows name
// "Name.dll" (no folder) becomes "libname.so"; other names stay.
std::string MapLibraryName(const std::string& name);

// Loads the library a name stands for: a bare file name beside the
// executable first, then along the loader's search path; a name with a
// folder exactly as given. Null when nothing could be loaded.
void* LoadLibraryBesideProgram(const std::string& name);

} // namespace Torvel
