// USB session kinds: CSessionUSB, an instrument behind an FTDI USB-to-serial
// bridge driven through the D2XX library (USB resources whose class is not
// INSTR, listed as "USB::0::0::<serial>::RAW"), and CSessionUSBTMC, a USB Test
// and Measurement Class instrument (USB INSTR) spoken to over bulk transfers.
#pragma once

#include "BaseSession.h"
#include "UsbTransport.h"
#include "UsbtmcMessage.h"

#include <memory>
#include <string>

namespace qevisa {

class CSessionUSB : public CBaseSession {
public:
    CSessionUSB();
    ~CSessionUSB() override;

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                         void* context) override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    bool ReadsFillTheCount() const override { return true; }
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Clear() override;

private:
    void* m_device = nullptr;
    ViUInt32 m_timeout = 0;
    std::string m_resource;
};

class CSessionUSBTMC : public CBaseSession {
public:
    // Reaches devices through libusb.
    CSessionUSBTMC();
    // Test seam: devices through another bus.
    explicit CSessionUSBTMC(std::shared_ptr<IUsbBus> bus);
    ~CSessionUSBTMC() override;

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                         void* context) override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus WritePart(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Clear() override;

private:
    // The caller's data in bulk-OUT messages; with ends the last has EOM.
    [[nodiscard]] ViStatus WriteData(const ViByte* buf, ViUInt32 count, ViUInt32* retCount, bool ends);

    std::shared_ptr<IUsbBus> m_bus;
    std::unique_ptr<IUsbDevice> m_device;
    ViUInt32 m_timeout = 2000;
    UsbtmcInterface m_interface;
    bool m_termCharEnabled = true;
    ViUInt8 m_termChar = 0x0A;
};

} // namespace qevisa
