/*
 * Reads numbers typed or received with an SI prefix and a unit, and answers questions about units
 * from two constant tables. StringToValue scans the number, gathers the remaining letters, takes
 * the unit off their end and has KelFactorBySubMultiplyUnit turn what is left into a power of ten.
 * The unit getters share FindUnit, while GetUnitsNotation and FractionSizeOfUnitText search by
 * display text. The translated prefixes and the unit texts for the precision look-up are cached at
 * first use, so the translation must be in place before then.
 */
#include "units/Units.h"

#include "text/NumberText.h"
#include "text/TextFunctions.h"
#include "core/Translate.h"

#include <QVarLengthArray>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// One SI prefix with the texts accepted for it. The alternates let a letter typed in the wrong
// keyboard layout still count, so "V" reads as mega. Comparison is case-sensitive, and it has to
// be: "Г" is giga but "г" is micro.
struct PrefixRow {
    const char* russian; // msgid
    const char16_t* latin;
    int exponent;
    const char16_t* alternates[4]; // Cyrillic letter, Latin on its key, Latin letter, Cyrillic on its key
};

// Order matters: the first row with a matching text wins.
constexpr PrefixRow kPrefixes[9] = {
    {"Т", u"T", 12, {u"Т", u"N", u"T", u"Е"}},  {"Г", u"G", 9, {u"Г", u"U", u"G", u"П"}},
    {"М", u"M", 6, {u"М", u"V", u"M", u"Ь"}},   {"к", u"k", 3, {u"к", u"r", u"k", u"л"}},
    {"", u"", 0, {u"а", u"f", u"", u" "}},      {"м", u"m", -3, {u"м", u"v", u"m", u"ь"}},
    {"мк", u"u", -6, {u"ч", u"x", u"u", u"г"}}, {"н", u"n", -9, {u"н", u"y", u"n", u"т"}},
    {"п", u"p", -12, {u"п", u"g", u"p", u"з"}},
};

// Translated Russian prefixes, read once (the reader runs on every reply).
const std::array<QString, 9>& TranslatedPrefixes() {
    // Filled once even when several threads arrive together, and not refreshed if the language
    // changes later.
    static std::once_flag once;
    static std::array<QString, 9> texts;
    std::call_once(once, [] {
        for (int i = 0; i < 9; ++i)
            texts[static_cast<std::size_t>(i)] = _(kPrefixes[i].russian);
    });
    return texts;
}

// One unit: its key, the texts to be translated for display, the decimals to show and the decimal
// exponent of its scale.
struct UnitRow {
    const char* key;
    const char* russian;  // msgid
    const char* english;  // msgid
    const char* second;   // msgid
    const char* quantity; // msgid
    int digits;
    int exponent;
};

// Display texts repeat, and searches run from the last row up, so the order decides which row a
// text finds. Decimals are matched within a family: 10 for GHz, 7 for MHz, 4 for kHz and 1 for Hz
// all resolve 0.1 Hz. The size 60 is repeated in the loops from 59, in GetUnitsCount and in
// FractionSizeOfUnitText, so a new row means changing them all.
constexpr UnitRow kUnits[60] = {
    {"GHz", "ГГц", "GHz", "", "Частота", 10, 9},
    {"MHz", "МГц", "MHz", "", "Частота", 7, 6},
    {"kHz", "кГц", "kHz", "", "Частота", 4, 3},
    {"Hz", "Гц", "Hz", "", "Частота", 1, 0},
    {"%", "%", "%", "", "Уровень", 3, 0},
    {"dB", "дБ", "dB", "", "Уровень", 3, 0},
    {"dB(P)", "дБ", "dB", "", "Коэфф лог", 3, 0},
    {"tms", "раз", "tms", "", "Коэфф лин", 6, 0},
    {"tms(P)", "раз", "tms", "", "Коэфф лин", 6, 0},
    {"K", "К", "K", "", "Температура", 2, 0},
    {"ENR", "дБ", "dB", "", "ИОШТ", 2, 0},
    {"dBm", "дБм", "dBm", "", "Мощность", 3, 0},
    {"mW", "мВт", "mW", "", "Мощность", 3, 0},
    {"dBW", "дБВт", "dBW", "", "Мощность", 3, 0},
    {"dBmV", "дБмВ", "dBmV", "", "Уровень", 3, 0},
    {"dBuV", "дБмкВ", "dBuV", "", "Уровень", 3, 0},
    {"dBV", "дБВ", "dBV", "", "Уровень", 3, 0},
    {"W", "Вт", "W", "", "Мощность", 6, 0},
    {"V", "В", "V", "", "Уровень", 6, 0},
    {"mV", "мВ", "mV", "", "Уровень", 3, -3},
    {"uV", "мкВ", "uV", "", "Уровень", 3, -6},
    {"nV", "нВ", "nV", "", "Уровень", 0, -9},
    {"R(dB)", "дБ", "dB", "", "Модуль КО", 3, 0},
    {"R(tms)", "раз", "tms", "", "Модуль КО", 6, 0},
    {"VSWR", "", "", "", "КСВН", 6, 0},
    {"T(dB)", "дБ", "dB", "", "Модуль КП", 3, 0},
    {"T(tms)", "раз", "tms", "", "Модуль КП", 6, 0},
    {"Cmplx", "", "", "", "Действ/мним", 9, 0},
    {"Mag/Ph", "", "", "", "Ампл/Фаза", 9, 0},
    {"CMag(dB)", "дБ", "dB", "", "Ампл лог", 3, 0},
    {"CMag(tms)", "раз", "tms", "", "Ампл лин", 9, 0},
    {"phase", "°", "°", "", "Фаза", 2, 0},
    {"rad", "рад", "rad", "", "Фаза", 2, 0},
    {"Im", "", "", "", "Мним", 9, 0},
    {"Re", "", "", "", "Действ", 9, 0},
    {"exPhase", "°", "°", "", "Развёрн. фаза", 2, 0},
    {"Smith", "раз", "tms", "°", "Смит", 9, 0},
    {"Polar", "раз", "tms", "°", "Полярн.", 9, 0},
    {"dBm(noise)", "дБм/Гц", "dBm/Hz", "", "Спектр. плотн.", 6, 0},
    {"SGram", "дБм", "dBm", "", "Люминофор", 3, 0},
    {"SGramWF", "дБм", "dBm", "", "Спектрограмма", 3, 0},
    {"SGramHM", "дБм", "dBm", "", "Тепловая карта", 3, 0},
    {"tms(P)/Hz", "раз/Гц", "tms/Hz", "", "Фазовый шум", 6, 0},
    {"mW/tms", "мВт/раз", "mW/tms", "", "Мощность/коэфф", 3, 0},
    {"dBc/Hz", "дБн/Гц", "dBc/Hz", "", "Фазовый шум", 3, 0},
    {"m", "м", "m", "", "Расстояние", 3, 0},
    {"s", "с", "s", "", "Время", 12, 0},
    {"ps", "пс", "ps", "", "Время", 0, -12},
    {"ns", "нс", "ns", "", "ГВЗ", 3, -9},
    {"us", "мкс", "us", "", "Время", 6, -6},
    {"ms", "мс", "ms", "", "Время", 9, -3},
    {"IQ", "", "", "", "IQ плоскость", 6, 0},
    {"Cmplx_Z", "Ом", "Ohm", "Ом", "Импеданс", 3, 0},
    {"Re(Ohm)", "Ом", "Ohm", "", "Действ", 3, 0},
    {"Im(Ohm)", "Ом", "Ohm", "", "Мним", 3, 0},
    {"CMag(Ohm)", "Ом", "Ohm", "", "Ампл лин", 3, 0},
    {"Cmplx_Y", "См", "S", "См", "Проводимость", 3, 0},
    {"Re(S)", "См", "S", "", "Действ", 3, 0},
    {"Im(S)", "См", "S", "", "Мним", 3, 0},
    {"CMag(S)", "См", "S", "", "Ампл лин", 3, 0},
};

// The last row whose key equals key, or nullptr.
const UnitRow* FindUnit(const QString& key) {
    for (int i = 59; i >= 0; --i)
        if (key == QLatin1String(kUnits[i].key))
            return &kUnits[i];
    return nullptr;
}

constexpr long double kNoNumber = std::numeric_limits<long double>::quiet_NaN();

// Characters that belong to the number texts and so never to a prefix or unit.
bool IsNumberChar(char16_t c) {
    // These characters are dropped from the residue in StringToValue, so a unit suffix that
    // contains one of them, such as a blank or a Latin e, cannot match there.
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'+' || c == u'-' || c == u' ' ||
           c == u'e' || c == u'E';
}

} // namespace

// Tries the translated, Latin and alternate texts of one row before going on to the next. -1 can
// stand for "no prefix" because the real exponents are multiples of 3.
int KelFactorBySubMultiplyUnit(QStringView prefix) {
    if (prefix.isEmpty())
        return 0;
    const auto& translated = TranslatedPrefixes();
    for (int i = 0; i < 9; ++i) {
        const PrefixRow& row = kPrefixes[i];
        if (prefix == translated[static_cast<std::size_t>(i)] || prefix == QStringView(row.latin))
            return row.exponent;
        for (const char16_t* alt : row.alternates)
            if (prefix == QStringView(alt))
                return row.exponent;
    }
    return -1;
}

// The exponent must match exactly; 4 is not rounded to 3 but gives an empty text.
QString KelSubMultiplyUnitByFactor(int power) {
    for (int i = 0; i < 9; ++i)
        if (kPrefixes[i].exponent == power)
            return TranslatedPrefixes()[static_cast<std::size_t>(i)];
    return QString();
}

// Works in three steps: normalise the text, scan the leading number, then interpret the letters
// that are left as prefix plus unit. "1,5 MHz" with units "Hz" scans as 1.5, leaves "MHz", splits
// off "M" and gives 1500000.
long double StringToValue(QStringView text, QStringView units, int power) {
    // The trimmed text with decimal commas made points.
    QVarLengthArray<char16_t, 64> s;
    bool hasDigit = false;
    for (const QChar ch : TrimBlanks(text)) {
        const char16_t c = ch.unicode();
        hasDigit = hasDigit || (c >= u'0' && c <= u'9');
        s.append(c == u',' ? u'.' : c);
    }
    if (!hasDigit)
        return kNoNumber;
    const QStringView sv(s.constData(), s.size());
    double number = 0;
    // A text that does not begin with a number ("ERR 5", "M5") is no value.
    if (Torvel::ScanNumber(sv, QLatin1Char('.'), number) == 0)
        return kNoNumber;
    // Zero is returned before the letters are looked at, so a wrong unit after it is not noticed.
    if (number == 0)
        return 0;
    // Letters are collected from the whole text, with number characters and blanks left out, so "5
    // M Hz" and "5MHz" leave the same residue.
    QVarLengthArray<char16_t, 32> residue;
    for (char16_t c : s)
        if (!IsNumberChar(c))
            residue.append(c);
    const QStringView rest(residue.constData(), residue.size());
    int exponent;
    // Too short to hold the unit, so the residue can only be a prefix or nothing. With units "Hz"
    // and power 6, "5" gives 5000000, while "5 k" gives 5000 because a prefix overrides power.
    // Empty units take the other branch, where power is not used.
    if (rest.size() < units.size()) {
        exponent = KelFactorBySubMultiplyUnit(rest);
        if (exponent == -1)
            return kNoNumber;
        if (exponent == 0)
            exponent = power;
    } else {
        // The unit is matched at the end first and only the rest is read as a prefix. This settles
        // a letter that could be either: "5 m" with units "m" is 5, but with units "Hz" it is
        // 0.005.
        const qsizetype headSize = rest.size() - units.size();
        if (rest.mid(headSize) != units)
            return kNoNumber;
        exponent = KelFactorBySubMultiplyUnit(rest.left(headSize));
        if (exponent == -1)
            return kNoNumber;
    }
    return static_cast<long double>(number) * static_cast<long double>(std::pow(10.0, exponent));
}

int DigitCount(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return static_cast<int>(blank < 0 ? text.size() : blank);
}

QString GetUnitsString(const QString& key) {
    const UnitRow* row = FindUnit(key);
    return row ? _(row->russian) : key;
}

QString GetEnUnitsString(const QString& key) {
    const UnitRow* row = FindUnit(key);
    return row ? _(row->english) : key;
}

QString GetExUnitsString(const QString& key) {
    const UnitRow* row = FindUnit(key);
    return row ? _(row->second) : QString();
}

QString GetQuantityString(const QString& key) {
    const UnitRow* row = FindUnit(key);
    return row ? _(row->quantity) : key;
}

int GetUnitsFractionSize(const QString& key) {
    const UnitRow* row = FindUnit(key);
    return row ? row->digits : 6;
}

int GetUnitsFSM(const QString& key) {
    const UnitRow* row = FindUnit(key);
    return row ? row->exponent : 0;
}

// An unknown key comes back from both getters, so it appears twice, as "key [key]".
QString GetDescriptionString(const QString& key) {
    const QString q = GetQuantityString(key);
    const QString u = GetUnitsString(key);
    if (!q.isEmpty() && !u.isEmpty())
        return q + QLatin1String(" [") + u + QLatin1Char(']');
    return q.isEmpty() ? u : q;
}

// Accepts a key or a display text and returns the key. Both tests are made on a row before moving
// up, so a later row's display text beats an earlier row's key. Several rows share a text:
// untranslated, "дБ" gives CMag(dB), the last of them.
QString GetUnitsNotation(const QString& text) {
    const QString translated = text.isEmpty() ? QString() : _(text.toUtf8().constData());
    for (int i = 59; i >= 0; --i) {
        if (text == QLatin1String(kUnits[i].key))
            return QLatin1String(kUnits[i].key);
        if (translated == _(kUnits[i].russian))
            return QLatin1String(kUnits[i].key);
    }
    return QString();
}

int GetUnitsCount() {
    return 60;
}

QString TrimDecibels(const QString& units) {
    const QString db = _("дБ");
    return units.contains(db) ? db : units;
}

int Torvel::FractionSizeOfUnitText(const QString& text) {
    // Translated once: value controls ask on every repaint.
    static const std::array<QString, 60> texts = [] {
        std::array<QString, 60> t;
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = _(kUnits[i].russian);
        return t;
    }();
    // Runs from the end like FindUnit, so for a shared text the last row decides: "дБ" gives the 3
    // decimals of CMag(dB), not the 2 of ENR.
    for (int i = 59; i >= 0; --i)
        if (text == texts[static_cast<std::size_t>(i)])
            return kUnits[i].digits;
    return 0;
}
