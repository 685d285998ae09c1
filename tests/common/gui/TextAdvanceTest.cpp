// A text's remembered advance is the one the font's metrics give, for every
// font a control may measure with, asked again, and once more after the
// memory has started over.
#include "gui/TextAdvance.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

QFont Varied(int i) {
    QFont f = QGuiApplication::font();
    switch (i % 6) {
    case 1:
        f.setBold(true);
        break;
    case 2:
        f.setPointSize(f.pointSize() + 6);
        break;
    case 3:
        f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        break;
    case 4:
        f.setPixelSize(9);
        break;
    case 5:
        f.setCapitalization(QFont::AllUppercase);
        break;
    default:
        break;
    }
    return f;
}

TEST(TextAdvance, EveryFontAndTextMeasuresAsItsMetricsDo) {
    const QString texts[] = {QString(),
                             QStringLiteral("Частота"),
                             QStringLiteral("Уровень мощности, дБм"),
                             QStringLiteral("ВЫКЛ"),
                             QStringLiteral("iiii"),
                             QStringLiteral("WWWW")};
    for (int round = 0; round < 2; ++round) // the second from memory
        for (int i = 0; i < 6; ++i)
            for (const QString& t : texts)
                EXPECT_EQ(TextAdvance(Varied(i), t), QFontMetrics(Varied(i)).horizontalAdvance(t))
                    << "font " << i << " " << t.toStdString();
    // Bold, larger and spaced texts are wider than plain ones: no font took
    // another's measure.
    const QString caption = QStringLiteral("Уровень мощности, дБм");
    for (int i : {1, 2, 3})
        EXPECT_GT(TextAdvance(Varied(i), caption), TextAdvance(Varied(0), caption)) << i;
}

TEST(TextAdvance, MoreTextsThanItKeepsStillMeasureRight) {
    const QFont f = QGuiApplication::font();
    for (int i = 0; i < 30000; i += 5)
        ASSERT_EQ(TextAdvance(f, QString::number(i * 1.25, 'f', 2)),
                  QFontMetrics(f).horizontalAdvance(QString::number(i * 1.25, 'f', 2)))
            << i;
    for (int i = 0; i < 30000; i += 2999)
        EXPECT_EQ(TextAdvance(f, QString::number(i * 1.25, 'f', 2)),
                  QFontMetrics(f).horizontalAdvance(QString::number(i * 1.25, 'f', 2)))
            << i;
}

} // namespace
