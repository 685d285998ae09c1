/*
 * Maps a program's library name to a file name, then tries that file in the executable's folder
 * before leaving the search to dlopen. A name holding a slash skips both the mapping and the
 * folder.
 */
#include "core/LibraryLoad.h"

#include <cctype>
#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

std::string ProgramFolder() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    const std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

namespace Torvel {

std::string MapLibraryName(const std::string& name) {
    const size_t n = name.size();
    // Five characters are the least that leave a stem before ".dll"; "Abc.DLL" becomes
    // "libabc.so".
    if (name.find('/') != std::string::npos || n < 5)
        return name;
    std::string ext = name.substr(n - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".dll")
        return name;
    std::string stem = name.substr(0, n - 4);
    for (char& c : stem)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "lib" + stem + ".so";
}

void* LoadLibraryBesideProgram(const std::string& name) {
    const std::string file = MapLibraryName(name);
    if (file.find('/') == std::string::npos) {
        const std::string dir = ProgramFolder();
        if (!dir.empty()) {
            const std::string local = dir + "/" + file;
            // A file that is here but fails to load does not end the search: the plain name is
            // still tried below.
            if (access(local.c_str(), F_OK) == 0)
                if (void* h = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return h;
        }
    }
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace Torvel
