/*
 * Plays the instrument's side of VISA in memory. Write gathers bytes until a line feed completes a
 * line, which is recorded, shown to Responder and looked up in Answers; the reply found joins the
 * Reads queue that Read empties. The static functions reach their state through Current, so one
 * FakeVisa must be alive whenever a TestDevice uses them.
 */
#include "FakeVisa.h"

#include <algorithm>
#include <cstring>

FakeVisa* FakeVisa::Current = nullptr;

FakeVisa::FakeVisa() {
    Current = this;
}

FakeVisa::~FakeVisa() {
    Current = nullptr;
}

ViStatus FakeVisa::Write(ViSession, ViConstBuf buf, ViUInt32 count, ViPUInt32 written) {
    FakeVisa& f = *Current;
    SFakeWrite script{VI_SUCCESS, -1};
    if (!f.WriteScript.empty()) {
        script = f.WriteScript.front();
        f.WriteScript.pop_front();
    }
    const ViUInt32 n =
        script.Count < 0 ? count : std::min<ViUInt32>(count, static_cast<ViUInt32>(script.Count));
    *written = n;
    const std::string bytes(reinterpret_cast<const char*>(buf), n);
    f.Writes.push_back(bytes);
    // A timed-out write may still have delivered bytes, so they count towards a line; after other
    // statuses they are kept in Writes alone.
    if (script.Status == VI_SUCCESS || script.Status == VI_ERROR_TMO) {
        f.m_pending += bytes;
        size_t end;
        while ((end = f.m_pending.find('\n')) != std::string::npos) {
            std::string line = f.m_pending.substr(0, end);
            f.m_pending.erase(0, end + 1);
            f.Lines.push_back(line);
            // Runs before the look-up, so it can still change or erase the answer to this very
            // line.
            if (f.Responder)
                f.Responder(line);
            auto it = f.Answers.find(line);
            if (it != f.Answers.end() && !it->second.empty()) {
                f.Reply(it->second.front());
                // Replies "1", "2" are given as 1, 2, 2 and so on.
                if (it->second.size() > 1)
                    it->second.pop_front();
            }
        }
    }
    return script.Status;
}

std::vector<std::string> FakeVisa::Commands() const {
    std::vector<std::string> result;
    for (const std::string& line : Lines)
        if (line.find('?') == std::string::npos)
            result.push_back(line);
    return result;
}

ViStatus FakeVisa::Read(ViSession, ViPBuf buf, ViUInt32 count, ViPUInt32 read) {
    FakeVisa& f = *Current;
    ++f.ReadCalls;
    // Runs before the queue is checked, so it can supply the data for this read.
    if (f.OnRead)
        f.OnRead(f.ReadCalls);
    *read = 0;
    if (f.Reads.empty())
        return VI_ERROR_TMO;
    SFakeRead& next = f.Reads.front();
    const ViUInt32 n = std::min<ViUInt32>(count, static_cast<ViUInt32>(next.Data.size()));
    std::memcpy(buf, next.Data.data(), n);
    *read = n;
    // Copied first, because pop_front destroys the entry that next refers to.
    ViStatus status = next.Status;
    // Ten bytes read four at a time come as 4, 4 and 2, and only the last read returns the
    // scripted status.
    if (n < next.Data.size()) {
        // The rest stays for the next read: a full buffer.
        next.Data.erase(0, n);
        return VI_SUCCESS_MAX_CNT;
    }
    f.Reads.pop_front();
    return status;
}

ViStatus FakeVisa::SetAttribute(ViObject, ViAttr attribute, ViAttrState value) {
    if (attribute == VI_ATTR_TMO_VALUE)
        Current->Timeouts.push_back(value);
    return VI_SUCCESS;
}

ViStatus FakeVisa::Close(ViObject) {
    ++Current->Closes;
    return VI_SUCCESS;
}

ViStatus FakeVisa::Open(ViSession, ViConstRsrc name, ViAccessMode, ViUInt32, ViPSession session) {
    Current->Opened.push_back(name);
    *session = 1;
    return VI_SUCCESS;
}

TestDevice::TestDevice() {
    FVisa.viWrite = &FakeVisa::Write;
    FVisa.viRead = &FakeVisa::Read;
    FVisa.viSetAttribute = &FakeVisa::SetAttribute;
    FVisa.viClose = &FakeVisa::Close;
    FVisa.viOpen = &FakeVisa::Open;
    // The same session number Open hands out, so tests can send commands without connecting first.
    FSession = 1;
}
