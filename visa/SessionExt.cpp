/*
 * Finds the library file behind a soft-instrument class and passes VISA calls on to it.
 * LocateSoftInstrument turns a class name into a bare name or a full path by way of a fixed table,
 * and the constructor binds a library of that kind through m_visa. OpenConnection stores the
 * library's own session in m_inner, which the later calls pass back to the library. Without a
 * bound library, those calls answer VI_ERROR_LIBRARY_NFOUND. Closing and destruction share
 * m_inner, where zero means there is no session to close.
 */
#include "SessionExt.h"

#include "IniText.h"
#include "ResourceManager.h"
#include "SerialPorts.h"
#include "core/LibraryLoad.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace qevisa {

namespace {

struct SoftInstrumentClass {
    const char* cls;
    const char* file;
    // Bare-name lookup when null; else the product whose install location
    // holds the file ("" for the install location key itself).
    const char* product;
};

// Searched from the top with an exact, case-sensitive comparison. Several classes may share one
// file: VNA, ORVEK, ORVIL and ORVAN all lead to the same library and product.
const SoftInstrumentClass kSoftInstrumentTable[] = {
    {"ZUNO", "QeScpiZuno.dll", nullptr},
    {"QIV", "QIV.dll", nullptr},
    {"KLOVA", "klova.dll", nullptr},
    {"BOSKET", "BOSKET.dll", nullptr},
    {"VNA", "QeScpiLumo.dll", "KX-B771R_is1"},
    {"ORVEK", "QeScpiLumo.dll", "KX-B771R_is1"},
    {"ORVIL", "QeScpiLumo.dll", "KX-B771R_is1"},
    {"ORVAN", "QeScpiLumo.dll", "KX-B771R_is1"},
    {"SA", "QeScpiTarv.dll", "HLQT-RV_is1"},
    {"GRESK", "QeScpiTarv.dll", "HLQT-RV_is1"},
    {"NFA", "QeScpiTarv.dll", ""},
    {"NFM", "QeScpiBrell.dll", ""},
    {"SAM", "QeScpiBrell.dll", ""},
    {"GEN", "QeScpiOsk.dll", ""},
    {"GNM", "QeScpiFenn.dll", ""},
    {"SNA", "QeScpiWeld.dll", ""},
    {"SNM", "QeScpiWend.dll", ""},
};

bool SoftInstrumentExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::string CSessionExt::OwnFolder() {
    Dl_info info{};
    // dladdr reports which loaded module contains an address, so passing this function's own
    // address yields the path of the module it was linked into, not the working directory.
    if (::dladdr(reinterpret_cast<void*>(&CSessionExt::OwnFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.find_last_of('/');
    // "/opt/a/libx.so" gives "/opt/a". A path without a slash gives an empty string, which makes
    // LocateSoftInstrument skip the folder check.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

ViStatus CSessionExt::LocateSoftInstrument(const std::string& cls, std::string& library) {
    // Cleared first, so that on every error return the caller finds an empty name and not an
    // earlier result.
    library.clear();
    for (const SoftInstrumentClass& entry : kSoftInstrumentTable) {
        if (cls != entry.cls)
            continue;
        if (entry.product == nullptr) {
            library = entry.file;
            return VI_SUCCESS;
        }
        // The file name comes from the table only, never from the resource.
        const std::string file = Torvel::MapLibraryName(entry.file);
        const std::string own = OwnFolder();
        // A copy beside this module wins over the installed one, and the settings file is then not
        // read.
        if (!own.empty() && SoftInstrumentExists(own + "/" + file)) {
            library = own + "/" + file;
            return VI_SUCCESS;
        }
        // For class SA the key is "Installed/HLQT-RV_is1/InstallLocation"; for GEN, whose product
        // is "", it is "Installed/InstallLocation".
        const std::string key = entry.product[0] != '\0'
                                    ? "Installed/" + std::string(entry.product) + "/InstallLocation"
                                    : std::string("Installed/InstallLocation");
        std::optional<std::string> location = IniFileValue(SettingsFilePath(), key);
        if (!location || location->empty())
            return VI_ERROR_LIBRARY_NFOUND;
        std::string candidate = location->substr(0, location->find('\0'));
        // Locations written as "/opt/a" and "/opt/a/" both lead to the same candidate path.
        if (candidate.back() != '/')
            candidate += '/';
        candidate += file;
        if (!SoftInstrumentExists(candidate))
            return VI_ERROR_LIBRARY_NFOUND;
        library = candidate;
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

// An empty name would bind the default VISA libraries; "/" loads nothing.
CSessionExt::CSessionExt(std::string library)
    : m_library(std::move(library)), m_visa(m_library.empty() ? "/" : m_library.c_str(), true) {
    WatchProcessEnd();
}

CSessionExt::~CSessionExt() {
    if (ProcessEnding()) {
        // The library's own state is gone at exit: neither close nor unload it.
        m_visa.m_hLibrary = nullptr;
        m_inner = 0;
    }
    // The session must be closed before Uninitialize, since viClose is a function of the library
    // being released.
    if (m_visa.Initialized() && m_inner != 0)
        m_visa.viClose(m_inner);
    m_inner = 0;
    m_visa.Uninitialize();
}

ViStatus CSessionExt::OpenConnection(const char* rsrc, ViAccessMode mode, ViUInt32 timeout) {
    if (!m_visa.Initialized())
        return VI_ERROR_LIBRARY_NFOUND;
    const std::string copy = rsrc != nullptr ? rsrc : "";
    return m_visa.viOpen(0, copy.c_str(), mode, timeout, &m_inner);
}

ViStatus CSessionExt::CloseConnection() {
    if (!m_visa.Initialized())
        return VI_ERROR_LIBRARY_NFOUND;
    // Close only a session the library handed out, and only once; at exit
    // the library's state may be gone already.
    if (m_inner == 0 || ProcessEnding())
        return VI_SUCCESS;
    const ViStatus status = m_visa.viClose(m_inner);
    // Zeroed even if viClose failed, so a second close, or the destructor, does not pass the same
    // session to the library again.
    m_inner = 0;
    return status;
}

ViStatus CSessionExt::Read(ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    // m_inner is not checked here or in the calls below: before a successful open the library
    // receives session 0, and its own status is what the caller gets.
    return m_visa.Initialized() ? m_visa.viRead(m_inner, buf, count, retCount) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus CSessionExt::Write(const ViByte* buf, ViUInt32 count, ViUInt32* retCount) {
    return m_visa.Initialized() ? m_visa.viWrite(m_inner, buf, count, retCount) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus CSessionExt::Clear() {
    return m_visa.Initialized() ? m_visa.viClear(m_inner) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus CSessionExt::SetAttribute(ViAttr attr, ViAttrState value) {
    return m_visa.Initialized() ? m_visa.viSetAttribute(m_inner, attr, value) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus CSessionExt::GetAttribute(ViAttr attr, void* value) {
    return m_visa.Initialized() ? m_visa.viGetAttribute(m_inner, attr, value) : VI_ERROR_LIBRARY_NFOUND;
}

ViStatus CSessionExt::SetBuf(ViUInt16 mask, ViUInt32 size) {
    return m_visa.Initialized() ? m_visa.viSetBuf(m_inner, mask, size) : VI_ERROR_LIBRARY_NFOUND;
}

} // namespace qevisa
