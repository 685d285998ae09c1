// Session kind CSessionExt: a soft instrument, a library of the maker that
// exports the VISA functions under the "qe" prefix. Each operation goes to
// the library's function of the same kind with the library's own session.
#pragma once

#include "BaseSession.h"
#include "visa/DynamicVisa.h"

#include <string>

namespace qevisa {

class CSessionExt : public CBaseSession {
public:
    // library: a path found by LocateSoftInstrument, or a bare Windows name
    // looked up by the bare-name rule. Binds the library at once.
    explicit CSessionExt(std::string library);
    ~CSessionExt() override;
    const std::string& Library() const { return m_library; }

    // The library file of a soft-instrument class: a bare name for the
    // classes looked up by name, else a path beside this library or in the
    // product's install location. VI_ERROR_LIBRARY_NFOUND when neither
    // holds it; VI_ERROR_RSRC_NFOUND for a class that is no soft instrument.
    [[nodiscard]] static ViStatus LocateSoftInstrument(const std::string& cls, std::string& library);
    // The folder of the module that holds this code, without a trailing "/".
    static std::string OwnFolder();

    [[nodiscard]] ViStatus OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) override;
    [[nodiscard]] ViStatus CloseConnection() override;
    [[nodiscard]] ViStatus Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    [[nodiscard]] ViStatus Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) override;
    // The library's write has no way to leave the end of message off.
    bool EveryWriteEndsAMessage() const override { return true; }
    [[nodiscard]] ViStatus Clear() override;
    [[nodiscard]] ViStatus SetAttribute(ViAttr attr, ViAttrState value) override;
    [[nodiscard]] ViStatus GetAttribute(ViAttr attr, void* value) override;
    [[nodiscard]] ViStatus SetBuf(ViUInt16 mask, ViUInt32 size) override;

private:
    std::string m_library;
    ViSession m_inner = 0;
    DynamicVisa m_visa;
};

} // namespace qevisa
