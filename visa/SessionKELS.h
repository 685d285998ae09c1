// Session kind CSessionKELS: the maker's binary command protocol over an
// inner session. Text lines written become packets; packets read become
// lines (Write/Read), through the protocol-description library's dictionary.
#pragma once

#include "BaseSession.h"
#include "PacketText.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qevisa {

class CResourceManager;

class CSessionKELS : public CBaseSession {
public:
    explicit CSessionKELS(CResourceManager* manager) : m_manager(manager) {}
    ~CSessionKELS() override;
    CSessionKELS(const CSessionKELS&) = delete;
    CSessionKELS& operator=(const CSessionKELS&) = delete;
    CResourceManager* Manager() const { return m_manager; }

    // Loads the dictionary library from `folder` (the VISA library's own
    // folder unless given) and binds its ten names; VI_ERROR_LIBRARY_NFOUND
    // when the file or a name is missing.
    [[nodiscard]] ViStatus BindProtocolLibrary(const std::string& folder);
    // Uses `inner` as the inner session (tests and the read-assembly fuzz
    // target); a session of no resource manager is only released on close.
    void AdoptInner(std::shared_ptr<ISession> inner) { m_inner = std::move(inner); }
    // Uses `dict` without loading a library (the read-assembly fuzz target).
    void AdoptDictionary(const KelsDictionary& dict) { m_dict = dict; }
    const KelsDictionary& Dictionary() const { return m_dict; }

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    // The instrument session beneath moves the bytes: it counts the caller's
    // time-out from the same start.
    void SetCallStart(std::chrono::steady_clock::time_point start) override;
    // Raw bytes are read as the session beneath reads them.
    bool ReadsFillTheCount() const override { return m_raw && m_inner && m_inner->ReadsFillTheCount(); }
    [[nodiscard]] ViStatus Clear() override;
    [[nodiscard]] ViStatus Flush(ViUInt16 mask) override;

    static constexpr std::size_t kPacketCapacity = kKelsHeaderSize + 65536;

private:
    [[nodiscard]] ViStatus SendPacket(const std::vector<std::uint8_t>& packet);
    [[nodiscard]] ViStatus Deliver(ViByte* buf, ViUInt32 count, ViUInt32* retCount, ViStatus status);
    std::uint32_t BusyBoundMs();

    CResourceManager* m_manager;
    std::shared_ptr<ISession> m_inner;
    std::string m_pending;
    std::string m_output;
    std::array<std::uint8_t, kPacketCapacity> m_packet{};
    std::uint32_t m_received = 0;
    std::uint32_t m_total = 0;
    std::uint32_t m_position = 0;
    std::int32_t m_direction = 2;
    bool m_splitWrite = false;
    bool m_showAll = false;
    std::int32_t m_bodyMode = 0;
    char m_terminator = '\n';
    bool m_raw = false;
    KelsDictionary m_dict;
    void* m_library = nullptr;
    std::int32_t (*m_openSession)(std::int32_t*) = nullptr;
    std::int32_t (*m_loadFromFile)(std::int32_t, const char*) = nullptr;
    std::int32_t (*m_closeSession)(std::int32_t) = nullptr;
    bool m_dictOpen = false;
};

} // namespace qevisa
