// Fake protocol-description library: dictionary sessions over Protocol.xml,
// looked up in the folder this library was loaded from.
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace {

// One session's content. Commands, parameters and statuses have separate maps, so the same code
// may occur in each kind.
struct FakeDorvaneDictionary {
    std::map<std::string, std::int32_t> commandIds;
    std::map<std::string, std::int32_t> parameterIds;
    std::map<std::int32_t, std::string> commandNames;
    std::map<std::int32_t, std::string> parameterNames;
    std::map<std::int32_t, std::string> errorNames;
    std::map<std::int32_t, std::uint8_t> sizes;
    std::map<std::int32_t, std::uint8_t> fracts;
};

// Guards the sessions and the handle counter. FakeDorvaneFind does not take it: its callers
// already hold it, and a std::mutex can't be locked twice by one thread.
std::mutex g_fakeDorvaneLock;
std::map<std::int32_t, FakeDorvaneDictionary> g_fakeDorvaneSessions;
// Handles count up from 1 and a closed one is not given out again, so a stale handle finds no
// session.
std::int32_t g_fakeDorvaneNext = 1;
const char* const g_fakeDorvaneEmpty = "";

// Asks the loader which file this function was loaded from and cuts the name at its last slash:
// /opt/sim/libx.so gives /opt/sim, a bare libx.so the current folder.
std::string FakeDorvaneFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&FakeDorvaneFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::int32_t FakeDorvaneNumber(const pugi::xml_node& node, const char* name) {
    // Base 0 lets the file write 31 or 0x1F for the same code, but a leading zero means octal: 010
    // is 8. A missing attribute gives 0.
    return static_cast<std::int32_t>(std::strtol(node.attribute(name).value(), nullptr, 0));
}

FakeDorvaneDictionary* FakeDorvaneFind(std::int32_t h) {
    const auto it = g_fakeDorvaneSessions.find(h);
    return it != g_fakeDorvaneSessions.end() ? &it->second : nullptr;
}

// The member pointer picks the map, so one body serves ids, sizes and fracts. The value is copied
// under the lock; an unknown handle and an unknown key both give the fallback.
template <typename Map, typename Key>
auto FakeDorvaneLookup(std::int32_t h, Map FakeDorvaneDictionary::*member, const Key& key,
                       typename Map::mapped_type fallback) {
    std::lock_guard<std::mutex> lock(g_fakeDorvaneLock);
    FakeDorvaneDictionary* d = FakeDorvaneFind(h);
    if (d == nullptr)
        return fallback;
    const auto it = (d->*member).find(key);
    return it != (d->*member).end() ? it->second : fallback;
}

// Returns the stored string's own characters, not a copy: the pointer holds until the session is
// closed or loaded again. Nothing found gives an empty string, not null.
const char* FakeDorvaneName(std::int32_t h,
                            std::map<std::int32_t, std::string> FakeDorvaneDictionary::*member,
                            std::int32_t code) {
    std::lock_guard<std::mutex> lock(g_fakeDorvaneLock);
    FakeDorvaneDictionary* d = FakeDorvaneFind(h);
    if (d == nullptr)
        return g_fakeDorvaneEmpty;
    const auto it = (d->*member).find(code);
    return it != (d->*member).end() ? it->second.c_str() : g_fakeDorvaneEmpty;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t OpenSession(std::int32_t* h) {
    std::lock_guard<std::mutex> lock(g_fakeDorvaneLock);
    *h = g_fakeDorvaneNext++;
    // The subscript creates an empty dictionary, which makes the handle valid at once; until a
    // load succeeds, lookups give their fallbacks.
    g_fakeDorvaneSessions[*h];
    return 0;
}

__attribute__((visibility("default"))) std::int32_t ProtLoadFromFile(std::int32_t h, const char* file) {
    // Only a bare name is accepted, and only from this library's own folder.
    const std::string name = file != nullptr ? file : "";
    if (name.empty() || name.find('/') != std::string::npos)
        return -1;
    pugi::xml_document doc;
    if (!doc.load_file((FakeDorvaneFolder() + "/" + name).c_str()))
        return -1;
    // Filled apart from the session and without the lock, so other calls don't wait for the
    // parsing and a failed load leaves the session's old content in place.
    FakeDorvaneDictionary d;
    // Without a Protocol root this node is null and the loops do nothing: the load then succeeds
    // with an empty dictionary.
    const pugi::xml_node root = doc.child("Protocol");
    for (const pugi::xml_node c : root.children("Command")) {
        d.commandIds[c.attribute("name").value()] = FakeDorvaneNumber(c, "code");
        d.commandNames[FakeDorvaneNumber(c, "code")] = c.attribute("name").value();
    }
    for (const pugi::xml_node p : root.children("Parameter")) {
        const std::int32_t code = FakeDorvaneNumber(p, "code");
        d.parameterIds[p.attribute("name").value()] = code;
        d.parameterNames[code] = p.attribute("name").value();
        // Only the low 8 bits are kept: a size of 260 becomes 4.
        d.sizes[code] = static_cast<std::uint8_t>(FakeDorvaneNumber(p, "size"));
        d.fracts[code] = static_cast<std::uint8_t>(FakeDorvaneNumber(p, "fract"));
    }
    for (const pugi::xml_node s : root.children("Status"))
        d.errorNames[FakeDorvaneNumber(s, "code")] = s.attribute("name").value();
    std::lock_guard<std::mutex> lock(g_fakeDorvaneLock);
    FakeDorvaneDictionary* target = FakeDorvaneFind(h);
    if (target == nullptr)
        return -1;
    *target = std::move(d);
    return 0;
}

#ifndef FAKE_DORVANE_WITHOUT_CLOSE
// A second close of the same handle finds nothing to erase and gives -1.
__attribute__((visibility("default"))) std::int32_t CloseSession(std::int32_t h) {
    std::lock_guard<std::mutex> lock(g_fakeDorvaneLock);
    return g_fakeDorvaneSessions.erase(h) != 0 ? 0 : -1;
}
#endif

// A null name is looked up as an empty one, since std::string can't be built from null.
__attribute__((visibility("default"))) std::int32_t GetCommandID(std::int32_t h, const char* name) {
    return FakeDorvaneLookup(h, &FakeDorvaneDictionary::commandIds, std::string(name != nullptr ? name : ""),
                             -1);
}

__attribute__((visibility("default"))) std::int32_t GetParameterID(std::int32_t h, const char* name) {
    return FakeDorvaneLookup(h, &FakeDorvaneDictionary::parameterIds,
                             std::string(name != nullptr ? name : ""), -1);
}

__attribute__((visibility("default"))) const char* GetCommandName(std::int32_t h, std::int32_t code) {
    return FakeDorvaneName(h, &FakeDorvaneDictionary::commandNames, code);
}

__attribute__((visibility("default"))) const char* GetParameterName(std::int32_t h, std::int32_t code) {
    return FakeDorvaneName(h, &FakeDorvaneDictionary::parameterNames, code);
}

__attribute__((visibility("default"))) const char* GetErrorName(std::int32_t h, std::int32_t status) {
    return FakeDorvaneName(h, &FakeDorvaneDictionary::errorNames, status);
}

// The unnamed last argument is ignored. A result of 0 means a stored 0 or nothing found.
__attribute__((visibility("default"))) std::uint8_t GetParameterSize(std::int32_t h, std::int32_t code,
                                                                     std::int32_t) {
    return FakeDorvaneLookup(h, &FakeDorvaneDictionary::sizes, code, std::uint8_t{0});
}

__attribute__((visibility("default"))) std::uint8_t GetParameterFract(std::int32_t h, std::int32_t code,
                                                                      std::int32_t) {
    return FakeDorvaneLookup(h, &FakeDorvaneDictionary::fracts, code, std::uint8_t{0});
}

} // extern "C"
