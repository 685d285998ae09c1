// VXI-11 replies over a fake byte stream (fragments, lengths, counts): the
// reader never writes beyond the caller's count nor takes more of the stream
// than its bound, and a reply it accepts was whole.
#include "Vxi11Rpc.h"
#include "visa.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint32_t ReplyWordAt(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // Byte 0: which reply and the piece size of the stream; byte 1-2: the caller's count.
    const int kind = data[0] % 4;
    const std::size_t piece = 1 + (data[0] >> 2);
    const ViUInt32 count = static_cast<ViUInt32>(data[1]) | (static_cast<ViUInt32>(data[2]) << 8);
    const uint8_t* stream = data + 3;
    const std::size_t length = size - 3;
    std::size_t at = 0;
    const uint64_t bound = uint64_t{count} + 4096;
    qevisa::rpc::CReplyReader reader(
        [&](ViByte* buf, ViUInt32 want, ViUInt32* got) -> ViStatus {
            const std::size_t n = std::min<std::size_t>({want, piece, length - at});
            std::memcpy(buf, stream + at, n);
            at += n;
            *got = static_cast<ViUInt32>(n);
            return n == 0 ? VI_ERROR_TMO : VI_SUCCESS;
        },
        bound);
    static const uint32_t kXids[] = {1001, 1002, 1003, 1006};
    static const uint32_t kBodies[] = {qevisa::rpc::kCreateLinkReplyBytes, qevisa::rpc::kWriteReplyBytes,
                                       qevisa::rpc::kReadReplyBytes, qevisa::rpc::kDestroyReplyBytes};
    std::size_t refusedAt = SIZE_MAX;
    // A header word that refuses the reply ends it there: nothing behind
    // the word is awaited. Checked where the first fragment holds the words.
    if (length >= 16 && (ReplyWordAt(stream) & 0x7FFFFFFFu) >= 12) {
        if (ReplyWordAt(stream + 4) != kXids[kind])
            refusedAt = 8;
        else if (ReplyWordAt(stream + 8) != 1)
            refusedAt = 12;
        else if (ReplyWordAt(stream + 12) != 0)
            refusedAt = 16;
    }
    ViStatus status = reader.Begin(kXids[kind], kBodies[kind]);
    if (status == VI_SUCCESS) {
        uint32_t error = 0;
        uint32_t size32 = 0;
        switch (kind) {
        case 0: {
            qevisa::rpc::CreateLinkReply link;
            status = qevisa::rpc::ReadCreateLinkReply(reader, link);
            break;
        }
        case 1:
            status = qevisa::rpc::ReadWriteReply(reader, count, error, size32);
            if (status == VI_SUCCESS && size32 > count)
                __builtin_trap();
            break;
        case 2: {
            // The rest of a reply whose length says more than the count is
            // never awaited: at most its first fragment's mark, the header
            // and the three words are taken.
            if (length >= 40 && (ReplyWordAt(stream) & 0x7FFFFFFFu) >= 36 && ReplyWordAt(stream + 20) == 0 &&
                ReplyWordAt(stream + 36) > count)
                refusedAt = 40;
            // Exactly the caller's count, in a pattern that shows what was written.
            constexpr ViByte kPattern = 0xA5;
            std::vector<ViByte> buf(count, kPattern);
            uint32_t reason = 0;
            ViUInt32 got = 0;
            status = qevisa::rpc::ReadReadReply(reader, buf.data(), count, error, reason, got);
            if (got > count || (status == VI_ERROR_IO && got != 0))
                __builtin_trap(); // a refused reply hands back no data
            if (std::count(buf.begin() + got, buf.end(), kPattern) != std::ptrdiff_t{count - got})
                __builtin_trap(); // nor is anything beyond what it hands back written
            (void)qevisa::rpc::ReadStatus(error, reason, got, count);
            break;
        }
        default:
            status = qevisa::rpc::ReadDestroyReply(reader, error);
            break;
        }
    }
    if (at > bound || at > refusedAt)
        __builtin_trap();
    if (status == VI_SUCCESS && at < 28)
        __builtin_trap(); // a mark, a reply header and a word at least
    return 0;
}
