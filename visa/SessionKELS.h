// Session kind CSessionKELS: the maker's binary command protocol. The
// protocol lands later; until then opening one answers VI_ERROR_NIMPL_OPER.
#pragma once

#include "BaseSession.h"

namespace qevisa {

class CResourceManager;

class CSessionKELS : public CBaseSession {
public:
    explicit CSessionKELS(CResourceManager* manager) : m_manager(manager) {}
    CResourceManager* Manager() const { return m_manager; }

private:
    CResourceManager* m_manager;
};

} // namespace qevisa
