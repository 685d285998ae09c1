/*
 * Replaces four entries of the package's VISA table with static functions that answer from
 * scripted data and record the calls. The functions carry no object argument, so they reach the
 * instance through Current, which holds one fake at a time. Lock guards the records and the gate,
 * and m_changed wakes both the test's waits and a search held in FindRsrc.
 */
#include "FakeFindList.h"

#include <chrono>
#include <cstring>

FakeFindList* FakeFindList::Current = nullptr;

FakeFindList::FakeFindList() {
    DynamicVisa& v = PackageVisa();
    // The old pointers must be saved before the assignments below, or the destructor could not
    // restore them.
    m_saved.viOpenDefaultRM = v.viOpenDefaultRM;
    m_saved.viFindRsrc = v.viFindRsrc;
    m_saved.viFindNext = v.viFindNext;
    m_saved.viClose = v.viClose;
    v.viOpenDefaultRM = &OpenDefaultRM;
    v.viFindRsrc = &FindRsrc;
    v.viFindNext = &FindNext;
    v.viClose = &Close;
    Current = this;
}

FakeFindList::~FakeFindList() {
    Release();
    DynamicVisa& v = PackageVisa();
    v.viOpenDefaultRM = m_saved.viOpenDefaultRM;
    v.viFindRsrc = m_saved.viFindRsrc;
    v.viFindNext = m_saved.viFindNext;
    v.viClose = m_saved.viClose;
    Current = nullptr;
}

std::string FakeFindList::Descriptor(const std::string& resource, const std::string& info) {
    std::string d = resource;
    d.push_back('\0');
    d += info;
    // push_back keeps the embedded zero bytes, so size() covers both strings and Copy hands over
    // both.
    d.push_back('\0');
    return d;
}

void FakeFindList::Release() {
    {
        std::lock_guard<std::mutex> l(Lock);
        m_released = true;
    }
    m_changed.notify_all();
}

bool FakeFindList::WaitEntered(int n, int ms) {
    std::unique_lock<std::mutex> l(Lock);
    return m_changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return Entered >= n; });
}

bool FakeFindList::WaitClosed(ViObject handle, int ms) {
    std::unique_lock<std::mutex> l(Lock);
    return m_changed.wait_for(l, std::chrono::milliseconds(ms), [&] {
        for (ViObject c : Closes)
            if (c == handle)
                return true;
        return false;
    });
}

void FakeFindList::Copy(std::size_t index, ViChar* desc) {
    const std::string& d = Descriptors[index];
    // Longer descriptors are cut at kDescriptorSize, and no terminator is added.
    std::memcpy(desc, d.data(), std::min(d.size(), CFindThread::kDescriptorSize));
}

ViStatus FakeFindList::OpenDefaultRM(ViPSession vi) {
    FakeFindList& f = *Current;
    std::lock_guard<std::mutex> l(f.Lock);
    if (f.OpenStatus == VI_SUCCESS) {
        *vi = kRM;
        ++f.Opens;
    }
    return f.OpenStatus;
}

ViStatus FakeFindList::FindRsrc(ViSession, ViConstString expr, ViPFindList vi, ViPUInt32 count,
                                ViChar desc[]) {
    FakeFindList& f = *Current;
    std::unique_lock<std::mutex> l(f.Lock);
    f.Expressions.emplace_back(expr ? expr : "");
    ++f.Entered;
    // The wait below gives up Lock, so a second search can enter meanwhile; Running and MaxRunning
    // then both reach 2.
    f.MaxRunning = std::max(f.MaxRunning, ++f.Running);
    f.m_changed.notify_all();
    if (f.Blocking) {
        f.m_changed.wait(l, [&] { return f.m_released; });
        // Each Release() lets one held search through: the first to wake shuts the gate again.
        f.m_released = false;
    }
    --f.Running;
    if (f.FindStatus != VI_SUCCESS || f.Descriptors.empty())
        return f.FindStatus != VI_SUCCESS ? f.FindStatus : VI_ERROR_RSRC_NFOUND;
    *vi = kList;
    *count = static_cast<ViUInt32>(f.Descriptors.size());
    f.m_next = 1;
    f.Copy(0, desc);
    return VI_SUCCESS;
}

ViStatus FakeFindList::FindNext(ViFindList, ViChar desc[]) {
    FakeFindList& f = *Current;
    std::lock_guard<std::mutex> l(f.Lock);
    // The index advances even when the call fails. With three descriptors and 1 in FailingNext,
    // the calls return an error, descriptor 2, then VI_ERROR_RSRC_NFOUND.
    const std::size_t i = f.m_next++;
    if (i >= f.Descriptors.size())
        return VI_ERROR_RSRC_NFOUND;
    if (f.FailingNext.count(static_cast<int>(i)))
        return VI_ERROR_INV_OBJECT;
    f.Copy(i, desc);
    return VI_SUCCESS;
}

ViStatus FakeFindList::Close(ViObject vi) {
    FakeFindList& f = *Current;
    {
        std::lock_guard<std::mutex> l(f.Lock);
        f.Closes.push_back(vi);
    }
    f.m_changed.notify_all();
    return VI_SUCCESS;
}
