// Find lists: the search over the transport kinds, the descriptors and
// attributes handed out, and the lifetime of the search thread.
#include "FindPattern.h"
#include "ResourceManager.h"
#include "SessionFindList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using qevisa::CResourceManager;
using qevisa::CSessionFindList;
using qevisa::ISession;

namespace {

// Opens once; everything waiting for it then goes on.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }
    // False when it stayed shut for the whole time.
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// What one transport prototype reports: fixed records, optionally only after
// its gate has opened; it notes the expression it was given and its end.
// Optionally it waits a while for another kind's end before reporting
// (noting whether that came) and opens a gate of its own when it ends.
struct Kind {
    std::vector<std::string> records;
    Gate* gate = nullptr;
    std::string* expression = nullptr;
    std::atomic<bool>* ended = nullptr;
    Gate* awaits = nullptr;
    std::atomic<bool>* awaited = nullptr;
    Gate* opensAtEnd = nullptr;
    bool throws = false;      // ends its listing, after its records, with an exception
    bool outOfMemory = false; // the exception is a lack of memory
};

class Lister : public qevisa::CBaseSession {
public:
    explicit Lister(Kind kind) : m_kind(std::move(kind)) {}
    ViStatus ListResources(const char* expr, qevisa::FindRecordCallback callback, void* context) override {
        if (m_kind.expression != nullptr)
            *m_kind.expression = expr;
        if (m_kind.gate != nullptr)
            m_kind.gate->Wait();
        if (m_kind.awaits != nullptr)
            m_kind.awaited->store(m_kind.awaits->WaitFor(std::chrono::seconds(5)));
        for (const auto& r : m_kind.records)
            callback(this, r.c_str(), context);
        if (m_kind.ended != nullptr)
            m_kind.ended->store(true);
        if (m_kind.opensAtEnd != nullptr)
            m_kind.opensAtEnd->Open();
        if (m_kind.throws && m_kind.outOfMemory)
            throw std::bad_alloc();
        if (m_kind.throws)
            throw std::runtime_error("listing failed");
        return VI_ERROR_RSRC_NFOUND; // the search ignores it
    }

private:
    Kind m_kind;
};

std::function<std::vector<std::unique_ptr<ISession>>()> Kinds(std::vector<Kind> kinds) {
    return [kinds] {
        std::vector<std::unique_ptr<ISession>> list;
        for (const auto& k : kinds)
            list.push_back(std::make_unique<Lister>(k));
        return list;
    };
}

std::string Attribute(ISession* list, ViAttr attr) {
    char text[VI_FIND_BUFLEN + 16];
    std::memset(text, '#', sizeof text);
    const ViStatus status = list->GetAttribute(attr, text);
    return status == VI_SUCCESS ? std::string(text) : "status " + std::to_string(status);
}

const std::string kSocket = "TCPIP::10.0.0.7::5025::SOCKET\nVendor\nP9K\n123\nfree\n10.0.0.7";

} // namespace

TEST(FindList, DescriptorsCarryTheResourceAndTheInformationText) {
    const std::string longField(300, 'x');
    struct Case {
        std::string record;
        std::string descriptor;
    } cases[] = {
        {kSocket, std::string("TCPIP::10.0.0.7::5025::SOCKET") + '\0' + "\tfree\tP9K 123\t10.0.0.7\t" + '\0'},
        {"ASRL1::INSTR", std::string("ASRL1::INSTR") + '\0' + "\t\t \t\t" + '\0'},
        {"ASRL1::INSTR\n\n\n\n\n\n\n", std::string("ASRL1::INSTR") + '\0' + "\t\t \t\t" + '\0'},
        // Texts from the network are long at will: the whole stays in 256 bytes.
        {"R\n\n" + longField, "R" + std::string(1, '\0') + "\t\t" + longField.substr(0, 251) + '\0'},
        {longField, longField.substr(0, 254) + std::string(2, '\0')},
    };
    for (const auto& c : cases) {
        const std::string d = CSessionFindList::Descriptor(c.record);
        EXPECT_EQ(d, c.descriptor) << c.record.substr(0, 40);
        EXPECT_LE(d.size(), static_cast<size_t>(VI_FIND_BUFLEN));
    }
}

TEST(FindList, WithACountReturnsAllRecordsInOrderOnceTheSearchEnded) {
    CResourceManager rm;
    Gate gate;
    std::atomic<bool> ended{false};
    rm.SetFindPrototypes(Kinds({{{"A::1", "A::2"}, nullptr, nullptr, nullptr},
                                {{}, nullptr, nullptr, nullptr},
                                {{"B::1"}, &gate, nullptr, &ended}}));
    std::thread opener([&] { gate.Open(); });
    ISession* list = nullptr;
    ViUInt32 count = 99;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(rm.FindRsrc("?*", &list, &count, desc), VI_SUCCESS);
    opener.join();
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(desc, "A::1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rm.Lookup(list->GetHandle()).get(), list);
    EXPECT_EQ(list->FindNext(desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "A::2");
    EXPECT_EQ(list->FindNext(desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "B::1");
    std::strcpy(desc, "untouched");
    EXPECT_EQ(list->FindNext(desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_STREQ(desc, "untouched");
    EXPECT_EQ(rm.Close(list->GetHandle()), VI_SUCCESS);
}

TEST(FindList, WithoutACountReturnsAtTheFirstRecordAndHandsOutTheRestAsTheyCome) {
    CResourceManager rm;
    Gate gate;
    rm.SetFindPrototypes(Kinds({{{"A::1"}, nullptr, nullptr, nullptr}, {{"B::1"}, &gate, nullptr, nullptr}}));
    ISession* list = nullptr;
    char desc[VI_FIND_BUFLEN];
    // The second kind has not reported yet: the first record is there already.
    ASSERT_EQ(rm.FindRsrc("", &list, nullptr, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "A::1");
    std::thread opener([&] { gate.Open(); });
    EXPECT_EQ(list->FindNext(desc), VI_SUCCESS); // waits for the second kind
    EXPECT_STREQ(desc, "B::1");
    EXPECT_EQ(list->FindNext(desc), VI_ERROR_RSRC_NFOUND);
    opener.join();
}

TEST(FindList, KindsAreAskedAtTheSameTimeAndTheirRecordsGoOutInTheirOrder) {
    // The first kind reports only once the later ones have ended: they must
    // have been asked while it was still listening.
    CResourceManager rm;
    Gate secondEnded, thirdEnded;
    std::atomic<bool> sawSecond{false}, sawThird{false};
    Kind first, second, third;
    first.records = {"A::1", "A::2"};
    first.awaits = &secondEnded;
    first.awaited = &sawSecond;
    second.records = {"B::1"};
    second.awaits = &thirdEnded;
    second.awaited = &sawThird;
    second.opensAtEnd = &secondEnded;
    third.records = {"C::1", "C::2"};
    third.opensAtEnd = &thirdEnded;
    rm.SetFindPrototypes(Kinds({first, second, third}));
    for (const bool counted : {true, false}) {
        ISession* list = nullptr;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN];
        ASSERT_EQ(rm.FindRsrc("?*", &list, counted ? &count : nullptr, desc), VI_SUCCESS);
        std::vector<std::string> names{desc};
        while (list->FindNext(desc) == VI_SUCCESS)
            names.emplace_back(desc);
        EXPECT_EQ(names, (std::vector<std::string>{"A::1", "A::2", "B::1", "C::1", "C::2"})) << counted;
        if (counted) {
            EXPECT_EQ(count, 5u);
        }
        EXPECT_TRUE(sawSecond.load());
        EXPECT_TRUE(sawThird.load());
        EXPECT_EQ(rm.Close(list->GetHandle()), VI_SUCCESS);
    }
}

TEST(FindList, ClosingWaitsForARunningSearch) {
    CResourceManager rm;
    Gate gate;
    std::atomic<bool> ended{false};
    rm.SetFindPrototypes(Kinds({{{"A::1"}, nullptr, nullptr, nullptr}, {{"B::1"}, &gate, nullptr, &ended}}));
    ISession* list = nullptr;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(rm.FindRsrc("", &list, nullptr, desc), VI_SUCCESS);
    std::atomic<bool> closing{false};
    std::thread opener([&] {
        while (!closing.load())
            std::this_thread::yield();
        gate.Open();
    });
    closing.store(true);
    EXPECT_EQ(rm.Close(list->GetHandle()), VI_SUCCESS);
    EXPECT_TRUE(ended.load());
    opener.join();
}

TEST(FindList, AttributesCopyFieldsOfTheRecordLastHandedOut) {
    CResourceManager rm;
    const std::string longModel(400, 'M');
    rm.SetFindPrototypes(
        Kinds({{{kSocket, "GPIB0::5::INSTR\nMaker\n" + longModel + "\nS9"}, nullptr, nullptr, nullptr}}));
    ISession* list = nullptr;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(rm.FindRsrc("?*", &list, nullptr, desc), VI_SUCCESS);
    struct Case {
        ViAttr attr;
        std::string first, second;
    } cases[] = {
        {VI_ATTR_MANF_NAME, "Vendor", "Maker"},
        {VI_ATTR_MODEL_NAME, "P9K", longModel.substr(0, VI_FIND_BUFLEN - 1)},
        {VI_ATTR_USB_SERIAL_NUM, "123", "S9"},
        {VI_ATTR_FIND_STATE, "free", ""},
        {VI_ATTR_TCPIP_ADDR, "10.0.0.7", ""},
        {VI_ATTR_TMO_VALUE, "status " + std::to_string(VI_ERROR_NSUP_ATTR),
         "status " + std::to_string(VI_ERROR_NSUP_ATTR)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Attribute(list, c.attr), c.first) << std::hex << c.attr;
    ASSERT_EQ(list->FindNext(desc), VI_SUCCESS);
    for (const auto& c : cases)
        EXPECT_EQ(Attribute(list, c.attr), c.second) << std::hex << c.attr;
    EXPECT_EQ(list->SetAttribute(VI_ATTR_TMO_VALUE, 1), VI_ERROR_NSUP_ATTR);
    // A descriptor buffer the caller left out is not written.
    EXPECT_EQ(list->FindNext(nullptr), VI_ERROR_RSRC_NFOUND);
}

TEST(FindList, PlainTextsReachTheTransportsAndPatternsSelectResourceStrings) {
    // The transports look for a plain text in their records themselves; a
    // pattern reaches them empty and selects from all they list.
    const std::vector<std::string> listed = {
        "ASRL1::INSTR\n\n\n\nfree",
        "TCPIP0::gen9.test::5025::SOCKET\nVendor\nP9K\n777\nFREE\n192.0.2.9",
        "TCPIP0::gen9.test::inst0::INSTR\nTorvel\nP9K\n100234\n",
        "USB0::0x1234::0x5678::MY123::0::INSTR\nTorvel\nSCOPE2000\nMY123\n",
        "USB::0::0::FT1234::RAW\nVendor\nSerial\nFT1234\n",
    };
    struct Case {
        std::string expr;
        std::string handedOn;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"?*",
         "",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET", "TCPIP0::gen9.test::inst0::INSTR",
          "USB0::0x1234::0x5678::MY123::0::INSTR", "USB::0::0::FT1234::RAW"}},
        {"?*::INSTR",
         "",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::inst0::INSTR", "USB0::0x1234::0x5678::MY123::0::INSTR"}},
        {"TCPIP?*::INSTR", "", {"TCPIP0::gen9.test::inst0::INSTR"}},
        {"tcpip?*", "", {"TCPIP0::gen9.test::5025::SOCKET", "TCPIP0::gen9.test::inst0::INSTR"}},
        {"?*SOCKET|ASRL?*", "", {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET"}},
        {"USB?*INSTR", "", {"USB0::0x1234::0x5678::MY123::0::INSTR"}},
        // A "]" first in a list is one of its characters, and so is a "{" behind it.
        {"[]{]?*", "", {}},
        {"[]{A]SRL?*", "", {"ASRL1::INSTR"}},
        // Whole resource strings as alternatives stay a pattern.
        {"ASRL1::INSTR|TCPIP0::gen9.test::inst0::INSTR",
         "",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::inst0::INSTR"}},
        {"TCPIP0::gen9.test::5025::SOCKET|ASRL1::INSTR",
         "",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET"}},
        // One whole resource string among names is enough, in either case.
        {"gen9.test::5025|usb::0::0::ft1234::raw", "", {"USB::0::0::FT1234::RAW"}},
        // A serial port's string is a whole resource string too.
        {"ASRL1::INSTR|ASRL2::INSTR", "", {"ASRL1::INSTR"}},
        {"asrl1::instr|gen9.test", "", {"ASRL1::INSTR"}},
        // A condition the list cannot evaluate is refused; nobody is asked.
        {"?*INSTR{VI_ATTR_MANF_ID==0x1234}", "unset", {}},
        {"(GPIB?*", "unset", {}},
        // Plain texts are the transports' to look for; these list everything.
        {"P9K",
         "P9K",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET", "TCPIP0::gen9.test::inst0::INSTR",
          "USB0::0x1234::0x5678::MY123::0::INSTR", "USB::0::0::FT1234::RAW"}},
        {"P9K; X1",
         "P9K; X1",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET", "TCPIP0::gen9.test::inst0::INSTR",
          "USB0::0x1234::0x5678::MY123::0::INSTR", "USB::0::0::FT1234::RAW"}},
        // "|" separates names as ";" and "," do.
        {"192.0.2.9|gen9.test",
         "192.0.2.9|gen9.test",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET", "TCPIP0::gen9.test::inst0::INSTR",
          "USB0::0x1234::0x5678::MY123::0::INSTR", "USB::0::0::FT1234::RAW"}},
        // Names may hold "::" (a host's device or port) and still be names.
        {"192.0.2.9::inst0|gen9.test::5025",
         "192.0.2.9::inst0|gen9.test::5025",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET", "TCPIP0::gen9.test::inst0::INSTR",
          "USB0::0x1234::0x5678::MY123::0::INSTR", "USB::0::0::FT1234::RAW"}},
        {"gen9.test::5025 | 192.0.2.9",
         "gen9.test::5025 | 192.0.2.9",
         {"ASRL1::INSTR", "TCPIP0::gen9.test::5025::SOCKET", "TCPIP0::gen9.test::inst0::INSTR",
          "USB0::0x1234::0x5678::MY123::0::INSTR", "USB::0::0::FT1234::RAW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        CResourceManager rm;
        std::string seen = "unset";
        rm.SetFindPrototypes(Kinds({{listed, nullptr, &seen, nullptr}}));
        ISession* list = nullptr;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN];
        std::vector<std::string> found;
        ViStatus status = rm.FindRsrc(c.expr.c_str(), &list, &count, desc);
        EXPECT_EQ(seen, c.handedOn);
        while (status == VI_SUCCESS) {
            found.emplace_back(desc);
            status = list->FindNext(desc);
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(count, c.found.size());
    }
}

TEST(FindList, PatternsFollowTheVisaGrammarInEitherCase) {
    struct Case {
        const char* pattern;
        const char* resource;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"?*", "ASRL1::INSTR", true},
        {"?*", "", true},
        {"ASRL?", "ASRL1", true},
        {"ASRL?", "ASRL12", false},
        {"ASRL[0-9]*::INSTR", "ASRL12::INSTR", true},
        {"ASRL[0-9]*::INSTR", "ASRL::INSTR", true},
        {"ASRL[0-9]+::INSTR", "ASRL::INSTR", false},
        {"ASRL[^0-9]::INSTR", "ASRL1::INSTR", false},
        {"ASRL[^0-9]::INSTR", "ASRLX::INSTR", true},
        {"[^a]", "A", false},
        {"GPIB?*INSTR", "GPIB0::2::INSTR", true},
        {"GPIB?*INSTR", "GPIB0::2::INTFC", false},
        {"gpib?*instr", "GPIB0::2::INSTR", true},
        {"GPIB(0|1)::?*", "GPIB1::5::INSTR", true},
        {"GPIB(0|1)::?*", "GPIB2::5::INSTR", false},
        {"(GPIB|VXI)?*INSTR", "VXI0::1::INSTR", true},
        {"TCPIP0::1\\.2::?*", "TCPIP0::1.2::INSTR", true},
        {"\\?", "?", true},
        {"\\?", "A", false},
        {"a\\*", "A*", true},
        {"?*SOCKET|ASRL?*", "ASRL1::INSTR", true},
        {"(ab)*", "ABAB", true},
        {"(ab)*", "ABA", false},
        {"[]a]", "]", true},
        {"[a-]", "-", true},
        {"?*{VI_ATTR_GPIB_SECONDARY_ADDR > 0}", "GPIB0::2::3::INSTR", true},
        // Patterns that do not parse match nothing.
        {"(GPIB", "GPIB", false},
        {"GPIB)", "GPIB)", false},
        {"[abc", "a", false},
        {"ab\\", "ab", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qevisa::MatchesFindPattern(c.pattern, c.resource), c.matches)
            << c.pattern << " on " << c.resource;
    // Time grows with the lengths, never with the ways a pattern can match.
    const std::string nested = "(((?*)*)*)*X";
    EXPECT_FALSE(qevisa::MatchesFindPattern(nested, std::string(200, 'A')));
    EXPECT_FALSE(qevisa::MatchesFindPattern(std::string(5000, '('), "A"));
    for (const char* plain : {"P9K", "P9K; X1", "П9К, P9K", "TCPIP"})
        EXPECT_FALSE(qevisa::IsFindPattern(plain)) << plain;
    for (const char* pattern : {"?*", "A*", "[AB]", "A|B", "A\\B", "A{B}"})
        EXPECT_TRUE(qevisa::IsFindPattern(pattern)) << pattern;
}

TEST(FindList, WithoutAHandleOrAMatchNoListStays) {
    CResourceManager rm;
    rm.SetFindPrototypes(Kinds({{{"A::1", "A::2"}, nullptr, nullptr, nullptr}}));
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(rm.FindRsrc("", nullptr, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "A::1");
    EXPECT_EQ(rm.SessionCount(), 0u);

    rm.SetFindPrototypes(Kinds({{{}, nullptr, nullptr, nullptr}, {{}, nullptr, nullptr, nullptr}}));
    ISession* list = reinterpret_cast<ISession*>(&rm);
    count = 7;
    std::strcpy(desc, "untouched");
    EXPECT_EQ(rm.FindRsrc("?*", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(desc, "untouched");
    EXPECT_EQ(rm.SessionCount(), 0u);
}

namespace {

// The expression is refused with VI_ERROR_INV_EXPR: no list, no transport asked.
void ExpectRefusedBeforeAnySearch(const char* expression) {
    SCOPED_TRACE(expression);
    CResourceManager rm;
    std::string asked = "not asked";
    rm.SetFindPrototypes(Kinds({{{"TCPIP0::10.0.0.7::inst0::INSTR"}, nullptr, &asked, nullptr}}));
    ISession* list = nullptr;
    ViUInt32 count = 7;
    char desc[VI_FIND_BUFLEN];
    std::strcpy(desc, "untouched");
    EXPECT_EQ(rm.FindRsrc(expression, &list, &count, desc), VI_ERROR_INV_EXPR);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(desc, "untouched");
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(rm.SessionCount(), 0u);
    EXPECT_EQ(asked, "not asked");
}

} // namespace

TEST(FindList, ConditionsOnAttributesAreRefusedNotIgnored) {
    for (const char* expression : {"TCPIP?*INSTR{VI_ATTR_MANF_ID==0x1234}", "?*{VI_ATTR_MANF_ID==0x1234}",
                                   "TCPIP?*INSTR{}", "[]{]?*{VI_ATTR_MANF_ID==0x1234}"})
        ExpectRefusedBeforeAnySearch(expression);
    CResourceManager rm;
    std::string asked = "not asked";
    rm.SetFindPrototypes(Kinds({{{"TCPIP0::10.0.0.7::inst0::INSTR"}, nullptr, &asked, nullptr}}));
    // A brace inside a character list is a character, not a condition.
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(rm.FindRsrc("TCPIP?*INSTR[{]*", nullptr, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(asked, "");
}

TEST(FindList, PatternsThatDoNotParseAreRefusedBeforeAnySearch) {
    // A typing mistake is told at once, not answered with "nothing found"
    // after a search of the network.
    for (const char* expression : {"[",
                                   "?*[",
                                   "TCPIP?*::INSTR)",
                                   "(TCPIP?*::INSTR",
                                   "TCPIP?*\\",
                                   "TCPIP?*INSTR}",
                                   "?*}",
                                   "}",
                                   "TCPIP0::192.0.2.2::inst0::INSTR}",
                                   "HONEST1}",
                                   "192.0.2.2}",
                                   "(?*",
                                   "?*)",
                                   "[A",
                                   "(",
                                   ")",
                                   "ASRL1::INSTR|(",
                                   "ASRL1::INSTR|)",
                                   "P9K(",
                                   "P9K)",
                                   "(P9K",
                                   "(P9K))",
                                   "gen9.test|("})
        ExpectRefusedBeforeAnySearch(expression);
}

TEST(FindList, PatternsLongerThanTheCapAreRefusedAndOnesAtItSearch) {
    // 1024 characters are read; a longer pattern is refused, even one that
    // would match everything, so that the caller learns why nothing came.
    std::string atCap;
    while (atCap.size() < 1024)
        atCap += "?*";
    ExpectRefusedBeforeAnySearch((atCap + "?").c_str());
    ExpectRefusedBeforeAnySearch((atCap + atCap).c_str());
    ExpectRefusedBeforeAnySearch(("TCPIP?*" + std::string(1020, 'A')).c_str());
    CResourceManager rm;
    rm.SetFindPrototypes(Kinds({{{"TCPIP0::10.0.0.7::inst0::INSTR"}}}));
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(rm.FindRsrc(atCap.c_str(), nullptr, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(desc, "TCPIP0::10.0.0.7::inst0::INSTR");
}

TEST(FindList, ClosingTheResourceManagerEndsAWaitingSearch) {
    // The gate outlives the manager, whose end waits for the kind still
    // waking up on it.
    Gate never;
    CResourceManager rm;
    std::atomic<bool> firstEnded{false};
    rm.SetFindPrototypes(
        Kinds({{{"A::1"}, nullptr, nullptr, &firstEnded}, {{"B::1"}, &never, nullptr, nullptr}}));
    std::atomic<bool> returned{false};
    ViUInt32 count = 0;
    ViStatus status = VI_ERROR_SYSTEM_ERROR;
    std::thread caller([&] {
        char desc[VI_FIND_BUFLEN];
        ISession* list = nullptr; // kept by the manager: its end waits for the blocked kind
        status = rm.FindRsrc("", &list, &count, desc);
        returned = true;
    });
    while (!firstEnded)
        std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    ViSession manager = 0;
    ASSERT_EQ(viOpenDefaultRM(&manager), VI_SUCCESS);
    EXPECT_EQ(viClose(manager), VI_SUCCESS);
    // Returns with what was found; the blocked kind is let go only afterwards.
    while (!returned)
        std::this_thread::yield();
    never.Open();
    caller.join();
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(count, 1u);
}

// A transport whose listing ends in an exception hands out what it reported,
// and the other kinds go on; the end of the list then says the search was
// not whole, and why (VI_ERROR_ALLOC for a lack of memory,
// VI_ERROR_SYSTEM_ERROR for any other exception), instead of that there is
// nothing more. A list that cannot even make its transports ends the same way.
TEST(FindList, ATransportThatFailsIsReportedAtTheEndOfTheList) {
    CResourceManager rm;
    Kind failing{{"A::1"}};
    failing.throws = true;
    rm.SetFindPrototypes(Kinds({failing, {{"B::1"}}}));
    ISession* list = nullptr;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(rm.FindRsrc("", &list, &count, desc), VI_SUCCESS);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "A::1");
    EXPECT_EQ(list->FindNext(desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "B::1");
    std::strcpy(desc, "untouched");
    EXPECT_EQ(list->FindNext(desc), VI_ERROR_SYSTEM_ERROR);
    EXPECT_STREQ(desc, "untouched");

    Kind empty{{}};
    empty.throws = true;
    rm.SetFindPrototypes(Kinds({{{}}, empty}));
    count = 7;
    EXPECT_EQ(rm.FindRsrc("", nullptr, &count, desc), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(count, 0u);

    Kind starved{{"C::1"}};
    starved.throws = true;
    starved.outOfMemory = true;
    rm.SetFindPrototypes(Kinds({{{"B::1"}}, starved}));
    ASSERT_EQ(rm.FindRsrc("", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list->FindNext(desc), VI_SUCCESS);
    EXPECT_EQ(list->FindNext(desc), VI_ERROR_ALLOC);

    rm.SetFindPrototypes([]() -> std::vector<std::unique_ptr<ISession>> { throw std::bad_alloc(); });
    EXPECT_EQ(rm.FindRsrc("", nullptr, &count, desc), VI_ERROR_ALLOC);
    rm.SetFindPrototypes([]() -> std::vector<std::unique_ptr<ISession>> { throw std::runtime_error("x"); });
    EXPECT_EQ(rm.FindRsrc("", nullptr, &count, desc), VI_ERROR_SYSTEM_ERROR);
    // A search where every kind ended well still ends in "no more".
    rm.SetFindPrototypes(Kinds({{{}}}));
    EXPECT_EQ(rm.FindRsrc("", nullptr, &count, desc), VI_ERROR_RSRC_NFOUND);
}
