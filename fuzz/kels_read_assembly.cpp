// The binary command protocol session assembling packets from an inner
// session that delivers them in random pieces, with time-outs, a monitor's
// busy answers and, in the first byte's chaos mode, dropped reads too. Every
// read stays within the caller's count; without chaos the lines and data
// blocks read are the same as when every packet arrives whole.
#include "KelsFuzzDictionary.h"
#include "SessionKELS.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class KelsAssemblyInner : public qevisa::CBaseSession {
public:
    std::vector<std::uint8_t> stream;
    std::size_t at = 0;
    std::uint32_t state = 1;
    bool whole = false;
    bool chaos = false;
    ViInt32 direction = -1;

    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override {
        *retCount = 0;
        if (at >= stream.size())
            return VI_ERROR_TMO;
        const std::uint32_t r = Next();
        std::size_t piece = whole ? count : r % (static_cast<std::size_t>(count) + 1);
        piece = std::min(piece, stream.size() - at);
        if (piece > 0)
            std::memcpy(buf, stream.data() + at, piece);
        at += piece;
        *retCount = static_cast<ViUInt32>(piece);
        if (piece == count && !chaos)
            return VI_SUCCESS;
        static constexpr ViStatus kChaos[] = {VI_SUCCESS, VI_ERROR_TMO, VI_ERROR_RSRC_BUSY, VI_ERROR_IO};
        if (chaos)
            return kChaos[(r >> 8) % 4];
        return ((r >> 8) & 1) != 0 ? VI_ERROR_TMO : VI_ERROR_RSRC_BUSY;
    }
    ViStatus GetAttribute(ViAttr attr, void* value) override {
        if (attr == VI_ATTR_TMO_VALUE) {
            *static_cast<ViUInt32*>(value) = 0; // the busy wait ends at once
            return VI_SUCCESS;
        }
        if (attr == VI_ATTR_MONITOR_DIRECTION && direction >= 0) {
            *static_cast<ViInt32*>(value) = direction;
            return VI_SUCCESS;
        }
        return VI_ERROR_NSUP_ATTR;
    }
};

struct KelsAssemblyOptions {
    int bodyMode = 0;
    bool showAll = false;
    ViInt32 direction = -1;
    ViUInt32 readCount = 1;
    std::uint32_t seed = 1;
    bool chaos = false;
};

// Everything the caller reads until the stream is used up.
std::string KelsAssemblyReadAll(const std::vector<std::uint8_t>& stream, const KelsAssemblyOptions& o,
                                bool whole) {
    static const qevisa::KelsDictionary dict = kelsfuzz::Dictionary();
    auto inner = std::make_shared<KelsAssemblyInner>();
    inner->stream = stream;
    inner->state = o.seed;
    inner->whole = whole;
    inner->chaos = o.chaos && !whole;
    inner->direction = o.direction;
    qevisa::CSessionKELS kels(nullptr);
    kels.AdoptDictionary(dict);
    kels.AdoptInner(inner);
    (void)kels.SetAttribute(VI_ATTR_KELS_BODY_MODE, static_cast<ViAttrState>(o.bodyMode));
    (void)kels.SetAttribute(VI_ATTR_KELS_SHOW_ALL, o.showAll ? 1 : 0);
    std::string out;
    for (std::size_t round = 0; round < 64 * stream.size() + 1024; ++round) {
        // Exactly the caller's count, so a byte beyond it is an overflow.
        auto buf = std::make_unique<ViByte[]>(o.readCount);
        ViUInt32 got = 0xFFFFFFFFu;
        (void)kels.Read(buf.get(), o.readCount, &got);
        if (got > o.readCount)
            __builtin_trap();
        out.append(reinterpret_cast<const char*>(buf.get()), got);
        if (got == 0 && inner->at >= inner->stream.size())
            return out;
    }
    __builtin_trap(); // the reads never came to an end
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    KelsAssemblyOptions o;
    o.bodyMode = data[0] % 3;
    o.showAll = (data[0] & 0x04) != 0;
    o.direction = (data[0] & 0x08) != 0 ? 1 : -1;
    o.chaos = (data[0] & 0x10) != 0;
    o.readCount = 1u + data[1];
    o.seed = 1u + data[2] + (static_cast<std::uint32_t>(data[3]) << 8);
    // Packets: a header from the input with a BodyLen of at most 63, then its body.
    std::vector<std::uint8_t> stream;
    std::size_t i = 4;
    while (i + qevisa::kKelsHeaderSize <= size) {
        std::uint8_t header[qevisa::kKelsHeaderSize];
        std::memcpy(header, data + i, sizeof header);
        i += sizeof header;
        header[6] &= 0x3F;
        header[7] = 0;
        stream.insert(stream.end(), header, header + sizeof header);
        for (std::size_t b = 0; b < header[6]; ++b)
            stream.push_back(i < size ? data[i++] : 0);
    }
    const std::string pieces = KelsAssemblyReadAll(stream, o, false);
    if (!o.chaos && pieces != KelsAssemblyReadAll(stream, o, true))
        __builtin_trap();
    return 0;
}
