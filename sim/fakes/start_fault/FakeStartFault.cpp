// Takes the place of the common package's document reader in a program it is
// preloaded into: every document the program opens fails with an exception,
// whether it is read whole or walked as it is read.
#include "xml/XMLDocument.h"

#include <stdexcept>

int VQCore::CXMLDocument::Open(const QString&) {
    throw std::runtime_error("start-fault: the document reader failed");
}

int VQCore::CXMLDocument::OpenWalked(const QString&, const std::function<void(const CXmlTagWalker::STag&)>&) {
    throw std::runtime_error("start-fault: the document reader failed");
}
