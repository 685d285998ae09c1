#pragma once
// A scripted VISA transport for the instrument layer: records every write
// and every time-out set, answers reads from a queue or from a responder
// that sees each command line. Installed into a device's binding by
// TestDevice, so the transport's rules are checked byte by byte.
#include "device/SCPIDevice.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

struct SFakeRead {
    ViStatus Status;
    std::string Data;
};

struct SFakeWrite {
    ViStatus Status;
    long Count; // bytes reported written; -1: all
};

class FakeVisa {
public:
    FakeVisa();
    ~FakeVisa();

    // Every viWrite call's bytes, in order.
    std::vector<std::string> Writes;
    // Complete command lines (without the line feed), in order.
    std::vector<std::string> Lines;
    // Every VI_ATTR_TMO_VALUE set, in order.
    std::vector<unsigned> Timeouts;
    // Scripted results of the next writes (default: success, all bytes).
    std::deque<SFakeWrite> WriteScript;
    // Scripted reads; an empty queue answers VI_ERROR_TMO.
    std::deque<SFakeRead> Reads;
    // Called with each complete line; may queue reads.
    std::function<void(const std::string& line)> Responder;
    // Called as each read begins, with its number (from 1): what happens
    // meanwhile (a signal, a clock that jumps).
    std::function<void(int call)> OnRead;
    int ReadCalls = 0;
    int Closes = 0;
    std::vector<std::string> Opened;

    // Answers by query line: each query pops its next scripted reply; the
    // last one stays as the standing answer. Unknown queries stay silent.
    std::map<std::string, std::deque<std::string>> Answers;
    void Answer(const std::string& query, std::initializer_list<std::string> replies) {
        Answers[query] = replies;
    }
    // Lines that are no queries, in order (the settings sent).
    std::vector<std::string> Commands() const;

    // Queues one reply line (with its line feed) as a single terminated read.
    void Reply(const std::string& text) { Reads.push_back({VI_SUCCESS_TERM_CHAR, text + "\n"}); }

    static FakeVisa* Current;
    static ViStatus Write(ViSession, ViConstBuf buf, ViUInt32 count, ViPUInt32 written);
    static ViStatus Read(ViSession, ViPBuf buf, ViUInt32 count, ViPUInt32 read);
    static ViStatus SetAttribute(ViObject, ViAttr attribute, ViAttrState value);
    static ViStatus Close(ViObject);
    static ViStatus Open(ViSession, ViConstRsrc name, ViAccessMode, ViUInt32, ViPSession session);

private:
    std::string m_pending;
};

// A device wired to the fake, with its protected operations opened up.
class TestDevice : public CSCPIDevice {
public:
    TestDevice();
    using CSCPIDevice::FArbOn;
    using CSCPIDevice::FConnected;
    using CSCPIDevice::FErrors;
    using CSCPIDevice::FLastResult;
    using CSCPIDevice::FListPointsMax;
    using CSCPIDevice::FPulseMode;
    using CSCPIDevice::FSweepMode;
    using CSCPIDevice::FSweepRunning;
    using CSCPIDevice::FVisa;
    using CSCPIDevice::HasPendingError;
    using CSCPIDevice::Query;
    using CSCPIDevice::QueryNumber;
    using CSCPIDevice::ReadErrorQueue;
    using CSCPIDevice::ReadResponse;
    using CSCPIDevice::SetAndVerify;
    using CSCPIDevice::WriteBinaryBlock;
    using CSCPIDevice::WriteCommand;
};
