#include "profiles/ProfileCommentRow.h"

#include <QChar>

QString ProfileCommentRowText(const QString& comment) {
    for (qsizetype i = 0; i < comment.size(); ++i) {
        const char16_t c = comment[i].unicode();
        // The characters a row lays out as the start of a new line.
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return comment.left(i) + QChar(0x2026);
    }
    return comment;
}
