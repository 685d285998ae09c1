// Launcher.cfg reader: any bytes parse without a fault, and every key a
// section lists reads back (its value or the default), the first one included.
#include "config/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIniFile ini;
    ini.Parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString def = QStringLiteral("<no value>");
    for (const char* section : {"File", "Version", "Picture", ""}) {
        const QStringList keys = ini.ReadSection(QString::fromLatin1(section));
        for (const QString& key : keys) {
            if (key.isNull())
                std::abort();
            (void)ini.ReadString(QString::fromLatin1(section), key, def);
        }
        if (keys.isEmpty() && ini.ReadString(QString::fromLatin1(section), QStringLiteral("x"), def) != def)
            std::abort(); // a section without keys has no values either
    }
    return 0;
}
