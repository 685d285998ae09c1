#include "packet/PacketFile.h"

#include "list/ListFile.h"
#include "xml/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstddef>

namespace KestPacket {

namespace {

constexpr std::size_t kPacketFields = 4;

} // namespace

std::string FormatPacketNumber(double value) {
    return KestList::FormatListNumber(value);
}

std::string WritePacketText(const std::vector<SPulse>& pulses) {
    std::string out;
    for (const SPulse& p : pulses) {
        out += FormatPacketNumber(p.Tau);
        out += '\t';
        out += FormatPacketNumber(p.Period);
        out += '\t';
        out += FormatPacketNumber(p.Q);
        out += '\t';
        out += p.Enabled ? "1" : "0";
        out += "\r\n";
    }
    return out;
}

void ReadPacketText(std::string_view text, std::vector<SPulse>& pulses) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // A decimal comma is a point; a carriage return inside the line
        // separates numbers like any other white space.
        for (char& c : line) {
            if (c == ',')
                c = '.';
            else if (c == '\r')
                c = ' ';
        }
        double cells[kPacketFields] = {0, 0, 0, 0};
        KestList::ReadLineNumbers(line, cells);
        SPulse p;
        p.Tau = cells[0];
        p.Period = cells[1];
        p.Q = cells[2];
        p.Enabled = cells[3] != 0;
        pulses.push_back(p);
    }
}

bool ReadPacketFile(const QString& path, std::vector<SPulse>& pulses) {
    // Only a regular file: a folder or device is no packet file.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    ReadPacketText(std::string_view(data.constData(), std::size_t(data.size())), pulses);
    return true;
}

bool WritePacketFile(const QString& path, const std::vector<SPulse>& pulses) {
    return Torvel::WriteFileAtomic(path, WritePacketText(pulses)) == 0;
}

} // namespace KestPacket
