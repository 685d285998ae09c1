// The hand-written ONC RPC pieces of the VXI-11 session: the calls' bytes and
// the replies read from fake byte streams (fragments, lengths, counts).
#include "Vxi11Rpc.h"
#include "visa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The using-directive stays inside this file when test sources are compiled in batches.
namespace vxi11_rpc_test {
using namespace qevisa;

std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        rpc::PutWord(out, w);
    return out;
}

std::string Mark(uint32_t length, bool last = true) {
    return Words({(last ? 0x80000000u : 0u) | length});
}

// The accepted, successful reply header (AUTH_NULL verifier): 24 bytes.
std::string ReplyHeader(uint32_t xid) {
    return Words({xid, 1, 0, 0, 0, 0});
}

// A byte stream handing out at most `piece` bytes per read.
struct FakeStream {
    std::string bytes;
    std::size_t at = 0;
    ViUInt32 piece = 1u << 30;
    int reads = 0;

    // holding: the reader is told that every byte not yet taken is there.
    rpc::CReplyReader Reader(uint64_t bound = 1u << 20, bool holding = false) {
        rpc::CReplyReader::Ready ready;
        if (holding)
            ready = [this] { return static_cast<ViUInt32>(bytes.size() - at); };
        return rpc::CReplyReader(
            [this](ViByte* buf, ViUInt32 count, ViUInt32* got) -> ViStatus {
                ++reads;
                const std::size_t n = std::min<std::size_t>({count, piece, bytes.size() - at});
                std::copy_n(bytes.data() + at, n, buf);
                at += n;
                *got = static_cast<ViUInt32>(n);
                return n == 0 ? VI_ERROR_TMO : VI_SUCCESS;
            },
            bound, std::move(ready));
    }
};

// The status of reading the read reply to transaction 1003, of up to the
// buffer's size, from the stream within the bound.
ViStatus ReadReplyWithin(FakeStream& stream, uint64_t bound, std::vector<ViByte>& buf) {
    rpc::CReplyReader reader = stream.Reader(bound);
    uint32_t error = 0, reason = 0;
    ViUInt32 got = 0;
    const ViStatus status = reader.Begin(1003);
    if (status != VI_SUCCESS)
        return status;
    return rpc::ReadReadReply(reader, buf.data(), static_cast<ViUInt32>(buf.size()), error, reason, got);
}

TEST(Vxi11Rpc, CallsCarryTheWordsOfTheProtocol) {
    EXPECT_EQ(rpc::GetPortCall(1000), Words({1000, 0, 2, 100000, 2, 3, 0, 0, 0, 0, 395183, 1, 6, 0}));
    EXPECT_EQ(rpc::CallHeader(1003, 395183, 1, 12), Words({1003, 0, 2, 0x0607AF, 1, 12, 0, 0, 0, 0}));
    EXPECT_EQ(rpc::RecordMark(60), std::string("\x80\x00\x00\x3C", 4));
    const std::vector<std::pair<uint32_t, uint32_t>> pads = {{0, 0}, {5, 3}, {6, 2},
                                                             {7, 1}, {8, 0}, {65475, 1}};
    for (const auto& [n, pad] : pads)
        EXPECT_EQ(rpc::PadLength(n), pad) << n;
}

TEST(Vxi11Rpc, GetPortRepliesAreChecked) {
    struct Case {
        const char* name;
        std::string datagram;
        uint16_t port;
    };
    const std::string good = Words({1001, 1, 0, 0, 0, 0, 4321});
    const std::vector<Case> cases = {
        {"accepted", good, 4321},
        {"with verifier body", Words({1001, 1, 0, 0, 5, 0x41414141, 0x41000000, 0, 4321}), 4321},
        {"27 bytes", good.substr(0, 27), 0},
        {"other xid", Words({1002, 1, 0, 0, 0, 0, 4321}), 0},
        {"a call", Words({1001, 0, 0, 0, 0, 0, 4321}), 0},
        {"denied", Words({1001, 1, 1, 0, 0, 0, 4321}), 0},
        {"program unavailable", Words({1001, 1, 0, 0, 0, 1, 4321}), 0},
        {"port 0", Words({1001, 1, 0, 0, 0, 0, 0}), 0},
        {"port beyond 65535", Words({1001, 1, 0, 0, 0, 0, 65536}), 0},
        {"verifier longer than the datagram", Words({1001, 1, 0, 0, 400, 0, 4321}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rpc::GetPortReply(reinterpret_cast<const unsigned char*>(c.datagram.data()),
                                    c.datagram.size(), 1001),
                  c.port)
            << c.name;
    }
}

TEST(Vxi11Rpc, ReadRepliesGoIntoTheCallersCountOnly) {
    struct Case {
        const char* name;
        std::string stream;
        ViUInt32 count;
        ViStatus status;
        std::string data;
        ViStatus mapped; // the read's status when the reply was whole
    };
    auto reply = [](uint32_t error, uint32_t reason, const std::string& data, std::string pad) {
        return ReplyHeader(1003) + Words({error, reason, static_cast<uint32_t>(data.size())}) + data + pad;
    };
    const std::string twelve = "0123456789AB";
    const std::string r12 = reply(0, 4, twelve, "");
    const std::string r5 = reply(0, 4, "HELLO", std::string(3, '\0'));
    const std::string r12count = reply(0, 1, twelve, "");
    std::string whole;
    for (int i = 0; i < 1001; ++i)
        whole.push_back(static_cast<char>('a' + i % 26));
    const std::string half = whole.substr(0, 500);
    // The same reply cut after four bytes of its data, the rest a fragment of its own.
    auto split = [](const std::string& r, const std::string& more) {
        const std::size_t cut = r.size() - 8;
        return Mark(static_cast<uint32_t>(cut), false) + r.substr(0, cut) +
               Mark(static_cast<uint32_t>(8 + more.size())) + r.substr(cut) + more;
    };
    const std::vector<Case> cases = {
        {"12 bytes with END", Mark(static_cast<uint32_t>(r12.size())) + r12, 1000, VI_SUCCESS, twelve,
         VI_SUCCESS_TERM_CHAR},
        {"request count reached", Mark(static_cast<uint32_t>(r12count.size())) + r12count, 12, VI_SUCCESS,
         twelve, VI_SUCCESS_MAX_CNT},
        {"padding after 5 bytes", Mark(static_cast<uint32_t>(r5.size())) + r5, 1000, VI_SUCCESS, "HELLO",
         VI_SUCCESS_TERM_CHAR},
        {"more data than asked", Mark(static_cast<uint32_t>(r12.size())) + r12, 11, VI_ERROR_IO, "", 0},
        {"seven bytes of padding", Mark(static_cast<uint32_t>(r5.size() + 4)) + r5 + std::string(4, '\0'),
         1000, VI_ERROR_IO, "", 0},
        {"eight bytes after the data",
         Mark(static_cast<uint32_t>(r12.size() + 8)) + r12 + std::string(8, '\0'), 1000, VI_ERROR_IO, "", 0},
        {"12 bytes in two fragments", split(r12, ""), 1000, VI_SUCCESS, twelve, VI_SUCCESS_TERM_CHAR},
        {"eight bytes after the data, in the next fragment", split(r12, std::string(8, '\0')), 1000,
         VI_ERROR_IO, "", 0},
        {"the data in one fragment, eight bytes after them in the next",
         Mark(static_cast<uint32_t>(r12.size()), false) + r12 + Mark(8) + std::string(8, '\0'), 1000,
         VI_ERROR_IO, "", 0},
        {"length beyond the record", Mark(40) + ReplyHeader(1003) + Words({0, 4, 1000}) + "ABCD", 1000,
         VI_ERROR_IO, "", 0},
        {"other transaction", Mark(36) + ReplyHeader(1002) + Words({0, 4, 0}), 1000, VI_ERROR_IO, "", 0},
        {"call instead of reply", Mark(36) + Words({1003, 0, 0, 0, 0, 0}) + Words({0, 4, 0}), 1000,
         VI_ERROR_IO, "", 0},
        {"garbage arguments", Mark(36) + Words({1003, 1, 0, 0, 0, 4}) + Words({0, 4, 0}), 1000, VI_ERROR_IO,
         "", 0},
        {"stream ends", Mark(36) + ReplyHeader(1003), 1000, VI_ERROR_TMO, "", 0},
        {"the record ends inside the data",
         Mark(40, false) + ReplyHeader(1003) + Words({0, 4, 12}) + "0123" + Mark(4) + "4567", 1000,
         VI_ERROR_IO, "", 0},
        // Cut off in its data: what came is handed back with the failure,
        // however the data were read.
        {"1000 bytes cut off after 500", Mark(1036) + ReplyHeader(1003) + Words({0, 4, 1000}) + half, 4096,
         VI_ERROR_TMO, half, 0},
        {"1000 bytes cut off after 500, the record going on",
         Mark(1036, false) + ReplyHeader(1003) + Words({0, 4, 1000}) + half, 4096, VI_ERROR_TMO, half, 0},
        {"12 bytes cut off after 5", Mark(48) + ReplyHeader(1003) + Words({0, 4, 12}) + "01234", 1000,
         VI_ERROR_TMO, "01234", 0},
        {"12 bytes over two fragments cut off after 7",
         Mark(40, false) + ReplyHeader(1003) + Words({0, 4, 12}) + "0123" + Mark(8) + "456", 1000,
         VI_ERROR_TMO, "0123456", 0},
        {"1001 bytes without their padding", Mark(1040) + ReplyHeader(1003) + Words({0, 4, 1001}) + whole,
         4096, VI_ERROR_TMO, whole, 0},
        {"error 15", Mark(36) + ReplyHeader(1003) + Words({15, 0, 0}), 1000, VI_SUCCESS, "", VI_ERROR_TMO},
        {"error 17", Mark(36) + ReplyHeader(1003) + Words({17, 0, 0}), 1000, VI_SUCCESS, "", VI_ERROR_IO},
        {"error 4", Mark(36) + ReplyHeader(1003) + Words({4, 0, 0}), 1000, VI_SUCCESS, "", VI_ERROR_IO},
    };
    for (const auto& c : cases) {
        for (ViUInt32 piece : {1u, 3u, 1u << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            // The caller's buffer is exactly count bytes, so anything beyond
            // it shows in the address sanitizer's tree. Its pattern shows
            // what the reader wrote: the data it hands back, nothing else.
            constexpr ViByte kPattern = 0xA5;
            std::vector<ViByte> buf(c.count, kPattern);
            FakeStream stream{c.stream, 0, piece};
            rpc::CReplyReader reader = stream.Reader();
            uint32_t error = 0, reason = 0;
            ViUInt32 got = 0;
            ViStatus status = reader.Begin(1003);
            if (status == VI_SUCCESS)
                status = rpc::ReadReadReply(reader, buf.data(), c.count, error, reason, got);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), c.data);
            EXPECT_EQ(std::count(buf.begin() + got, buf.end(), kPattern), std::ptrdiff_t{c.count - got})
                << "bytes beyond the data handed back were written";
            if (c.status == VI_SUCCESS) {
                EXPECT_EQ(rpc::ReadStatus(error, reason, got, c.count), c.mapped);
                EXPECT_EQ(stream.at, stream.bytes.size()); // the whole record was taken
            }
        }
    }
}

TEST(Vxi11Rpc, AReplyItsHeaderRefusesIsRefusedWithNothingMoreRead) {
    // Each reply says in one of its first words that it is not the one
    // asked for, then goes on for as long as its peer likes, or stops: the
    // reader takes the mark and the words up to the one that refuses it
    // (the read reply's three words when its length does), and no more.
    std::string fragments;
    for (int i = 0; i < 300; ++i)
        fragments += Mark(1, false) + "A";
    const std::string tail(1000, 'A');
    std::string xidByteByByte;
    for (const char byte : Words({1002}))
        xidByteByByte += Mark(1, false) + byte;
    const struct {
        const char* name;
        std::string stream;
        std::size_t taken;
        bool anyCall; // refused by the header alone, so as a write reply too
    } cases[] = {
        {"more data than asked, in one long fragment",
         Mark(0x7FFFFFFF) + ReplyHeader(1003) + Words({0, 4, 0x7FFF0000}) + tail, 40, false},
        {"more data than asked, its header a fragment of its own",
         Mark(36, false) + ReplyHeader(1003) + Words({0, 4, 0x7FFF0000}) + fragments, 40, false},
        {"another transaction", Mark(0x7FFFFFFF) + ReplyHeader(1002) + Words({0, 4, 1000}) + tail, 8, true},
        {"another transaction, then nothing", Mark(0x7FFFFFFF) + Words({1002, 1, 0, 0, 0}), 8, true},
        {"another transaction, a byte a fragment", xidByteByByte + fragments, 20, true},
        {"a call", Mark(0x7FFFFFFF) + Words({1003, 0}) + tail, 12, true},
        {"denied", Mark(0x7FFFFFFF) + Words({1003, 1, 1, 0, 2, 2}) + tail, 16, true},
        {"denied, then nothing", Mark(0x7FFFFFFF) + Words({1003, 1, 1, 1, 2}), 16, true},
        {"a verifier longer than any", Mark(0x7FFFFFFF) + Words({1003, 1, 0, 0, 401}) + tail, 24, true},
        {"procedure unavailable", Mark(0x7FFFFFFF) + Words({1003, 1, 0, 0, 0, 3}) + tail, 28, true},
        {"procedure unavailable behind a verifier",
         Mark(0x7FFFFFFF) + Words({1003, 1, 0, 1, 5, 0, 0, 3}) + tail, 36, true},
    };
    for (const auto& c : cases) {
        for (ViUInt32 piece : {1u, 3u, 1u << 20}) {
            for (const bool write : {false, true}) {
                if (write && !c.anyCall)
                    continue;
                SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) +
                             (write ? ", write" : ", read"));
                std::vector<ViByte> buf(100);
                FakeStream stream{c.stream, 0, piece};
                rpc::CReplyReader reader = stream.Reader();
                uint32_t error = 0, reason = 0, size = 0;
                ViUInt32 got = 0;
                ViStatus status = reader.Begin(1003, write ? rpc::kWriteReplyBytes : rpc::kReadReplyBytes);
                if (status == VI_SUCCESS)
                    status = write ? rpc::ReadWriteReply(reader, 100, error, size)
                                   : rpc::ReadReadReply(reader, buf.data(), 100, error, reason, got);
                EXPECT_EQ(status, VI_ERROR_IO);
                EXPECT_EQ(got, 0u);
                EXPECT_EQ(stream.at, c.taken);
            }
        }
    }
}

TEST(Vxi11Rpc, WordsTheSourceHoldsAlreadyComeInOneRead) {
    // A reply its socket holds whole: its mark, then everything else at
    // once. One a word refuses, whose peer stopped behind that word, is
    // refused as soon as those words are in, not after a wait for more.
    const std::string data = "0123456789AB";
    const std::string reply = ReplyHeader(1003) + Words({0, 4, 12}) + data;
    for (const bool holding : {false, true}) {
        SCOPED_TRACE(holding ? "held" : "not said to be held");
        FakeStream stream{Mark(static_cast<uint32_t>(reply.size())) + reply};
        rpc::CReplyReader reader = stream.Reader(1u << 20, holding);
        std::vector<ViByte> buf(100);
        uint32_t error = 0, reason = 0;
        ViUInt32 got = 0;
        ViStatus status = reader.Begin(1003, rpc::kReadReplyBytes);
        if (status == VI_SUCCESS)
            status = rpc::ReadReadReply(reader, buf.data(), 100, error, reason, got);
        EXPECT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + got), data);
        EXPECT_EQ(stream.at, stream.bytes.size());
        if (holding)
            EXPECT_EQ(stream.reads, 2);
        else
            EXPECT_GT(stream.reads, 2);

        FakeStream refused{Mark(0x7FFFFFFF) + Words({1002, 1, 0, 0, 0})};
        rpc::CReplyReader refusing = refused.Reader(1u << 20, holding);
        EXPECT_EQ(refusing.Begin(1003, rpc::kReadReplyBytes), VI_ERROR_IO);
    }
}

TEST(Vxi11Rpc, FragmentsAreJoinedUpToTheBound) {
    const std::string data(100, 'x');
    const std::string body = ReplyHeader(1003) + Words({0, 4, 100}) + data;
    // Fragments of 7 bytes, the last one marked.
    std::string stream;
    for (std::size_t at = 0; at < body.size(); at += 7) {
        const std::string piece = body.substr(at, 7);
        stream += Mark(static_cast<uint32_t>(piece.size()), at + 7 >= body.size()) + piece;
    }
    for (uint64_t bound : {uint64_t{1000}, uint64_t{100}}) {
        FakeStream fake{stream};
        std::vector<ViByte> buf(100);
        const ViStatus status = ReadReplyWithin(fake, bound, buf);
        if (bound == 1000) {
            EXPECT_EQ(status, VI_SUCCESS);
            EXPECT_EQ(std::string(buf.begin(), buf.end()), data);
        } else {
            EXPECT_EQ(status, VI_ERROR_IO); // more record than the bound allows
        }
    }
}

TEST(Vxi11Rpc, MarksTakeNothingOfTheBoundAndEmptyFragmentsWithoutEndAreRefused) {
    // A record may come cut into fragments of any size: its bytes count
    // against the bound, its marks do not, so the bound of the record's
    // bytes is room enough however it is cut. Fragments that carry nothing
    // add nothing to a reply, and a peer sending them without end is
    // refused long before it stops.
    const std::string data(101, 'x');
    const std::string record = ReplyHeader(1003) + Words({0, 4, 101}) + data + std::string(3, '\0');
    // The record in fragments of that size, the last one marked, or followed
    // by an empty one that ends the record.
    auto cut = [&record](std::size_t size, bool emptyLast = false) {
        std::string out;
        for (std::size_t at = 0; at < record.size(); at += size) {
            const std::string piece = record.substr(at, size);
            out +=
                Mark(static_cast<uint32_t>(piece.size()), !emptyLast && at + size >= record.size()) + piece;
        }
        return emptyLast ? out + Mark(0) : out;
    };
    std::string empties;
    for (int i = 0; i < 100000; ++i)
        empties += Mark(0, false);
    const struct {
        const char* name;
        std::string stream;
        ViStatus status;
    } cases[] = {
        {"one fragment", cut(record.size()), VI_SUCCESS},
        {"fragments of 16 bytes", cut(16), VI_SUCCESS},
        {"fragments of one byte", cut(1), VI_SUCCESS},
        {"fragments of one byte, an empty one ending the record", cut(1, true), VI_SUCCESS},
        {"empty fragments without end before the reply", empties + cut(record.size()), VI_ERROR_IO},
        {"empty fragments without end within the data",
         Mark(40, false) + record.substr(0, 40) + empties + Mark(static_cast<uint32_t>(record.size() - 40)) +
             record.substr(40),
         VI_ERROR_IO},
    };
    for (const auto& c : cases) {
        for (ViUInt32 piece : {3u, 1u << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            FakeStream stream{c.stream, 0, piece};
            std::vector<ViByte> buf(101);
            EXPECT_EQ(ReadReplyWithin(stream, record.size(), buf), c.status);
            if (c.status == VI_SUCCESS) {
                EXPECT_EQ(std::string(buf.begin(), buf.end()), data);
                EXPECT_EQ(stream.at, stream.bytes.size());
            } else {
                EXPECT_LT(stream.at, stream.bytes.size() / 100) << "the empty fragments were read on";
            }
        }
    }
}

TEST(Vxi11Rpc, WriteAndLinkReplies) {
    {
        FakeStream s{Mark(32) + ReplyHeader(1002) + Words({0, 6})};
        auto reader = s.Reader();
        uint32_t error = 9, size = 0;
        ASSERT_EQ(reader.Begin(1002), VI_SUCCESS);
        EXPECT_EQ(rpc::ReadWriteReply(reader, 6, error, size), VI_SUCCESS);
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(size, 6u);
    }
    {
        FakeStream s{Mark(32) + ReplyHeader(1002) + Words({0, 7})};
        auto reader = s.Reader();
        uint32_t error = 0, size = 0;
        ASSERT_EQ(reader.Begin(1002), VI_SUCCESS);
        EXPECT_EQ(rpc::ReadWriteReply(reader, 6, error, size), VI_ERROR_IO); // more taken than sent
    }
    const std::vector<std::pair<uint32_t, ViStatus>> writes = {
        {0, VI_SUCCESS}, {15, VI_ERROR_TMO}, {4, VI_ERROR_IO}, {17, VI_ERROR_IO}};
    for (const auto& [error, status] : writes)
        EXPECT_EQ(rpc::WriteStatus(error), status) << error;
    {
        FakeStream s{Mark(40) + ReplyHeader(1001) + Words({0, 7, 0, 1024})};
        auto reader = s.Reader();
        rpc::CreateLinkReply link;
        ASSERT_EQ(reader.Begin(1001), VI_SUCCESS);
        EXPECT_EQ(rpc::ReadCreateLinkReply(reader, link), VI_SUCCESS);
        EXPECT_EQ(link.linkId, 7u);
        EXPECT_EQ(link.maxRecvSize, 1024u);
    }
}

} // namespace vxi11_rpc_test
} // namespace
