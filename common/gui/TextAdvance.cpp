#include "gui/TextAdvance.h"

#include <QFontMetrics>
#include <QHash>

namespace {

// The font as it measures: two equal fonts at another resolution measure
// otherwise.
struct SMeasured {
    QFont font;
    qreal dpi = 0;
    QString text;
    bool operator==(const SMeasured& o) const { return dpi == o.dpi && text == o.text && font == o.font; }
};

size_t qHash(const SMeasured& m, size_t seed = 0) {
    return qHashMulti(seed, m.font, m.dpi, m.text);
}

// More texts than the windows' captions, items and units come to: a program
// measuring ever new texts starts over now and then.
constexpr qsizetype kMaxRemembered = 4096;

} // namespace

int TextAdvance(const QFont& font, const QString& text) {
    thread_local QHash<SMeasured, int> remembered;
    const QFontMetrics metrics(font);
    SMeasured key{font, metrics.fontDpi(), text};
    if (const auto it = remembered.constFind(key); it != remembered.cend())
        return *it;
    const int advance = metrics.horizontalAdvance(text);
    if (remembered.size() >= kMaxRemembered)
        remembered.clear();
    remembered.insert(std::move(key), advance);
    return advance;
}
