#include "list/ListCsvError.h"

#include "core/Translate.h"
#include "list/ListFile.h"
#include "text/FormatString.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// Shown as an escape, not as itself: a character that takes no room or
// changes how the text around it is laid out (format and direction
// controls, C1 controls, line and paragraph separators, fillers and
// variation selectors), a space other than the ASCII one, a blank that is
// no space (the braille blank), and one with no look of its own: unassigned
// (noncharacters among them, which the box's layout takes for frame marks
// and breaks), private use, and the object replacement character.
bool Hidden(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Separator_Space:
        return c != U' ';
    default:
        break;
    }
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFFA0 || c == 0xFFFC || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool Mark(char32_t c) {
    const QChar::Category k = QChar::category(c);
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}

// The box's own marks: where the field is cut, and a byte that is no UTF-8.
constexpr char32_t kCutMark = 0x2026;
constexpr char32_t kBadByteMark = 0xFFFD;

// A field as the box shows it: at most 40 bytes, cut between characters
// and ended with "…", a byte that is no UTF-8 as U+FFFD, control characters
// as "?"; every character that would not be seen, or would move or break
// the text around it, as "\uXXXX", and a combining mark with no base
// character shown to sit on (the first of the field, after an escape or on
// another mark) too. The box's own marks mean only what the box means by
// them: a "…" or a U+FFFD the file holds is shown as an escape, and a
// backslash as "\\", so that no escape written in the file passes for one
// the box made. A field with right-to-left letters reads left to right, in
// the file's order.
QString ShownField(const std::string& field) {
    constexpr std::size_t kShown = 40;
    const auto continues = [&](std::size_t i) {
        return (static_cast<unsigned char>(field[i]) & 0xC0) == 0x80;
    };
    std::size_t cut = std::min(field.size(), kShown);
    if (cut < field.size()) {
        // Back to the first byte of the character cut: at most 3 back.
        std::size_t n = cut;
        while (n > 0 && cut - n < 3 && continues(n))
            --n;
        if (!continues(n))
            cut = n;
    }
    QString shown;
    bool base = false; // the last character shown as itself can carry a mark
    const auto show = [&](char32_t c) {
        if (c < 0x20 || c == 0x7f) {
            shown += QLatin1Char('?');
            base = false;
        } else if (c == U'\\') {
            shown += QLatin1String("\\\\");
            base = true;
        } else if (Hidden(c) || c == kCutMark || c == kBadByteMark || (Mark(c) && !base)) {
            const bool wide = c > 0xFFFF;
            shown += (wide ? QLatin1String("\\U") : QLatin1String("\\u")) +
                     QString::number(uint(c), 16).toUpper().rightJustified(wide ? 8 : 4, QLatin1Char('0'));
            base = false;
        } else {
            shown += QString::fromUcs4(&c, 1);
            base = !Mark(c);
        }
    };
    // The decoder marks a byte that is no UTF-8 with U+FFFD. So that the
    // box's mark is told from a U+FFFD the file holds, the file's are split
    // off first and the parts between them decoded each on its own: a
    // sequence cut short at a part's end is marked too, and a byte-order
    // mark at its start is kept, to be shown.
    static constexpr std::string_view kBadByteMarkUtf8 = "\xEF\xBF\xBD";
    const std::string_view text(field.data(), cut);
    for (std::size_t from = 0;;) {
        const std::size_t at = std::min(text.find(kBadByteMarkUtf8, from), text.size());
        QStringDecoder decode(QStringDecoder::Utf8,
                              QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        for (const char32_t c :
             QString(decode(QByteArrayView(text.data() + from, qsizetype(at - from)))).toUcs4()) {
            if (c == kBadByteMark) {
                shown += QChar(kBadByteMark);
                base = true;
            } else {
                show(c);
            }
        }
        if (at == text.size())
            break;
        show(kBadByteMark);
        from = at + kBadByteMarkUtf8.size();
    }
    if (field.size() > cut)
        shown += QChar(kCutMark);
    // Right-to-left letters and Arabic digits would have the layout show the
    // field in another order than the file's ("\u05D0-6" as "6-\u05D0"): such
    // a field is shown with every character left to right, as written, and
    // isolated from the message around it. The field's own direction
    // controls are escapes above, so none of them ends the override early.
    const QList<uint> shownChars = shown.toUcs4();
    if (std::any_of(shownChars.begin(), shownChars.end(), [](uint c) {
            const QChar::Direction d = QChar::direction(char32_t(c));
            return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
        }))
        shown = QChar(0x2066) + (QChar(0x202D) + shown) + QChar(0x202C) + QChar(0x2069);
    return shown;
}

QString Number(double value) {
    return QString::fromStdString(KestList::FormatListNumber(value));
}

// A value out of range, with as many digits as it takes to read back as the
// same number: one step past a bound must not read as the bound itself.
QString ExactNumber(double value) {
    char buf[64];
    for (int digits = 13;; ++digits) {
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
        double back = 0;
        std::from_chars(buf, r.ptr, back);
        if (back == value || digits >= 17)
            return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
    }
}

} // namespace

QString ListCsvErrorText(const SListCsvError& e) {
    using EKind = SListCsvError::EKind;
    const QString line = QString::number(e.Line);
    // The field goes in at the last marker: the markers are filled in
    // order, so a "%" in the file's text stays as it is.
    switch (e.Kind) {
    case EKind::None:
    case EKind::TooManySegments:
        return QString();
    case EKind::LineTooLong:
        return FormatString(_("Строка %0 длиннее %1 байт."), line,
                            QString::number(KestList::kMaxCsvLineBytes));
    case EKind::LeadingEmptyLine:
        return FormatString(_("Строка %0: файл начинается с пустой строки."), line);
    case EKind::MixedSeparators:
        return FormatString(_("Строка %0: разделитель \";\" есть не во всех строках."), line);
    case EKind::NotANumber:
        return FormatString(_("Строка %0: \"%4\" не число."), line, {}, {}, {}, ShownField(e.Field));
    case EKind::NumberTooLarge:
        return FormatString(_("Строка %0: число \"%4\" слишком велико или слишком мало."), line, {}, {}, {},
                            ShownField(e.Field));
    case EKind::TooManyNumbers:
        return FormatString(_("Строка %0: в строке больше %1 чисел."), line,
                            QString::number(KestList::kMaxCsvLineNumbers));
    case EKind::NoNumber:
        return FormatString(_("Строка %0: в строке нет чисел."), line);
    case EKind::CountDiffers:
        return FormatString(_("Строка %0: в строке чисел %1, а в строках выше %2."), line,
                            QString::number(e.Count), QString::number(e.Expected));
    case EKind::FrequencyOutOfRange:
        return FormatString(_("Строка %0: частота %1 Гц вне пределов от %2 до %3 Гц."), line,
                            ExactNumber(e.Value), Number(e.Min), Number(e.Max));
    case EKind::PowerOutOfRange:
        return FormatString(_("Строка %0: мощность %1 дБм вне пределов от %2 до %3 дБм."), line,
                            ExactNumber(e.Value), Number(e.Min), Number(e.Max));
    case EKind::PointsOutOfRange:
        return FormatString(_("Строка %0: число точек %1 вне пределов от %2 до %3."), line,
                            ExactNumber(e.Value), Number(e.Min), Number(e.Max));
    }
    return QString();
}
