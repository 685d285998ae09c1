// The control program's command line: the input's NUL bytes part the
// arguments (the first is the program). Any arguments give options or a
// text; a taken address is the argument after a "-a", a taken time is a
// count of milliseconds, and a refused line takes no time.
#include "app/StartOptions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList args{QStringLiteral("Kest.dat")};
    for (const QByteArray& piece : bytes.split('\0'))
        args.push_back(QString::fromUtf8(piece));
    const SStartOptions o = ParseStartOptions(args);
    if (o.QuitAfterMs < -1)
        __builtin_trap();
    if (!o.Error.isEmpty() && o.QuitAfterMs != -1 && !args.contains(QStringLiteral("-a")))
        __builtin_trap();
    if (o.HasAddress) {
        bool named = false;
        for (qsizetype i = 1; i + 1 < args.size(); ++i)
            named = named || (args[i] == QLatin1String("-a") && args[i + 1] == o.Address);
        if (!named)
            __builtin_trap();
    } else if (!o.Address.isEmpty()) {
        __builtin_trap();
    }
    if (o.QuitAfterMs >= 0 && !args.contains(QStringLiteral("--quit-after")))
        __builtin_trap();
    return 0;
}
