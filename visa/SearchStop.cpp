/*
 * Keeps one stop flag pointer per thread, which nested scopes set and put back in reverse order;
 * with no flag set, no stop is reported.
 */
#include "SearchStop.h"

namespace qevisa {

namespace {

thread_local const std::atomic<bool>* t_searchStop = nullptr;

} // namespace

CSearchStop::Scope::Scope(const std::atomic<bool>* flag) : m_previous(t_searchStop) {
    t_searchStop = flag;
}

CSearchStop::Scope::~Scope() {
    t_searchStop = m_previous;
}

bool CSearchStop::Requested() {
    return t_searchStop != nullptr && t_searchStop->load();
}

const std::atomic<bool>* CSearchStop::Flag() {
    return t_searchStop;
}

} // namespace qevisa
