// Session kind CSessionExt: forwards to a soft-instrument library. The
// forwarding lands later; until then opening one answers VI_ERROR_NIMPL_OPER.
#pragma once

#include "BaseSession.h"

#include <string>
#include <utility>

namespace qevisa {

class CSessionExt : public CBaseSession {
public:
    explicit CSessionExt(std::string library) : m_library(std::move(library)) {}
    const std::string& Library() const { return m_library; }

private:
    std::string m_library;
};

} // namespace qevisa
