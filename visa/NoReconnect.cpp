/*
 * Each Scope puts back the value it found rather than plain false, so scopes can nest.
 */
#include "NoReconnect.h"

namespace qevisa {

namespace {

thread_local bool t_noReconnect = false;

} // namespace

CNoReconnect::Scope::Scope() : m_previous(t_noReconnect) {
    t_noReconnect = true;
}

CNoReconnect::Scope::~Scope() {
    t_noReconnect = m_previous;
}

bool CNoReconnect::Requested() {
    return t_noReconnect;
}

} // namespace qevisa
