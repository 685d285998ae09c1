// Node readers on arbitrary XML: the first line of the input is an XPath
// expression, the rest a document. Every reader and the formatting pass run.
#include "core/PromptHook.h"
#include "xml/XMLNode.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Torvel::SetPromptHandler([](const Torvel::PromptRequest& r) {
            Torvel::PromptReply reply;
            reply.result = r.buttons.empty() ? 0 : r.buttons.back().first;
            return reply;
        });
        return true;
    }();
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t eol = input.find('\n');
    const std::string xpath = eol == std::string::npos ? std::string("@a") : input.substr(0, eol);
    const std::string xml = eol == std::string::npos ? input : input.substr(eol + 1);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return 0;
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_node n : {pugi::xml_node(doc), root}) {
        GetNodeStringValue(n, xpath, "d");
        GetNodeWideStringValue(n, xpath, QStringLiteral("d"));
        GetNodeIntValue(n, xpath, 1);
        GetNodeDoubleValue(n, xpath, 1.0);
        GetNodeBoolValue(n, xpath, true);
        GetNodeDoubleList(n, xpath);
        GetElement(n, xpath);
    }
    FormatNode(root, QString(), QString());
    FormatNode(root, QString(), QString());
    return 0;
}
