/*
 * Takes the filter apart at its bars into description and pattern pairs and rebuilds them as Qt
 * entries joined by double semicolons.
 */
#include "core/FileDialogFilter.h"

#include <QStringList>

QString VclFilterToQt(const QString& filter) {
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // An unpaired last part is never reached: "A|*.a|B" gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        const QString joined = patterns.join(QLatin1Char(' '));
        QString text = parts[i].trimmed();
        // A description that already names its patterns keeps them once.
        if (text.endsWith(QLatin1Char(')')) && text.contains(QLatin1Char('(')))
            text = text.left(text.lastIndexOf(QLatin1Char('('))).trimmed();
        // With no description the patterns stand bare: "|*.a;*.b" gives "*.a *.b".
        out << (text.isEmpty() ? joined : text + QStringLiteral(" (") + joined + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}
