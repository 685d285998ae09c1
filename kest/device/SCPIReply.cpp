/*
 * Turns the instrument's reply text into checked values, and vets names before they are placed in
 * a command. The form checks judge only the shape of a reply, through the field helpers of the
 * unnamed namespace, while the parsers extract values and accept looser text, so a caller that
 * needs the strict form has to check it first. Numbers run from ParseNumber, where NaN means no
 * value, to IsInRange and the integer conversions. Name checks all rest on MemoryNameFault, so its
 * rules hold for single names and whole sequence definitions alike. No function keeps state
 * between calls beyond constant patterns.
 */
#include "device/SCPIReply.h"

#include "text/TextFunctions.h"
#include "units/Units.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace scpi {

std::string UpperAnsi(std::string text) {
    for (char& c : text) {
        // Plain char may be signed, which would make code page letters negative and fail the
        // comparison with 0xE0. Small io lies only 16 above its capital, hence its own branch.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z')
            c = static_cast<char>(u - 32);
        else if (u >= 0xE0) // Cyrillic small letters of code page 1251
            c = static_cast<char>(u - 32);
        else if (u == 0xB8) // small io
            c = static_cast<char>(0xA8);
    }
    return text;
}

bool IsNoErrorReply(const std::string& reply) {
    // The whole reply has to match, sign included: +0,"No error" does, 0,"No error" does not.
    return UpperAnsi(reply) == "+0,\"NO ERROR\"";
}

namespace {
// A decimal integer with an optional sign and surrounding blanks, within int.
bool ParseCode(const std::string& text, int* code) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (begin == end)
        return false;
    size_t i = begin;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    if (i == end)
        return false;
    long long value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps the sum far from overflow however long the text is.
        // 2147483648 passes here because its negative is a valid int; the check after the sign is
        // applied refuses the positive one.
        if (value > 2147483648LL)
            return false;
    }
    if (text[begin] == '-')
        value = -value;
    if (value > 2147483647LL || value < -2147483648LL)
        return false;
    *code = static_cast<int>(value);
    return true;
}
// A decimal number (sign, digits, fraction, exponent) between begin and end,
// blanks around it allowed.
bool IsNumberField(const std::string& text, size_t begin, size_t end) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    size_t i = begin;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+"
    // fail.
    size_t digits = 0;
    for (; i < end && digit(text[i]); ++i)
        ++digits;
    if (i < end && text[i] == '.')
        for (++i; i < end && digit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            ++i;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (i == end || !digit(text[i]))
            return false;
        while (i < end && digit(text[i]))
            ++i;
    }
    // Anything left over refuses the field, so "3 dB" is no number here.
    return i == end;
}

// A keyword as an instrument answers one (a letter, then letters, digits and
// underscores) between begin and end, blanks around it allowed.
bool IsKeywordField(const std::string& text, size_t begin, size_t end) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    // The emptiness test comes first, since a field of blanks alone has no first character to look
    // at.
    if (begin == end || !letter(text[begin]))
        return false;
    for (size_t i = begin + 1; i < end; ++i)
        if (!letter(text[i]) && !(text[i] >= '0' && text[i] <= '9') && text[i] != '_')
            return false;
    return true;
}

// The end of a reply without the carriage return a peer may send before its
// line feed.
size_t EndBeforeReturn(const std::string& reply) {
    return !reply.empty() && reply.back() == '\r' ? reply.size() - 1 : reply.size();
}
} // namespace

bool IsNumberText(const std::string& text) {
    return IsNumberField(text, 0, EndBeforeReturn(text));
}

bool IsReadBackOf(const std::string& sent, const std::string& reply) {
    const size_t end = EndBeforeReturn(reply);
    // Only the form is compared, not the value: "ON" may come back as "1", but a sent "5" is not
    // answered by "ON".
    if (IsNumberField(reply, 0, end))
        return true;
    return !IsNumberText(sent) && IsKeywordField(reply, 0, end);
}

bool IsWaveMemoryCatalogueReply(const std::string& reply) {
    size_t end = reply.size();
    if (end > 0 && reply[end - 1] == '\r')
        --end;
    const size_t first = reply.find(',');
    if (first == std::string::npos || first >= end || !IsNumberField(reply, 0, first))
        return false;
    // Without a second comma find gives npos, the largest size, and min falls back to the end:
    // "1024,2048" checks "2048" as the second field.
    const size_t second = std::min(reply.find(',', first + 1), end);
    return IsNumberField(reply, first + 1, second);
}

bool IsErrorQueueReply(const std::string& reply) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t end = reply.size();
    while (end > 0 && (blank(reply[end - 1]) || reply[end - 1] == '\r'))
        --end;
    const size_t comma = reply.find(',');
    int code = 0;
    if (comma == std::string::npos || comma >= end || !ParseCode(reply.substr(0, comma), &code))
        return false;
    size_t open = comma + 1;
    while (open < end && blank(reply[open]))
        ++open;
    // The length test keeps a lone quote from serving as both opening and closing one: -113," is
    // refused, 0,"" passes.
    return end - open >= 2 && reply[open] == '"' && reply[end - 1] == '"';
}

bool ParseErrorEntry(const std::string& reply, SSCPIError* entry) {
    const size_t comma = reply.find(',');
    if (comma == std::string::npos)
        return false;
    int code = 0;
    // An unreadable code still counts as an entry, so its text is not lost; only a missing comma
    // returns false, with the entry untouched.
    if (!ParseCode(reply.substr(0, comma), &code)) {
        entry->Code = 0;
        entry->Text = ToWide(reply);
        return true;
    }
    entry->Code = code;
    // The message sits in quotes after the comma: skip the opening quote,
    // drop the closing one.
    const size_t begin = comma + 2;
    // For -113,"Undefined header" the comma is at 4, so 16 characters are taken from 6. The
    // comparison below also guards the unsigned subtraction: "5," gives begin 3 and end 1, which
    // would wrap.
    const size_t end = reply.empty() ? 0 : reply.size() - 1;
    entry->Text = begin < end ? ToWide(reply.substr(begin, end - begin)) : QString();
    return true;
}

void SplitIdentity(const std::string& reply, std::string* serial, std::string* model) {
    auto trim = [](std::string text) {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            return std::string();
        const size_t last = text.find_last_not_of(' ');
        return text.substr(first, last - first + 1);
    };
    std::string rest = reply;
    std::string fields[4];
    // Taking fields from the end keeps a comma in the maker's name from shifting the others. Field
    // 0 is the firmware, 1 the serial, 2 the model. A field counts only with a comma before it, so
    // "M,S,F" gives serial S and an empty model.
    for (int i = 0; i < 4; ++i) {
        const size_t comma = rest.rfind(',');
        if (comma == std::string::npos)
            break;
        fields[i] = trim(rest.substr(comma + 1));
        rest.resize(comma);
    }
    *serial = fields[1];
    *model = fields[2];
}

bool IsPlainSerial(const std::string& serial) {
    for (const char c : serial) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= ' ' || u > '~' || c == ';' || c == '"' || c == '\'')
            return false;
    }
    return true;
}

std::string SessionSignature(const QDateTime& time, const std::string& serial) {
    // Case matters in the format: MM is the month, mm the minutes. 5 March 2024, 14:07:09 with
    // serial 123 gives 030524140709123. The time is used as passed, so the caller supplies local
    // time.
    return time.toString(QStringLiteral("MMddyyHHmmss")).toStdString() + serial;
}

double ParseNumber(const std::string& reply, const char* unit) {
    // The finiteness test follows the conversion to double, so a value that becomes infinite there
    // is caught too.
    const double value = static_cast<double>(StringToValue(ToWide(reply), QString::fromLatin1(unit), 0));
    return std::isfinite(value) ? value : NAN;
}

bool IsInRange(double value, ENumberRange range) {
    // NaN fails every range, as its comparisons are false. Infinity equals its own floor and would
    // pass as a count, so this relies on ParseNumber having turned it into NaN.
    switch (range) {
    case ENumberRange::NotNegative:
        return value >= 0;
    case ENumberRange::Positive:
        return value > 0;
    case ENumberRange::Count:
        return value >= 0 && value == std::floor(value);
    case ENumberRange::PositiveCount:
        return value > 0 && value == std::floor(value);
    case ENumberRange::Any:
        break;
    }
    return !std::isnan(value);
}

int IntegerPart(double value) {
    // NaN must leave before the clamp, which would pass it on to an undefined conversion.
    // Otherwise -2.7 gives -2 and 3e9 gives 2147483647.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

long long Integer64Part(double value) {
    if (std::isnan(value))
        return 0;
    // The largest double below 2^63, so the conversion stays defined.
    return static_cast<long long>(
        std::clamp(std::trunc(value), -9223372036854775808.0, 9223372036854774784.0));
}

bool IsOnExact(const std::string& reply) {
    return reply == "ON" || reply == "1";
}

bool IsOnUpper(const std::string& reply) {
    return reply == "1" || UpperAnsi(reply) == "ON";
}

QString ToWide(const std::string& text) {
    return AtoU(text);
}

std::string ToAnsi(const QString& text) {
    return UtoA(text);
}

EMemoryNameFault MemoryNameFault(const QString& name) {
    // Quotes are sought through the whole name before control characters, so a name with both
    // reports Quote wherever they stand.
    for (QChar c : name)
        if (c == u'"')
            return EMemoryNameFault::Quote;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return EMemoryNameFault::Control;
    // Characters outside the code page would come back as '?'.
    return AtoU(name) == name ? EMemoryNameFault::None : EMemoryNameFault::CodePage;
}

bool IsSafeMemoryName(const QString& name) {
    return MemoryNameFault(name) == EMemoryNameFault::None;
}

bool IsSafeSequenceDefinition(const QString& definition) {
    static const QRegularExpression pattern(
        QStringLiteral("^\"SEQ:([^\"]*)\"(,\"WFM1:([^\"]*)\",-?[0-9]+)*$"));
    // A repeated group keeps only its last capture, so a second pattern walks the definition to
    // reach each name. The first one checks layout alone and lets control characters through.
    static const QRegularExpression item(QStringLiteral("\"(?:SEQ|WFM1):([^\"]*)\""));
    if (!pattern.match(definition).hasMatch())
        return false;
    for (auto it = item.globalMatch(definition); it.hasNext();)
        if (!IsSafeMemoryName(it.next().captured(1)))
            return false;
    return true;
}

QStringList SequenceDefinitionNames(const QString& definition) {
    static const QRegularExpression tail(QStringLiteral("\"(,-?[0-9]+)?$"));
    // The count is optional because the sequence's own name has none, while each member's does.
    // For "SEQ:S","WFM1:a"b",2 the tail takes off ",2 and the split gives S and a"b, which lets
    // UploadSequence name the refused member.
    static const QRegularExpression separator(QStringLiteral("\"(,-?[0-9]+)?,\"WFM1:"));
    const QLatin1String head("\"SEQ:");
    if (!definition.startsWith(head))
        return {};
    QString body = definition.mid(head.size());
    const QRegularExpressionMatch end = tail.match(body);
    if (!end.hasMatch())
        return {};
    body.truncate(end.capturedStart());
    return body.split(separator);
}

} // namespace scpi
