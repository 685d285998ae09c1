/*
 * Turns plain text into escaped markup for a tip.
 */
#include "gui/PlainToolTip.h"

#include <QLatin1Char>
#include <QStringLiteral>

namespace Torvel {

QString PlainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    QString shown = text.toHtmlEscaped();
    // Must follow the escaping, which would otherwise turn these tags into visible text.
    shown.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p style='white-space:pre'>") + shown + QStringLiteral("</p>");
}

} // namespace Torvel
