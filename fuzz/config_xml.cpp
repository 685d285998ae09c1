// The connection dialog's reading of "config.xml" on arbitrary files: the
// document is opened as the dialog opens it, its window settings and the
// address group are read, written back and read again; the second reading
// must find what the first one found.
#include "connect/AddressBook.h"
#include "core/PromptHook.h"
#include "xml/XMLDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool Same(const SAddressGroupConfig& a, const SAddressGroupConfig& b) {
    if (a.AutoConnect != b.AutoConnect || a.Entries.size() != b.Entries.size())
        return false;
    for (size_t i = 0; i < a.Entries.size(); ++i)
        if (a.Entries[i].Host.isEmpty() != b.Entries[i].Host.isEmpty())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        Torvel::SetPromptHandler([](const Torvel::PromptRequest&) { return Torvel::PromptReply{}; });
        return memfd_create("config_xml", 0);
    }();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    VQCore::CXMLDocument doc(true);
    if (doc.Open(QStringLiteral("/proc/self/fd/%1").arg(fd)) != 0)
        return 0;
    const pugi::xml_node root = doc.Doc()->document_element();
    const SConnectManagerConfig cm = ReadConnectManager(root);
    const SAddressGroupConfig group = ReadAddressGroup(root, QStringLiteral("P9K"));
    WriteSearchSettings(root, cm.ShowSearch, cm.SearchHeight, cm.SearchAll);
    WriteWindowSize(root, cm.Height, cm.Width);
    WriteAddressGroup(root, QStringLiteral("P9K"), group.AutoConnect, group.LastHost, group.Entries);

    const std::string text = doc.Serialize();
    pugi::xml_document again;
    if (!again.load_buffer(text.data(), text.size(), pugi::parse_full & ~pugi::parse_ws_pcdata))
        std::abort(); // what was written must load
    const pugi::xml_node root2 = again.document_element();
    const SConnectManagerConfig cm2 = ReadConnectManager(root2);
    if (cm2.Width != cm.Width || cm2.Height != cm.Height || cm2.SearchHeight != cm.SearchHeight ||
        cm2.SearchAll != cm.SearchAll || cm2.ShowSearch != cm.ShowSearch)
        std::abort();
    if (!Same(group, ReadAddressGroup(root2, QStringLiteral("P9K"))))
        std::abort();
    return 0;
}
