// Fake soft-instrument library: one instrument per open, answering "*IDN?"
// with its identity and echoing any other line. Every call is logged with
// its arguments; fakesoft_SetStatus makes the next calls return a status.
#include "visa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_fakeSoftLock;
std::string g_fakeSoftLog;
std::string g_fakeSoftReply;
ViStatus g_fakeSoftStatus = VI_SUCCESS;
int g_fakeSoftCloses = 0;
constexpr ViSession kFakeSoftSession = 0x5A17;

void FakeSoftLog(const std::string& line) {
    g_fakeSoftLog += line + "\n";
}

} // namespace

#define FAKESOFT_EXPORT extern "C" __attribute__((visibility("default")))

FAKESOFT_EXPORT const char* fakesoft_Log() {
    static std::string copy;
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    copy = g_fakeSoftLog;
    return copy.c_str();
}

FAKESOFT_EXPORT void fakesoft_Reset() {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    g_fakeSoftLog.clear();
    g_fakeSoftReply.clear();
    g_fakeSoftStatus = VI_SUCCESS;
    g_fakeSoftCloses = 0;
}

FAKESOFT_EXPORT void fakesoft_SetStatus(ViStatus status) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    g_fakeSoftStatus = status;
}

FAKESOFT_EXPORT int fakesoft_Closes() {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    return g_fakeSoftCloses;
}

FAKESOFT_EXPORT ViStatus qeOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                                ViPSession vi) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    FakeSoftLog("open " + std::to_string(sesn) + " " + (name != nullptr ? name : "") + " " +
                std::to_string(mode) + " " + std::to_string(timeout));
    if (g_fakeSoftStatus < VI_SUCCESS)
        return g_fakeSoftStatus;
    *vi = kFakeSoftSession;
    return g_fakeSoftStatus;
}

FAKESOFT_EXPORT ViStatus qeClose(ViObject vi) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    FakeSoftLog("close " + std::to_string(vi));
    ++g_fakeSoftCloses;
    return g_fakeSoftStatus;
}

FAKESOFT_EXPORT ViStatus qeWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    const std::string text(reinterpret_cast<const char*>(buf), cnt);
    FakeSoftLog("write " + std::to_string(vi) + " " + std::to_string(cnt));
    g_fakeSoftReply = text.rfind("*IDN?", 0) == 0 ? std::string("Torvel,Soft Instrument,0,1.0\n") : text;
    if (retCnt != nullptr)
        *retCnt = cnt;
    return g_fakeSoftStatus;
}

#ifndef FAKESOFT_WITHOUT_READ
FAKESOFT_EXPORT ViStatus qeRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    FakeSoftLog("read " + std::to_string(vi) + " " + std::to_string(cnt));
    const std::size_t n = std::min<std::size_t>(cnt, g_fakeSoftReply.size());
    std::memcpy(buf, g_fakeSoftReply.data(), n);
    g_fakeSoftReply.erase(0, n);
    if (retCnt != nullptr)
        *retCnt = static_cast<ViUInt32>(n);
    return g_fakeSoftStatus;
}
#endif

FAKESOFT_EXPORT ViStatus qeClear(ViSession vi) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    FakeSoftLog("clear " + std::to_string(vi));
    return g_fakeSoftStatus;
}

FAKESOFT_EXPORT ViStatus qeSetAttribute(ViObject vi, ViAttr attr, ViAttrState value) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    FakeSoftLog("set " + std::to_string(vi) + " " + std::to_string(attr) + " " + std::to_string(value));
    return g_fakeSoftStatus;
}

FAKESOFT_EXPORT ViStatus qeGetAttribute(ViObject vi, ViAttr attr, void* value) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    FakeSoftLog("get " + std::to_string(vi) + " " + std::to_string(attr));
    if (value != nullptr)
        *static_cast<ViUInt32*>(value) = 4242;
    return g_fakeSoftStatus;
}

FAKESOFT_EXPORT ViStatus qeSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size) {
    std::lock_guard<std::mutex> lock(g_fakeSoftLock);
    FakeSoftLog("setbuf " + std::to_string(vi) + " " + std::to_string(mask) + " " + std::to_string(size));
    return g_fakeSoftStatus;
}
