// Session kind CSessionGPIB: a GPIB instrument (GPIB INSTR) through the
// device-level functions of linux-gpib's "libgpib.so.0", loaded by name when
// the session is created; as a find-list prototype it lists the listeners of
// boards 0 to 3 with their identities.
#pragma once

#include "BaseSession.h"

#include <cstdint>
#include <chrono>
#include <string>

namespace qevisa {

// The identity record of a listener from its "*IDN?" reply (a NUL ends it):
// resource, vendor, model, serial number, each trimmed, fields 4 and 5 empty.
std::string GpibIdentityRecord(const std::string& resource, const char* reply, std::size_t length);
// The resource of a FindLstn result on a board; empty for the controller's
// own address (primary 0 without secondary).
std::string GpibListenerResource(int board, std::uint16_t address);
// Time-out code of a time in ms (largest whose nominal time does not exceed
// it) and the nominal ms of a code.
int GpibTimeoutCode(ViUInt32 ms);
ViUInt32 GpibTimeoutMs(int code);

class CSessionGPIB : public CBaseSession {
public:
    CSessionGPIB();
    ~CSessionGPIB() override;

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    bool ReadsFillTheCount() const override { return true; }
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Clear() override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                         void* context) override;

    bool LibraryLoaded() const { return m_module != nullptr; }
    // Test seam: the library file later sessions load (default "libgpib.so.0").
    static void SetLibraryName(const std::string& name);

private:
    using StatusFn = int (*)();
    using UdFn = int (*)(int);
    using BoardFn = void (*)(int);
    using DevFn = int (*)(int, int, int, int, int, int);
    using UdIntFn = int (*)(int, int);
    using ReadFn = int (*)(int, void*, long);
    using WriteFn = int (*)(int, const void*, long);
    using FindLstnFn = void (*)(int, const std::uint16_t*, std::uint16_t*, int);
    using LnFn = int (*)(int, int, int, short*);

    // What a transfer's pieces do with EOI: reads none; a message's last
    // piece asserts it; a message's leading part never does.
    enum class EndMark { None, Last, Never };
    template <typename Transfer, typename Buffer>
    [[nodiscard]] ViStatus Transfer8(Transfer fn, Buffer buf, ViUInt32 count, ViUInt32* retCount,
                                     EndMark end);
    void EndWritesWithEoi(bool on);
    // Gives the device the code of what is left of the caller's time-out,
    // counted from start; false when nothing is left.
    [[nodiscard]] bool BoardTimeoutLeft(std::chrono::steady_clock::time_point start);
    [[nodiscard]] bool Failed() const;

    int m_ud = -1;
    int m_board = 0;
    int m_primary = 0;
    int m_secondary = 0;
    int m_timeoutCode = 11;
    int m_boardCode = 11; // the code the device holds now, during a transfer
    std::string m_resource;
    void* m_module = nullptr;
    StatusFn m_ibsta = nullptr;
    StatusFn m_iberr = nullptr;
    StatusFn m_ibcnt = nullptr;
    UdFn m_ibclr = nullptr;
    BoardFn m_sendIfc = nullptr;
    UdFn m_ibtrg = nullptr;
    DevFn m_ibdev = nullptr;
    UdIntFn m_ibonl = nullptr;
    UdIntFn m_ibtmo = nullptr;
    ReadFn m_ibrd = nullptr;
    WriteFn m_ibwrt = nullptr;
    FindLstnFn m_findLstn = nullptr;
    LnFn m_ibln = nullptr;
    UdIntFn m_ibeot = nullptr; // optional
    bool m_eot = true;         // the device's writes end with EOI
    bool m_connected = false;
};

} // namespace qevisa
