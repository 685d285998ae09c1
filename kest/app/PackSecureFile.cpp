// Build tool: writes the superuser password file "secure" delivered beside
// the program from its plain XML source, compressed under the signature
// "SEC" and the byte 1. The delivered file holds no password: the program's
// settings file names the one it stands for. Like every secure file it is
// readable by its owner only.
// Usage: secure-pack <source.xml> <target>
#include "core/AtomicFile.h"
#include "xml/XMLDocument.h"

#include <QString>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: secure-pack <source.xml> <target>\n");
        return 2;
    }
    VQCore::CXMLDocument doc(false);
    if (doc.Open(QString::fromLocal8Bit(argv[1])) != 0 || !doc.Doc()->child("P9K_Client").child("Secure")) {
        std::fprintf(stderr, "secure-pack: %s holds no P9K_Client/Secure document\n", argv[1]);
        return 1;
    }
    doc.SetCompression(true);
    (void)doc.SetSignature("SEC\x01"); // four bytes: always taken
    const std::string bytes = doc.Serialize();
    if (bytes.empty() || Torvel::WriteFileAtomic(QString::fromLocal8Bit(argv[2]), bytes, {0600, true}) != 0) {
        std::fprintf(stderr, "secure-pack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
