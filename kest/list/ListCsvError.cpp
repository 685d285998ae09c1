#include "list/ListCsvError.h"

#include "core/Translate.h"
#include "list/ListFile.h"
#include "text/FormatString.h"

#include <algorithm>
#include <charconv>

namespace {

// A field as the box shows it: at most 40 bytes, cut between characters,
// control characters as "?" and a byte-order mark, else invisible, as
// "\uFEFF".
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
    std::string shown = field.substr(0, cut);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    // Replaced as bytes: decoding would drop a mark at the start.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    for (std::size_t at = shown.find(kBom); at != std::string::npos; at = shown.find(kBom, at))
        shown.replace(at, kBom.size(), "\\uFEFF");
    return QString::fromUtf8(shown.data(), qsizetype(shown.size())) +
           (field.size() > cut ? QStringLiteral("…") : QString());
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
