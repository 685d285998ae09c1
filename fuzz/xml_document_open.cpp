// Compressed document open: the input follows a valid signature, so every
// byte goes to the inflater and then to the XML parser.
#include "FuzzTempFolder.h"
#include "core/PromptHook.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Answers every box with its last button ("No" for the assertion report).
struct QuietPrompts {
    QuietPrompts() {
        Torvel::SetPromptHandler([](const Torvel::PromptRequest& r) {
            Torvel::PromptReply reply;
            reply.result = r.buttons.empty() ? 0 : r.buttons.back().first;
            return reply;
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietPrompts quiet;
    static const std::string path = p9kfuzz::TempFile("input.vqz");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite("VQZ\x01", 1, 4, f);
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    VQCore::CXMLDocument doc(false);
    doc.SetCompression(true);
    if (doc.Open(QString::fromStdString(path)) == 0) {
        // Nothing deeper than the limit is taken: written back indented, the
        // depth would cost its square in memory.
        if (NestingDepth(*doc.Doc()) > VQCore::CXMLDocument::kMaxDepth)
            std::abort();
        int result = 0;
        std::string again = doc.Serialize(&result);
        doc.SetCompression(false);
        again = doc.Serialize(&result);
    }
    return 0;
}
