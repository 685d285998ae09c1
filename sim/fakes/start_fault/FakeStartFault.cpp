// Takes the place of the common package's document reader in a program it is
// preloaded into: every document the program opens fails with an exception.
#include "xml/XMLDocument.h"

#include <stdexcept>

int VQCore::CXMLDocument::Open(const QString&) {
    throw std::runtime_error("start-fault: the document reader failed");
}
