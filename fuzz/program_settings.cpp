// The program's settings file: the input follows the "[Settings]" line of
// an INI file. Any text gives settings (an absent folder the default one),
// and the settings written back are read back the same.
#include "FuzzTempFolder.h"
#include "settings/ProgramSettings.h"

#include <QFile>
#include <QSettings>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

SSettings Load(const QString& path) {
    QSettings settings(path, QSettings::IniFormat);
    SSettings s;
    s.KestTheme = -7;
    s.CarrierFreqNotification = false;
    LoadProgramSettings(settings, s, QStringLiteral("/default/data"));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A new name each time: the settings class keeps what it read of a file
    // and may miss a rewrite of the same size within the same millisecond.
    static unsigned run = 0;
    ++run;
    const QString input = QString::fromStdString(p9kfuzz::TempFile("in" + std::to_string(run) + ".ini"));
    const QString output = QString::fromStdString(p9kfuzz::TempFile("out" + std::to_string(run) + ".ini"));
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write("[Settings]\n");
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const SSettings read = Load(input);
    {
        QSettings written(output, QSettings::IniFormat);
        PutProgramSettings(written, read);
    }
    const SSettings back = Load(output);
    QFile::remove(input);
    QFile::remove(output);
    if (back.DataDirectory != read.DataDirectory || back.KestTheme != read.KestTheme ||
        back.CarrierFreqNotification != read.CarrierFreqNotification)
        __builtin_trap();
    return 0;
}
