// The instrument address from "-a", config.xml or the connection dialog:
// any text is split into a host and a port or refused with a text. What is
// taken is a valid host with a port from 1 to 65535 and reads back the same
// when written as "host:port"; a valid host alone takes the port 5025.
#include "connect/ConnectAddress.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SConnectAddress out;
    out.Host = QStringLiteral("unchanged");
    out.Port = -1;
    const QString error = ParseConnectAddress(text, out);
    if (!error.isEmpty()) {
        if (out.Host != QStringLiteral("unchanged") || out.Port != -1)
            __builtin_trap(); // a refused address leaves the result alone
    } else {
        if (!IsValidInstrumentHost(out.Host) || out.Port < 1 || out.Port > 65535)
            __builtin_trap();
        SConnectAddress again;
        if (!ParseConnectAddress(out.Host + QLatin1Char(':') + QString::number(out.Port), again).isEmpty() ||
            again.Host != out.Host || again.Port != out.Port)
            __builtin_trap();
    }
    if (IsValidInstrumentHost(text)) {
        if (text.size() > 253 || text.trimmed() != text)
            __builtin_trap();
        SConnectAddress alone;
        if (!ParseConnectAddress(text, alone).isEmpty() || alone.Host != text ||
            alone.Port != kDefaultScpiPort)
            __builtin_trap();
    }
    return 0;
}
