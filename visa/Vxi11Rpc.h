// ONC RPC pieces of the VXI-11 session and of the portmapper query: calls
// encoded by hand (big-endian words, record marks), replies read from a byte
// stream fragment by fragment and checked in one place.
#pragma once

#include "visatype.h"

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace qevisa::rpc {

constexpr uint32_t kPortmapProgram = 100000;
constexpr uint32_t kPortmapVersion = 2;
constexpr uint32_t kGetPort = 3;
constexpr uint32_t kCoreProgram = 395183;
constexpr uint32_t kCoreVersion = 1;
constexpr uint32_t kCreateLink = 10;
constexpr uint32_t kDeviceWrite = 11;
constexpr uint32_t kDeviceRead = 12;
constexpr uint32_t kDestroyLink = 23;
// Device error words and read reasons.
constexpr uint32_t kErrorIoTimeout = 15;
constexpr uint32_t kErrorIo = 17;
constexpr uint32_t kReasonRequestCount = 1;
constexpr uint32_t kReasonChr = 2;
constexpr uint32_t kReasonEnd = 4;
constexpr uint32_t kFlagEnd = 8;

void PutWord(std::string& out, uint32_t value);
// Zero bytes that pad n bytes to a multiple of 4 (0 to 3).
uint32_t PadLength(uint32_t n);
// The 4-byte mark of a record sent as one last fragment of the length.
std::string RecordMark(uint32_t length);
// Transaction id, call, RPC version 2, program, version, procedure, AUTH_NULL
// credential and verifier: 40 bytes.
std::string CallHeader(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure);
// The portmapper's GETPORT call for the core channel over TCP: 56 bytes.
std::string GetPortCall(uint32_t xid);
// The port in a GETPORT reply to the call with that xid (a datagram, or a
// record's bytes); 0 unless the reply is whole, accepted and successful and
// names a port 1 to 65535.
uint16_t GetPortReply(const unsigned char* data, std::size_t length, uint32_t xid);

// One reply record read from a stream. Every failure leaves the stream at an
// unknown place, within or past a record that was not the reply asked for:
// the caller drops the connection. A reply its first words refuse is
// refused there, with nothing more of it awaited.
class CReplyReader {
public:
    // Reads exactly count bytes, or fails with a VISA error (a short read
    // with a success code counts as an I/O error).
    using Source = std::function<ViStatus(ViByte* buf, ViUInt32 count, ViUInt32* got)>;

    // How many bytes the source holds already, which a read of up to that
    // many returns without waiting.
    using Ready = std::function<ViUInt32()>;

    // bound: the most bytes the record's fragments may carry, their marks
    // not counted, so a reply sent in many small fragments reads as one sent
    // whole. Fragments that carry nothing are not paid for by the bound:
    // only a few of them are taken in a record. ready, when given: small
    // pieces of the record take what the source holds already in the same
    // read, instead of one read each.
    CReplyReader(Source source, uint64_t bound, Ready ready = {});
    // Reads the reply header; VI_ERROR_IO unless it is the accepted,
    // successful reply to the call with that xid, as soon as a word of it
    // says otherwise. bodyBytes: what every such reply carries behind the
    // header, read in one piece after it.
    [[nodiscard]] ViStatus Begin(uint32_t xid, uint32_t bodyBytes = 0);
    // Every acceptable reply holds at least this many more bytes: small
    // pieces within them come from one read.
    void Expect(uint32_t bytes);
    [[nodiscard]] ViStatus Word(uint32_t& value);
    // Bytes of the record, across fragments; *written: how many of dest's
    // first bytes were filled, also when it fails part-way.
    [[nodiscard]] ViStatus Bytes(ViByte* dest, uint32_t count, uint32_t* written = nullptr);
    // Reads the rest of the record; the bytes skipped go to *skipped.
    [[nodiscard]] ViStatus Finish(uint64_t* skipped = nullptr);
    // What is known of the record without reading on: the bytes of the
    // current fragment not yet taken, and whether that fragment ends it.
    uint64_t FragmentLeft() const { return uint64_t{m_aheadEnd - m_aheadAt} + m_left; }
    bool InLastFragment() const { return m_started && m_last; }
    // The failure came from the stream (the peer stalled, closed or the
    // connection failed), not from a record the reader refused.
    bool CutOff() const { return m_cutOff; }

private:
    // Exactly count bytes from the source, counted against nothing;
    // *received: the bytes that reached dest, also when it fails.
    [[nodiscard]] ViStatus Receive(ViByte* dest, ViUInt32 count, ViUInt32* received = nullptr);
    // Exactly count bytes of the record's fragments, counted against the
    // bound; *received as for Receive.
    [[nodiscard]] ViStatus Fill(ViByte* dest, ViUInt32 count, ViUInt32* received = nullptr);
    [[nodiscard]] ViStatus NextFragment();
    [[nodiscard]] ViStatus Fail(ViStatus status);

    Source m_source;
    uint64_t m_bound;
    Ready m_ready;
    uint64_t m_taken = 0;
    uint32_t m_left = 0; // bytes of the current fragment not yet read from the source
    // Small pieces (header words, short data) come from one read of up to
    // this many bytes of the current fragment, never beyond it nor beyond
    // what every acceptable reply holds: a peer that announces a long
    // fragment and then trickles it does not hold the header's verdict.
    std::array<ViByte, 256> m_ahead{};
    uint32_t m_aheadAt = 0;
    uint32_t m_aheadEnd = 0;
    uint32_t m_known = 0; // bytes beyond those read ahead that every acceptable reply holds
    uint32_t m_emptyFragments = 0;
    bool m_last = false; // the current fragment ends the record
    bool m_started = false;
    bool m_cutOff = false;
};

struct CreateLinkReply {
    uint32_t error = 0;
    uint32_t linkId = 0;
    uint32_t abortPort = 0;
    uint32_t maxRecvSize = 0;
};

// What every accepted reply of each kind carries behind its header (Begin's
// bodyBytes): the words before any data of variable length.
constexpr uint32_t kCreateLinkReplyBytes = 16;
constexpr uint32_t kWriteReplyBytes = 8;
constexpr uint32_t kReadReplyBytes = 12;
constexpr uint32_t kDestroyReplyBytes = 4;
constexpr uint32_t kGetPortReplyBytes = 4;

[[nodiscard]] ViStatus ReadCreateLinkReply(CReplyReader& reader, CreateLinkReply& reply);
// The write reply's error and size; VI_ERROR_IO when the size exceeds what was sent.
[[nodiscard]] ViStatus ReadWriteReply(CReplyReader& reader, uint32_t sent, uint32_t& error, uint32_t& size);
// The read reply's data go into the caller's buffer: more data than count
// (refused at its length, none of the data read), or a rest of the record
// other than the 0 to 3 bytes of padding, is VI_ERROR_IO. A refused reply
// leaves the buffer as it was. got counts the bytes written into it: all
// the data of an accepted reply, or, when the peer stalls or the
// connection fails under the data, those that came before (as a socket's
// read that times out keeps what it received), however the data were
// read; nothing past them is written.
[[nodiscard]] ViStatus ReadReadReply(CReplyReader& reader, ViByte* buf, ViUInt32 count, uint32_t& error,
                                     uint32_t& reason, ViUInt32& got);
[[nodiscard]] ViStatus ReadDestroyReply(CReplyReader& reader, uint32_t& error);

// VISA statuses of a device_read and a device_write reply.
[[nodiscard]] ViStatus ReadStatus(uint32_t error, uint32_t reason, ViUInt32 got, ViUInt32 count);
[[nodiscard]] ViStatus WriteStatus(uint32_t error);

} // namespace qevisa::rpc
