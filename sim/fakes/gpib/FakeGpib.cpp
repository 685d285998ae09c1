// An in-memory GPIB bus behind linux-gpib's device-level functions. Tests
// place listeners (board, primary, secondary) that answer "*IDN?" with their
// identity and queue further replies; any call can be made to fail on demand;
// every call is logged as one text line. A listener may be the simulated
// generator: it executes each line written to it and queues the reply.
#include "Instrument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#define FAKEGPIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kErr = 0x8000;
constexpr int kEnd = 0x2000;
constexpr int kCmpl = 0x0100;
constexpr int kEdvr = 0;
constexpr int kEarg = 4;
constexpr int kEabo = 6;

struct Listener {
    std::string identity;
    std::string pending; // bytes the next reads deliver, the last with END
    std::shared_ptr<p9ksim::Instrument> generator;
    std::string partial; // a line written to the generator, not yet ended
};

struct Bus {
    std::mutex lock;
    std::map<std::tuple<int, int, int>, Listener> listeners;
    std::map<int, std::tuple<int, int, int>> descriptors;
    std::map<std::string, int> failures; // call name -> iberr of its next call
    std::string log;
    int nextUd = 16;
};

// Never destroyed: a library unloaded at exit may still close its devices.
Bus& TheBus() {
    static Bus* bus = new Bus;
    return *bus;
}

thread_local int t_ibsta = 0;
thread_local int t_iberr = 0;
thread_local int t_ibcnt = 0;

void Log(Bus& bus, const std::string& line) {
    bus.log += line + "\n";
}

// True when the call was told to fail: the status then says so.
bool Fails(Bus& bus, const char* name) {
    const auto it = bus.failures.find(name);
    if (it == bus.failures.end())
        return false;
    t_ibsta = kErr;
    t_iberr = it->second;
    t_ibcnt = 0;
    bus.failures.erase(it);
    return true;
}

void Ok(int extra = 0) {
    t_ibsta = kCmpl | extra;
    t_iberr = 0;
}

Listener* Find(Bus& bus, int ud) {
    const auto it = bus.descriptors.find(ud);
    if (it == bus.descriptors.end())
        return nullptr;
    const auto l = bus.listeners.find(it->second);
    return l == bus.listeners.end() ? nullptr : &l->second;
}

std::string Args(std::initializer_list<long> values) {
    std::string out;
    for (long v : values)
        out += " " + std::to_string(v);
    return out;
}

// A call that only changes a setting of the device: logged, and failing on demand.
int SettingCall(const char* name, int ud, int value) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, name + Args({ud, value}));
    if (!Fails(bus, name))
        Ok();
    return t_ibsta;
}

} // namespace

// ---- controls for the tests ----
FAKEGPIB_EXPORT void fakegpib_reset() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    bus.listeners.clear();
    bus.descriptors.clear();
    bus.failures.clear();
    bus.log.clear();
    bus.nextUd = 16;
}

FAKEGPIB_EXPORT void fakegpib_add_listener(int board, int pad, int sad, const char* identity, int length) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    bus.listeners[{board, pad, sad}].identity.assign(identity, static_cast<std::size_t>(length));
}

FAKEGPIB_EXPORT void fakegpib_add_generator(int board, int pad, int sad) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    bus.listeners[{board, pad, sad}].generator = std::make_shared<p9ksim::Instrument>();
}

FAKEGPIB_EXPORT void fakegpib_queue_reply(int board, int pad, int sad, const char* bytes, int length) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    bus.listeners[{board, pad, sad}].pending.append(bytes, static_cast<std::size_t>(length));
}

FAKEGPIB_EXPORT void fakegpib_fail_next(const char* call, int iberr) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    bus.failures[call] = iberr;
}

// Copies the call log (NUL-terminated, cut to size) and returns its full length.
FAKEGPIB_EXPORT int fakegpib_log(char* out, int size) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    if (out != nullptr && size > 0) {
        const std::size_t n = std::min(bus.log.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(out, bus.log.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(bus.log.size());
}

// ---- linux-gpib's names ----
FAKEGPIB_EXPORT int ThreadIbsta() {
    return t_ibsta;
}
FAKEGPIB_EXPORT int ThreadIberr() {
    return t_iberr;
}
FAKEGPIB_EXPORT int ThreadIbcnt() {
    return t_ibcnt;
}

FAKEGPIB_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "ibdev" + Args({board, pad, sad, tmo, eot, eos}));
    if (Fails(bus, "ibdev") || board < 0 || board > 3 || pad < 0 || pad > 30) {
        t_ibsta = kErr;
        t_iberr = kEarg;
        return -1;
    }
    const int ud = bus.nextUd++;
    bus.descriptors[ud] = {board, pad, sad};
    Ok();
    return ud;
}

FAKEGPIB_EXPORT int ibclr(int ud) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "ibclr" + Args({ud}));
    if (!Fails(bus, "ibclr"))
        Ok();
    return t_ibsta;
}

FAKEGPIB_EXPORT void SendIFC(int board) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "SendIFC" + Args({board}));
    if (!Fails(bus, "SendIFC"))
        Ok();
}

FAKEGPIB_EXPORT int ibtrg(int ud) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "ibtrg" + Args({ud}));
    Ok();
    return t_ibsta;
}

FAKEGPIB_EXPORT int ibonl(int ud, int online) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "ibonl" + Args({ud, online}));
    if (Fails(bus, "ibonl"))
        return t_ibsta;
    if (online == 0)
        bus.descriptors.erase(ud);
    Ok();
    return t_ibsta;
}

FAKEGPIB_EXPORT int ibtmo(int ud, int code) {
    return SettingCall("ibtmo", ud, code);
}

// EOI with the last byte of each later ibwrt, or not.
FAKEGPIB_EXPORT int ibeot(int ud, int on) {
    return SettingCall("ibeot", ud, on);
}

FAKEGPIB_EXPORT int ibwrt(int ud, const void* data, long count) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "ibwrt" + Args({ud, count}));
    if (Fails(bus, "ibwrt"))
        return t_ibsta;
    Listener* l = Find(bus, ud);
    if (l == nullptr) {
        t_ibsta = kErr;
        t_iberr = kEdvr;
        t_ibcnt = 0;
        return t_ibsta;
    }
    if (l->generator) {
        l->partial.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
        for (std::size_t end = l->partial.find('\n'); end != std::string::npos; end = l->partial.find('\n')) {
            l->pending += l->generator->ExecuteLine(l->partial.substr(0, end));
            l->partial.erase(0, end + 1);
        }
    } else if (count == 6 && std::memcmp(data, "*IDN?\n", 6) == 0) {
        l->pending += l->identity;
    }
    t_ibcnt = static_cast<int>(count);
    Ok();
    return t_ibsta;
}

// Delivers what is pending up to the count; with nothing pending the read
// runs into the time-out (reported at once: the fake does not wait).
FAKEGPIB_EXPORT int ibrd(int ud, void* data, long count) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "ibrd" + Args({ud, count}));
    if (Fails(bus, "ibrd"))
        return t_ibsta;
    Listener* l = Find(bus, ud);
    if (l == nullptr || l->pending.empty()) {
        t_ibsta = kErr;
        t_iberr = l == nullptr ? kEdvr : kEabo;
        t_ibcnt = 0;
        return t_ibsta;
    }
    const std::size_t n = std::min(l->pending.size(), static_cast<std::size_t>(count));
    std::memcpy(data, l->pending.data(), n);
    l->pending.erase(0, n);
    t_ibcnt = static_cast<int>(n);
    Ok(l->pending.empty() ? kEnd : 0);
    return t_ibsta;
}

FAKEGPIB_EXPORT void FindLstn(int board, const std::uint16_t* pads, std::uint16_t* results, int capacity) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "FindLstn" + Args({board, capacity}));
    if (Fails(bus, "FindLstn"))
        return;
    int found = 0;
    for (const std::uint16_t* p = pads; *p != 0xFFFF; ++p) {
        for (const auto& [key, listener] : bus.listeners) {
            if (std::get<0>(key) == board && std::get<1>(key) == *p && found < capacity)
                results[found++] = static_cast<std::uint16_t>(*p | (std::get<2>(key) << 8));
        }
    }
    t_ibcnt = found;
    Ok();
}

#ifndef FAKEGPIB_WITHOUT_IBLN
FAKEGPIB_EXPORT int ibln(int ud, int pad, int sad, short* found) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> guard(bus.lock);
    Log(bus, "ibln" + Args({ud, pad, sad}));
    *found = 0;
    Ok();
    return t_ibsta;
}
#endif
