// A message longer than one traffic record: the hook moves it in pieces of at
// most a record, and the instrument still receives one message whose end is
// marked once, with its last byte (EOI on GPIB, EOM on USBTMC, END on VXI-11).
#include "NetNamespace.h"
#include "SessionHook.h"
#include "SharedObject.h"
#include "SessionUSB.h"
#include "ManagedSession.h"
#include "SimServer.h"
#include "Vxi11Server.h"
#include "gpib/FakeGpibControl.h"
#include "usb/FakeUsb488.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace {

using Ends = std::vector<std::size_t>; // byte counts at which a message ended

// Three records' worth and a bit: pieces end at 1 MiB and 2 MiB.
constexpr std::size_t kMessageSize = 3000000;

std::string MessageBytes() {
    std::string data(kMessageSize, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('A' + i % 26);
    return data;
}

using visatest::RM;

ViStatus WriteAll(ViSession vi, const std::string& data, ViUInt32& sent) {
    return viWrite(vi, reinterpret_cast<const ViByte*>(data.data()), static_cast<ViUInt32>(data.size()),
                   &sent);
}

// Where EOI went, from the fake library's log: ibwrt asserts it with its
// last byte while EOT is on, as the device is opened.
Ends GpibEnds(const std::string& log) {
    Ends ends;
    std::istringstream lines(log);
    std::string line;
    bool eot = true;
    std::size_t offset = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string call;
        long ud = 0, value = 0;
        words >> call >> ud >> value;
        if (call == "ibeot")
            eot = value != 0;
        if (call != "ibwrt")
            continue;
        offset += static_cast<std::size_t>(value);
        if (eot)
            ends.push_back(offset);
    }
    return ends;
}

// Where EOM went, from the DEV_DEP_MSG_OUT headers the device was sent.
Ends UsbtmcEnds(const std::vector<std::vector<std::uint8_t>>& transfers) {
    Ends ends;
    std::size_t offset = 0;
    for (const auto& t : transfers) {
        if (t.size() < 12 || t[0] != 1)
            continue;
        offset += static_cast<std::size_t>(t[4]) | static_cast<std::size_t>(t[5]) << 8 |
                  static_cast<std::size_t>(t[6]) << 16 | static_cast<std::size_t>(t[7]) << 24;
        if ((t[8] & 1) != 0)
            ends.push_back(offset);
    }
    return ends;
}

// Where END went, from the core channel's call log.
Ends Vxi11Ends(const std::vector<std::string>& calls) {
    Ends ends;
    std::size_t offset = 0;
    for (const std::string& call : calls) {
        if (call.rfind("device_write ", 0) != 0)
            continue;
        const std::size_t size = call.find(" size=");
        offset += std::stoul(call.substr(size + 6));
        if (call.find(" flags=8 ") != std::string::npos)
            ends.push_back(offset);
    }
    return ends;
}

TEST(MessageEnd, ALongWriteOnALocalBusEndsOnceWithItsLastByte) {
    const std::string data = MessageBytes();
    struct Row {
        const char* kind;
        std::function<Ends(ViStatus&, ViUInt32&)> write;
    };
    const std::vector<Row> rows = {
        {"GPIB through viOpen",
         [&data](ViStatus& status, ViUInt32& sent) {
             visatest::FakeGpib bus;
             bus.AddListener(0, 5, 0, "");
             ViSession vi = 0;
             EXPECT_EQ(viOpen(RM(), "GPIB0::5::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
             bus.ClearLog();
             status = WriteAll(vi, data, sent);
             const Ends ends = GpibEnds(bus.NewLog());
             viClose(vi);
             return ends;
         }},
        {"USBTMC behind the traffic hook",
         [&data](ViStatus& status, ViUInt32& sent) {
             auto bus = std::make_shared<visatest::FakeUsbBus>();
             auto device = std::make_shared<visatest::FakeUsb488>();
             bus->devices.push_back(device);
             qevisa::CSessionHook hook(std::make_unique<qevisa::CSessionUSBTMC>(bus));
             EXPECT_EQ(hook.OpenConnection("USB0::0x1234::0x5678::MY123::0::INSTR", 0, 0), VI_SUCCESS);
             status = hook.Write(reinterpret_cast<const ViByte*>(data.data()),
                                 static_cast<ViUInt32>(data.size()), &sent);
             EXPECT_EQ(device->received, data);
             EXPECT_TRUE(device->problems.empty());
             return UsbtmcEnds(device->out);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        ViStatus status = VI_ERROR_SYSTEM_ERROR;
        ViUInt32 sent = 0;
        const Ends ends = row.write(status, sent);
        EXPECT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(sent, kMessageSize);
        EXPECT_EQ(ends, Ends{kMessageSize});
    }
}

TEST(MessageEnd, AReplyEndingWithARecordIsNotReadPast) {
    // The reply's end comes with the last byte of the first record's worth:
    // the read ends there, asks the instrument for nothing more and says the
    // message ended.
    auto bus = std::make_shared<visatest::FakeUsbBus>();
    auto device = std::make_shared<visatest::FakeUsb488>();
    bus->devices.push_back(device);
    const std::string reply(qevisa::kTrafficDataSize, 'r');
    device->replies.push_back(reply);
    qevisa::CSessionHook hook(std::make_unique<qevisa::CSessionUSBTMC>(bus));
    ASSERT_EQ(hook.OpenConnection("USB0::0x1234::0x5678::MY123::0::INSTR", 0, 0), VI_SUCCESS);
    ASSERT_EQ(hook.SetAttribute(VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(hook.SetAttribute(VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
    std::string got(2 * reply.size(), '\0');
    ViUInt32 n = 0;
    EXPECT_EQ(hook.Read(reinterpret_cast<ViByte*>(got.data()), static_cast<ViUInt32>(got.size()), &n),
              VI_SUCCESS);
    EXPECT_EQ(n, reply.size());
    EXPECT_TRUE(got.compare(0, n, reply) == 0);
    std::size_t requests = 0;
    for (const auto& t : device->out)
        requests += !t.empty() && t[0] == 2 ? 1 : 0; // REQUEST_DEV_DEP_MSG_IN
    EXPECT_EQ(requests, 1u);
}

TEST(MessageEnd, ALongVxi11WriteIsOneMessageTheInstrumentTakesWhole) {
    EXPECT_EQ(visatest::RunInNamespace([] {
                  const pid_t rpcbind = visatest::StartRpcbind("", "127.0.0.1");
                  p9ksim::SimServer sim;
                  p9ksim::Vxi11Server core(sim);
                  ASSERT_TRUE(core.Start("127.0.0.1", 0, true));
                  ViSession vi = 0;
                  ASSERT_EQ(viOpen(RM(), "TCPIP::127.0.0.1::INSTR", VI_NULL, 2000, &vi), VI_SUCCESS);
                  viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000);
                  const std::string block = MessageBytes();
                  const std::string length = std::to_string(block.size());
                  const std::string command =
                      "MEM:DATA \"W1\",#" + std::to_string(length.size()) + length + block + "\n";
                  const std::size_t before = core.CallLog().size();
                  ViUInt32 sent = 0;
                  EXPECT_EQ(WriteAll(vi, command, sent), VI_SUCCESS);
                  EXPECT_EQ(sent, command.size());
                  const std::vector<std::string> log = core.CallLog();
                  EXPECT_EQ(Vxi11Ends({log.begin() + static_cast<std::ptrdiff_t>(before), log.end()}),
                            Ends{command.size()});
                  // The instrument took one block and gives it back whole; the
                  // reply, too, is longer than a record.
                  ASSERT_EQ(WriteAll(vi, "MEM:DATA? \"W1\"\n", sent), VI_SUCCESS);
                  std::string reply(command.size() + 100, '\0');
                  ViUInt32 got = 0;
                  EXPECT_EQ(viRead(vi, reinterpret_cast<ViByte*>(reply.data()),
                                   static_cast<ViUInt32>(reply.size()), &got),
                            VI_SUCCESS_TERM_CHAR);
                  reply.resize(got);
                  EXPECT_TRUE(reply == "#" + std::to_string(length.size()) + length + block + "\n");
                  ASSERT_EQ(WriteAll(vi, "SYST:ERR?\n", sent), VI_SUCCESS);
                  char error[256] = {};
                  EXPECT_EQ(viRead(vi, reinterpret_cast<ViByte*>(error), sizeof error - 1, &got),
                            VI_SUCCESS_TERM_CHAR);
                  EXPECT_EQ(std::string(error, 3), "+0,");
                  viClose(vi);
                  core.Stop();
                  visatest::StopProcess(rpcbind);
              }),
              "");
}

} // namespace
