// Takes the place of the common package's document reader in a program it is
// preloaded into: every document the program opens fails with an exception,
// whether it is read whole or walked as it is read: a standard one, or with
// START_FAULT=unknown one of no standard type.
#include "xml/XMLDocument.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void Fail() {
    const char* kind = std::getenv("START_FAULT");
    if (kind != nullptr && std::strcmp(kind, "unknown") == 0)
        throw 42;
    throw std::runtime_error("start-fault: the document reader failed");
}

} // namespace

int VQCore::CXMLDocument::Open(const QString&) {
    Fail();
}

int VQCore::CXMLDocument::OpenWalked(const QString&, const std::function<void(const CXmlTagWalker::STag&)>&) {
    Fail();
}
