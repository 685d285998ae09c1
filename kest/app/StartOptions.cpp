#include "app/StartOptions.h"

SStartOptions ParseStartOptions(const QStringList& args) {
    SStartOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-a")) {
            if (i + 1 >= args.size()) {
                o.Error = QStringLiteral("-a needs an address");
                break;
            }
            o.HasAddress = true;
            o.Address = args[++i];
        } else if (a == QLatin1String("--quit-after")) {
            bool ok = false;
            o.QuitAfterMs = i + 1 < args.size() ? args[++i].toInt(&ok) : -1;
            if (!ok || o.QuitAfterMs < 0) {
                o.Error = QStringLiteral("--quit-after needs a number of milliseconds");
                o.QuitAfterMs = -1;
                break;
            }
        }
    }
    return o;
}
