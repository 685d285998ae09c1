/*
 * Runs five replacement passes over one string, one per argument in ascending order.
 */
#include "text/FormatString.h"

QString FormatString(const QString& format, const QString& a0, const QString& a1, const QString& a2,
                     const QString& a3, const QString& a4) {
    const QString* args[5] = {&a0, &a1, &a2, &a3, &a4};
    QString result = format;
    for (int i = 0; i < 5; ++i) {
        const QString marker = QStringLiteral("%") + QString::number(i);
        qsizetype pos = 0;
        while ((pos = result.indexOf(marker, pos)) >= 0) {
            result.replace(pos, marker.size(), *args[i]);
            // Without this step an argument holding its own marker, such as "%0" for a0, would be
            // replaced forever.
            pos += args[i]->size();
        }
    }
    return result;
}
