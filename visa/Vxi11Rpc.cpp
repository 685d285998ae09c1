#include "Vxi11Rpc.h"

#include "visa.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qevisa::rpc {

namespace {

constexpr uint32_t kReplyMessage = 1;
constexpr uint32_t kAccepted = 0;
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kMaxAuthBytes = 400; // the largest verifier body a reply may carry
constexpr uint32_t kFragmentLengthMask = 0x7FFFFFFFu;
constexpr uint32_t kLastFragmentBit = 0x80000000u;
constexpr uint32_t kStageStep = 64 * 1024; // staged data grow by at most this much at a time
// Every fragment that carries bytes takes at least one of the bound, so
// the bound limits those. An empty fragment carries nothing: a sender may
// close a record with one (its record writer flushed just as the record
// ended), but a peer that sends them without end would hold the call for
// good. This many are taken in one record, far more than any sane sender
// needs; with the bound, a record's marks come to at most four bytes for
// each byte it may carry, plus four for each of these.
constexpr uint32_t kMaxEmptyFragments = 64;
// Bytes a call's text is made with room for: the 40 of its header and the
// arguments of any call the library makes, short data of a device_write
// grow it further.
constexpr std::size_t kCallRoom = 96;

uint32_t WordAt(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

} // namespace

void PutWord(std::string& out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

uint32_t PadLength(uint32_t n) {
    return (4 - n % 4) % 4;
}

std::string RecordMark(uint32_t length) {
    std::string mark;
    PutWord(mark, kLastFragmentBit | (length & kFragmentLengthMask));
    return mark;
}

std::string CallHeader(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure) {
    std::string call;
    call.reserve(kCallRoom); // the header, a call's arguments, and no growing on the way
    for (uint32_t w : {xid, 0u, 2u, program, version, procedure, 0u, 0u, 0u, 0u})
        PutWord(call, w);
    return call;
}

std::string GetPortCall(uint32_t xid) {
    std::string call = CallHeader(xid, kPortmapProgram, kPortmapVersion, kGetPort);
    for (uint32_t w : {kCoreProgram, kCoreVersion, 6u /* TCP */, 0u})
        PutWord(call, w);
    return call;
}

uint16_t GetPortReply(const unsigned char* data, std::size_t length, uint32_t xid) {
    if (data == nullptr || length < 28)
        return 0;
    if (WordAt(data) != xid || WordAt(data + 4) != kReplyMessage || WordAt(data + 8) != kAccepted)
        return 0;
    const uint32_t verifier = WordAt(data + 16);
    if (verifier > kMaxAuthBytes)
        return 0;
    const std::size_t at = 20 + verifier + PadLength(verifier);
    if (length < at + 8 || WordAt(data + at) != kSuccess)
        return 0;
    const uint32_t port = WordAt(data + at + 4);
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

CReplyReader::CReplyReader(Source source, uint64_t bound, Ready ready)
    : m_source(std::move(source)), m_bound(bound), m_ready(std::move(ready)) {}

ViStatus CReplyReader::Fail(ViStatus status) {
    m_left = 0;
    m_last = true;
    return status;
}

ViStatus CReplyReader::Receive(ViByte* dest, ViUInt32 count, ViUInt32* received) {
    ViUInt32 got = 0;
    const auto done = [&](ViStatus status) {
        if (received != nullptr)
            *received = got;
        if (status == VI_SUCCESS)
            return status;
        m_cutOff = true;
        return Fail(status);
    };
    while (got < count) {
        const ViUInt32 wanted = count - got;
        ViUInt32 n = 0;
        const ViStatus status = m_source(dest + got, wanted, &n);
        got += std::min(n, wanted); // a read that fails may still have delivered bytes
        if (status < 0)
            return done(status);
        if (n == 0 || n > wanted)
            return done(VI_ERROR_IO);
    }
    return done(VI_SUCCESS);
}

ViStatus CReplyReader::Fill(ViByte* dest, ViUInt32 count, ViUInt32* received) {
    if (received != nullptr)
        *received = 0;
    if (m_taken + count > m_bound)
        return Fail(VI_ERROR_IO);
    const ViStatus status = Receive(dest, count, received);
    if (status != VI_SUCCESS)
        return status;
    m_taken += count;
    return VI_SUCCESS;
}

ViStatus CReplyReader::NextFragment() {
    if (m_started && m_last)
        return VI_ERROR_IO; // the record ended before the reply did
    ViByte mark[4];
    const ViStatus status = Receive(mark, 4);
    if (status != VI_SUCCESS)
        return status;
    m_started = true;
    const uint32_t word = WordAt(mark);
    m_left = word & kFragmentLengthMask;
    m_last = (word & kLastFragmentBit) != 0;
    if (m_left == 0 && ++m_emptyFragments > kMaxEmptyFragments)
        return Fail(VI_ERROR_IO);
    return VI_SUCCESS;
}

void CReplyReader::Expect(uint32_t bytes) {
    const uint32_t ahead = m_aheadEnd - m_aheadAt;
    m_known = bytes > ahead ? bytes - ahead : 0;
}

ViStatus CReplyReader::Bytes(ViByte* dest, uint32_t count, uint32_t* written) {
    uint32_t done = 0;
    const auto report = [&](ViStatus status) {
        if (written != nullptr)
            *written = done;
        return status;
    };
    while (count > 0) {
        if (m_aheadAt < m_aheadEnd) {
            const uint32_t n = std::min(count, m_aheadEnd - m_aheadAt);
            std::memcpy(dest, m_ahead.data() + m_aheadAt, n);
            m_aheadAt += n;
            dest += n;
            count -= n;
            done += n;
            continue;
        }
        while (m_left == 0) {
            const ViStatus status = NextFragment();
            if (status != VI_SUCCESS)
                return report(status);
        }
        if (count < m_ahead.size()) {
            // Beyond what is asked and known to come, only bytes already
            // there: a word that refuses the reply is still seen before
            // anything behind it is awaited.
            const uint32_t ready = m_ready ? m_ready() : 0;
            const uint32_t n =
                std::min({m_left, static_cast<uint32_t>(m_ahead.size()), std::max({count, m_known, ready})});
            ViUInt32 received = 0;
            const ViStatus status = Fill(m_ahead.data(), n, &received);
            if (status != VI_SUCCESS) {
                // What came before the failure reaches dest as if read
                // into it directly; nothing past count does.
                const uint32_t kept = std::min(received, count);
                std::memcpy(dest, m_ahead.data(), kept);
                done += kept;
                return report(status);
            }
            m_left -= n;
            m_known -= std::min(m_known, n);
            m_aheadAt = 0;
            m_aheadEnd = n;
            continue;
        }
        const uint32_t n = std::min(count, m_left);
        ViUInt32 received = 0;
        const ViStatus status = Fill(dest, n, &received);
        done += received;
        if (status != VI_SUCCESS)
            return report(status);
        m_left -= n;
        m_known -= std::min(m_known, n);
        dest += n;
        count -= n;
    }
    return report(VI_SUCCESS);
}

ViStatus CReplyReader::Word(uint32_t& value) {
    ViByte bytes[4];
    const ViStatus status = Bytes(bytes, 4);
    value = status == VI_SUCCESS ? WordAt(bytes) : 0;
    return status;
}

ViStatus CReplyReader::Finish(uint64_t* skipped) {
    uint64_t total = m_aheadEnd - m_aheadAt;
    m_aheadAt = m_aheadEnd;
    ViByte scratch[1024];
    for (;;) {
        while (m_left > 0) {
            const uint32_t n = std::min<uint32_t>(m_left, sizeof scratch);
            const ViStatus status = Fill(scratch, n);
            if (status != VI_SUCCESS)
                return status;
            m_left -= n;
            total += n;
        }
        if (m_started && m_last)
            break;
        const ViStatus status = NextFragment();
        if (status != VI_SUCCESS)
            return status;
    }
    if (skipped != nullptr)
        *skipped = total;
    return VI_SUCCESS;
}

ViStatus CReplyReader::Begin(uint32_t xid, uint32_t bodyBytes) {
    // Each word that can refuse the reply is checked before anything behind
    // it is awaited: a peer that stops or trickles after a refusing word
    // inside a record announced long does not hold the call.
    Expect(0);
    uint32_t word = 0;
    for (const uint32_t wanted : {xid, kReplyMessage, kAccepted}) {
        const ViStatus status = Word(word);
        if (status != VI_SUCCESS)
            return status;
        if (word != wanted)
            return VI_ERROR_IO;
    }
    // The verifier's flavour comes with its length, which decides.
    Expect(8);
    uint32_t verifier = 0;
    ViStatus status = Word(word);
    if (status == VI_SUCCESS)
        status = Word(verifier);
    if (status != VI_SUCCESS)
        return status;
    if (verifier > kMaxAuthBytes)
        return VI_ERROR_IO;
    const uint32_t skipped = verifier + PadLength(verifier);
    Expect(skipped + 4);
    ViByte body[kMaxAuthBytes + 3];
    status = Bytes(body, skipped);
    if (status == VI_SUCCESS)
        status = Word(word);
    if (status != VI_SUCCESS)
        return status;
    if (word != kSuccess)
        return VI_ERROR_IO;
    Expect(bodyBytes);
    return VI_SUCCESS;
}

ViStatus ReadCreateLinkReply(CReplyReader& reader, CreateLinkReply& reply) {
    ViStatus status = reader.Word(reply.error);
    if (status == VI_SUCCESS && reply.error == 0) {
        for (uint32_t* w : {&reply.linkId, &reply.abortPort, &reply.maxRecvSize}) {
            if (status == VI_SUCCESS)
                status = reader.Word(*w);
        }
    }
    return status == VI_SUCCESS ? reader.Finish() : status;
}

ViStatus ReadWriteReply(CReplyReader& reader, uint32_t sent, uint32_t& error, uint32_t& size) {
    ViStatus status = reader.Word(error);
    if (status == VI_SUCCESS)
        status = reader.Word(size);
    if (status == VI_SUCCESS)
        status = reader.Finish();
    if (status == VI_SUCCESS && size > sent)
        return VI_ERROR_IO;
    return status;
}

ViStatus ReadReadReply(CReplyReader& reader, ViByte* buf, ViUInt32 count, uint32_t& error, uint32_t& reason,
                       ViUInt32& got) {
    got = 0;
    uint32_t length = 0;
    ViStatus status = reader.Word(error);
    if (status == VI_SUCCESS)
        status = reader.Word(reason);
    if (status == VI_SUCCESS)
        status = reader.Word(length);
    if (status != VI_SUCCESS)
        return status;
    // Known to be wrong from here: the rest, however long it says it is,
    // is not awaited.
    if (length > count)
        return VI_ERROR_IO;
    const uint32_t tail = length + PadLength(length);
    // Bytes beyond the data and padding in this fragment, or a last fragment
    // that ends elsewhere, refuse the reply before any data is read.
    const uint64_t inFragment = reader.FragmentLeft();
    if (inFragment > tail || (reader.InLastFragment() && inFragment != tail))
        return VI_ERROR_IO;
    reader.Expect(tail);
    // The usual reply ends with its fragment: its data go straight into the
    // caller's buffer. Otherwise the end of the record is not in sight yet,
    // so the data are staged and handed over only once the record proves
    // to end with them: a refused reply leaves the buffer as it was.
    std::vector<ViByte> staged;
    if (!reader.InLastFragment()) {
        try {
            staged.reserve(std::min<uint32_t>(length, kStageStep));
            // Grown as the data come, not as far as the length announces.
            while (staged.size() < length) {
                const std::size_t at = staged.size();
                const uint32_t n = std::min<uint32_t>(length - static_cast<uint32_t>(at), kStageStep);
                staged.resize(at + n);
                uint32_t written = 0;
                status = reader.Bytes(staged.data() + at, n, &written);
                if (status != VI_SUCCESS) {
                    // Cut off in its data, the reply was not refused: the
                    // caller gets what came, as from the unstaged path.
                    if (reader.CutOff()) {
                        got = static_cast<ViUInt32>(at) + written;
                        std::memcpy(buf, staged.data(), got);
                    }
                    return status;
                }
            }
        } catch (const std::bad_alloc&) {
            return VI_ERROR_SYSTEM_ERROR; // as the library reports any escaped exception
        }
    } else {
        // Nothing can refuse this reply any more, only a connection that
        // fails under it: data that came before that stay the caller's, as
        // a socket's read keeps what came before its time-out, and got says
        // how many.
        status = reader.Bytes(buf, length, &got);
        if (status != VI_SUCCESS)
            return status;
    }
    uint64_t rest = 0;
    status = reader.Finish(&rest);
    if (status != VI_SUCCESS)
        return status;
    if (rest != PadLength(length))
        return VI_ERROR_IO;
    if (!staged.empty())
        std::memcpy(buf, staged.data(), length);
    got = length;
    return VI_SUCCESS;
}

ViStatus ReadDestroyReply(CReplyReader& reader, uint32_t& error) {
    const ViStatus status = reader.Word(error);
    return status == VI_SUCCESS ? reader.Finish() : status;
}

ViStatus ReadStatus(uint32_t error, uint32_t reason, ViUInt32 got, ViUInt32 count) {
    if (error == kErrorIoTimeout)
        return VI_ERROR_TMO;
    if (error != 0)
        return VI_ERROR_IO;
    if ((reason & (kReasonChr | kReasonEnd)) != 0)
        return VI_SUCCESS_TERM_CHAR;
    if (got == count)
        return VI_SUCCESS_MAX_CNT;
    return VI_SUCCESS;
}

ViStatus WriteStatus(uint32_t error) {
    if (error == 0)
        return VI_SUCCESS;
    return error == kErrorIoTimeout ? VI_ERROR_TMO : VI_ERROR_IO;
}

} // namespace qevisa::rpc
