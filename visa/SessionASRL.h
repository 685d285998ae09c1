// Session kind CSessionASRL: a serial port through termios, raw, with fixed
// line settings at every open, a read that ends only on the byte count or the
// time-out, a chunked write and recovery from a line break by reopening.
#pragma once

#include "BaseSession.h"

#include <string>
#include <termios.h>

namespace qevisa {

class CSessionASRL : public CBaseSession {
public:
    // Line events counted by the port driver since it was opened.
    struct LineCounters {
        unsigned frame = 0;
        unsigned overrun = 0;
        unsigned parity = 0;
        unsigned brk = 0;
    };

    CSessionASRL();
    ~CSessionASRL() override;

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    bool ReadsFillTheCount() const override { return true; }
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Clear() override;
    [[nodiscard]] ViStatus Flush(ViUInt16 mask) override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    // Serial ports of the computer (sysfs), each with its state "free" or "localhost".
    [[nodiscard]] ViStatus ListResources(const char* expr, FindRecordCallback callback,
                                         void* context) override;

    // Closes and reopens the port with the kept resource name.
    [[nodiscard]] ViStatus Reconnect();
    bool IsOpen() const { return m_fd >= 0; }

protected:
    // The driver's counters (TIOCGICOUNT); false where the port keeps none
    // (pseudo-terminals). Tests replace it to inject line events.
    [[nodiscard]] virtual bool ReadLineCounters(LineCounters& counters);
    // Writes line settings to the open port (tcsetattr). glibc refuses
    // settings the driver silently dropped, as a pseudo-terminal drops
    // parity and character sizes other than 8; tests see what was asked.
    [[nodiscard]] virtual bool WriteLine(const termios& tio);
    int Descriptor() const { return m_fd; }
    // Root of the sysfs and /dev trees the listing looks at.
    virtual std::string SystemRoot() const { return "/"; }

private:
    [[nodiscard]] ViStatus LineErrorCheck();
    // Zeroes the out count, then the line-error check.
    [[nodiscard]] ViStatus StartTransfer(ViUInt32* retCount);
    [[nodiscard]] bool ProgramLine();

    ViUInt32 m_baud = 9600;
    ViUInt16 m_dataBits = 8;
    ViUInt32 m_timeout = 1000;
    ViUInt32 m_xoff = 0x13;
    ViUInt32 m_xon = 0x11;
    ViUInt32 m_stopBits = 10;
    ViUInt32 m_parity = 0;
    ViUInt32 m_writeChunk = 65000;
    int m_fd = -1;
    std::string m_resource;
    LineCounters m_seen;         // counters already accounted for
    bool m_countersKept = false; // the port keeps counters (not a pseudo-terminal)
};

} // namespace qevisa
