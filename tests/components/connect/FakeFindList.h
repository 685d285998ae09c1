#pragma once
// A scripted find list installed into the package's VISA binding: the
// descriptors viFindRsrc and viFindNext hand out (raw bytes, copied over the
// caller's buffer), scripted failures, and a gate that holds viFindRsrc
// until the test opens it. Records every open, expression, close and call.
#include "connect/FindThread.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeFindList {
public:
    static constexpr ViSession kRM = 0x100;
    static constexpr ViFindList kList = 0x200;

    FakeFindList();
    ~FakeFindList();

    // The descriptor of a network simulator: "<rsrc>\0\tfree\tP9K <serial>\t127.0.0.1\t\0".
    static std::string Descriptor(const std::string& resource, const std::string& info);

    // Configuration (set before a search starts).
    std::vector<std::string> Descriptors;
    ViStatus OpenStatus = VI_SUCCESS;
    ViStatus FindStatus = VI_SUCCESS;
    std::set<int> FailingNext; // indexes whose viFindNext fails
    bool Blocking = false;     // viFindRsrc waits for Release()

    void Release();
    // Waits until viFindRsrc was entered n times in all.
    bool WaitEntered(int n, int ms = 5000);
    // Waits until viClose was called with the handle.
    bool WaitClosed(ViObject handle, int ms = 5000);

    // Records (read under Lock or after the thread ended).
    std::vector<std::string> Expressions;
    std::vector<ViObject> Closes;
    int Opens = 0; // resource managers handed out
    int Entered = 0;
    int Running = 0;    // viFindRsrc calls in progress now
    int MaxRunning = 0; // most at once
    std::mutex Lock;

private:
    static ViStatus OpenDefaultRM(ViPSession vi);
    static ViStatus FindRsrc(ViSession, ViConstString expr, ViPFindList vi, ViPUInt32 count, ViChar desc[]);
    static ViStatus FindNext(ViFindList, ViChar desc[]);
    static ViStatus Close(ViObject vi);
    void Copy(std::size_t index, ViChar* desc);

    static FakeFindList* Current;
    std::condition_variable m_changed;
    bool m_released = false;
    std::size_t m_next = 0;
    DynamicVisa m_saved{"/nonexistent/none.so"};
};
