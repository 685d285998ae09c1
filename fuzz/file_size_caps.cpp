// Whole-file readers of every kind on files of any size: the input's first
// byte picks the kind, the next four a size in MiB (little-endian) the file
// is stretched to (sparse: nothing is written), the rest its opening bytes.
// A file larger than its kind's cap is refused by its size, unread, so even
// a terabyte takes no time and no memory.
#include "FuzzTempFolder.h"
#include "core/PromptHook.h"
#include "list/ListFile.h"
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"
#include "matrix/Touchstone.h"
#include "packet/PacketFile.h"
#include "profiles/ProfileListFile.h"
#include "waveforms/CatalogueFile.h"
#include "waveforms/WaveFormReader.h"
#include "core/AtomicFile.h"
#include "xml/XMLDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

struct SKind {
    const char* Name;
    long long Cap; // bytes; past it the reader must refuse
};

const SKind kKinds[] = {
    {"plain.xml", (long long)VQCore::CXMLDocument::kMaxFileSize},
    {"list.p9p", (long long)CProfileListFile::kMaxListTextBytes},
    {"table.csv", (long long)kMaxMatrixFileBytes},
    {"net.s2p", (long long)kMaxMatrixFileBytes},
    {"list.srf", (long long)KestList::kMaxListFileBytes},
    {"packet.ppl", (long long)KestPacket::kMaxPacketFileBytes},
    {"sequence.seq", kMaxSequenceFileBytes},
    {"wave.wv", kMaxWaveHeaderBytes},
    {"files.ctlg", (long long)kMaxCatalogueFileBytes},
};

// True when the kind's reader refused the file.
bool Refused(size_t kind, const QString& path) {
    switch (kind) {
    case 0: {
        VQCore::CXMLDocument doc(false);
        return doc.Open(path) != 0;
    }
    case 1: {
        std::vector<SProfile> profiles;
        return CProfileListFile::Read(path, false, {}, profiles, false).Result != 0;
    }
    case 2:
        return LoadCustomMatrixFromFile(nullptr, path, nullptr, 0, false) == mfrCannotOpen;
    case 3: {
        CSimpleMatrix matrix;
        return LoadTouchstone(path, &matrix, nullptr, 0, nullptr, nullptr) == -1 && matrix.Rows() == 0;
    }
    case 5: {
        std::vector<SPulse> pulses;
        return KestPacket::ReadPacketFileWithin(path, {}, pulses).Status ==
               KestPacket::SPacketFileCheck::TooLarge;
    }
    case 6:
    case 7: {
        SWaveFormFile record;
        return ReadWaveFormFileInto(path, record) == wfrUnreadable;
    }
    default: {
        std::string bytes;
        return Torvel::ReadWholeFile(path, bytes, size_t(kKinds[kind].Cap)) == Torvel::kFileTooLarge &&
               bytes.empty();
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Torvel::SetPromptHandler([](const Torvel::PromptRequest&) { return Torvel::PromptReply{}; });
        return true;
    }();
    (void)quiet;
    if (size < 5)
        return 0;
    const size_t kind = data[0] % (sizeof kKinds / sizeof kKinds[0]);
    const long long mib = (long long)(data[1] | data[2] << 8 | data[3] << 16 | uint32_t(data[4]) << 24);
    const std::string path = p9kfuzz::TempFile(kKinds[kind].Name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const bool written = ::write(fd, data + 5, size - 5) == static_cast<ssize_t>(size - 5);
    const long long length = std::max<long long>(static_cast<long long>(size - 5), mib << 20);
    const bool stretched = ::ftruncate(fd, length) == 0;
    ::close(fd);
    if (!written || !stretched)
        return 0;
    // A .wv file is refused when no '#' ends its header within the cap; the
    // other kinds when the file is larger than the cap.
    bool over = length > kKinds[kind].Cap;
    if (kind == 7)
        over =
            std::string(reinterpret_cast<const char*>(data + 5), size - 5).find('#') == std::string::npos &&
            length > kMaxWaveHeaderBytes;
    if (over && !Refused(kind, QString::fromStdString(path)))
        std::abort();
    return 0;
}
