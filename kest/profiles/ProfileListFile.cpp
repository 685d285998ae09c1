#include "profiles/ProfileListFile.h"

#include "core/AtomicFile.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "text/FormatString.h"
#include "text/NumberText.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// How an attribute is written and read.
enum class EProfAttrForm {
    Int,
    Double,
    Bool,
    StrategyInt, // written as int, read as a double cut toward zero
    PhaseDouble, // written as double, read with the integer reader
    AnalogMode,  // int; outside 0..2 reads as 0
    AlwaysFalse, // bool written, never read: stored false
};

struct SProfAttr {
    const char* Attr;
    const char* Field;
    EProfAttrForm Form;
    double Default;
};

struct SProfGroup {
    const char* Tag;
    std::vector<SProfAttr> Attrs;
};

using ProfForm = EProfAttrForm;

const std::vector<SProfGroup>& ProfGroups() {
    static const std::vector<SProfGroup> groups = {
        {"controlparams",
         {{"mode", "Mode", ProfForm::Int, 0},
          {"trigger", "TriggerMode", ProfForm::Int, 0},
          {"runmode", "RunMode", ProfForm::Int, 0},
          {"dwell", "Dwell", ProfForm::Double, 0},
          {"dwellinc", "DwellInc", ProfForm::Double, 1e-6},
          {"dwellinctype", "DwellIncType", ProfForm::Bool, 0},
          {"dwellincpow", "DwellIncPow", ProfForm::Double, -6}}},
        {"freqparams",
         {{"start", "FreqStart", ProfForm::Double, 0},
          {"startinc", "FreqStartInc", ProfForm::Double, 1e6},
          {"startinctype", "FreqStartIncType", ProfForm::Bool, 0},
          {"startincpow", "FreqStartIncPow", ProfForm::Double, 6},
          {"stop", "FreqStop", ProfForm::Double, 0},
          {"stopinc", "FreqStopInc", ProfForm::Double, 1e6},
          {"stopinctype", "FreqStopIncType", ProfForm::Bool, 0},
          {"stopincpow", "FreqStopIncPow", ProfForm::Double, 6},
          {"fix", "FreqFix", ProfForm::Double, 0},
          {"centerinc", "FreqCenterInc", ProfForm::Double, 1e6},
          {"centerinctype", "FreqCenterIncType", ProfForm::Bool, 0},
          {"centerincpow", "FreqCenterIncPow", ProfForm::Double, 6},
          {"spaninc", "FreqSpanInc", ProfForm::Double, 1e6},
          {"spaninctype", "FreqSpanIncType", ProfForm::Bool, 0},
          {"spanincpow", "FreqSpanIncPow", ProfForm::Double, 6},
          {"points", "FreqPoints", ProfForm::Double, 0},
          {"pointsinc", "FreqPointsInc", ProfForm::Double, 1},
          {"pointsinctype", "FreqPointsIncType", ProfForm::Bool, 0},
          {"mode", "FreqSpacing", ProfForm::Int, 0}}},
        {"powparams",
         {{"start", "PowStart", ProfForm::Double, 0},
          {"startinc", "PowStartInc", ProfForm::Double, 1},
          {"startinctype", "PowStartIncType", ProfForm::Bool, 0},
          {"stop", "PowStop", ProfForm::Double, 0},
          {"stopinc", "PowStopInc", ProfForm::Double, 1},
          {"stopinctype", "PowStopIncType", ProfForm::Bool, 0},
          {"fix", "PowFix", ProfForm::Double, 0},
          {"centerinc", "PowCenterInc", ProfForm::Double, 1},
          {"centerinctype", "PowCenterIncType", ProfForm::Bool, 0},
          {"spaninc", "PowSpanInc", ProfForm::Double, 1},
          {"spaninctype", "PowSpanIncType", ProfForm::Bool, 0},
          {"points", "PowPoints", ProfForm::Double, 0},
          {"pointsinc", "PowPointsInc", ProfForm::Double, 1},
          {"pointsinctype", "PowPointsIncType", ProfForm::Bool, 0},
          {"allowlimit", "PowLimitOn", ProfForm::Bool, 0},
          {"limit", "PowLimit", ProfForm::Double, 0},
          {"limitinc", "PowLimitInc", ProfForm::Double, 1},
          {"limitinctype", "PowLimitIncType", ProfForm::Bool, 0},
          {"strategy", "AttStrategy", ProfForm::StrategyInt, 0},
          {"attpow", "AttenuatorIndex", ProfForm::Int, 0}}},
        {"syncparams",
         {{"syncmode", "SyncOutMode", ProfForm::Int, 0},
          {"auxsyncmode", "AuxSyncOutMode", ProfForm::Int, 0},
          {"syncin", "SyncInInv", ProfForm::Bool, 0},
          {"syncout", "SyncOutInv", ProfForm::Bool, 0},
          {"auxsyncout", "AuxSyncOutInv", ProfForm::Bool, 0},
          {"synctime", "SyncTime", ProfForm::Double, 0},
          {"synctimeinc", "SyncTimeInc", ProfForm::Double, 1e-6},
          {"synctimeinctype", "SyncTimeIncType", ProfForm::Bool, 0},
          {"synctimeincpow", "SyncTimeIncPow", ProfForm::Double, -6},
          {"epc", "ExtPowerControl", ProfForm::Bool, 0},
          {"erg", "ExtRefGen", ProfForm::Bool, 0},
          {"rgfreq", "RefFreqIndex", ProfForm::Int, 0},
          {"rgtune", "RefTune", ProfForm::Int, 0},
          {"phase", "PhaseDelay", ProfForm::PhaseDouble, 0},
          {"phaseinc", "PhaseDelayInc", ProfForm::Double, 1},
          {"phaseinctype", "PhaseDelayIncType", ProfForm::Bool, 0},
          {"syncgenwidth", "SyncGenWidth", ProfForm::Double, 0},
          {"syncgenwidthinc", "SyncGenWidthInc", ProfForm::Double, 1e-6},
          {"syncgenwidthinctype", "SyncGenWidthIncType", ProfForm::Bool, 0},
          {"syncgenwidthincpow", "SyncGenWidthIncPow", ProfForm::Double, -6},
          {"syncgenperiod", "SyncGenPeriod", ProfForm::Double, 0},
          {"syncgenperiodinc", "SyncGenPeriodInc", ProfForm::Double, 1e-6},
          {"syncgenperiodinctype", "SyncGenPeriodIncType", ProfForm::Bool, 0},
          {"syncgenperiodincpow", "SyncGenPeriodIncPow", ProfForm::Double, -6},
          {"syncgeninv", "SyncGenInv", ProfForm::Bool, 0}}},
        {"signalgenparams",
         {{"enablesg", "SGEnabled", ProfForm::AlwaysFalse, 0},
          {"extoutenablesg", "SGExtOutEnabled", ProfForm::Bool, 0},
          {"modesg", "SGMode", ProfForm::Int, 0},
          {"runmodesg", "SGRunMode", ProfForm::Int, 3},
          {"sourcesg", "SGSource", ProfForm::Int, 0},
          {"disfreqsg", "SGSampleRate", ProfForm::Double, 1e8},
          {"extoutlevelsg", "SGExtOutLevel", ProfForm::Double, 2},
          {"extcoffsetsg", "SGExtOutOffset", ProfForm::Double, 0},
          {"extioffsetsg", "SGExtIOffset", ProfForm::Double, 0},
          {"extqoffsetsg", "SGExtQOffset", ProfForm::Double, 0},
          {"crestfactorsg", "SGCrestFactor", ProfForm::Double, 3}}},
        {"iqparams",
         {{"whitenoiseenableiq", "IQWhiteNoiseOn", ProfForm::Bool, 0},
          {"digcorrena", "IQDigCorr", ProfForm::Bool, 0},
          {"chanqinv", "IQChanQInv", ProfForm::Bool, 0},
          {"corroptimizeiq", "IQCorrOptimize", ProfForm::Int, 0},
          {"whitenoisesnreliq", "IQWhiteNoiseSNRel", ProfForm::Double, 0},
          {"gainbaliq", "IQGainBal", ProfForm::Double, 0},
          {"phasebaliq", "IQPhaseBal", ProfForm::Double, 0},
          {"chanioffsetiq", "IQChanIOffset", ProfForm::Double, 0},
          {"chanqoffsetiq", "IQChanQOffset", ProfForm::Double, 0},
          {"chansignaldelayiq", "IQChanSignalDelay", ProfForm::Double, 0},
          {"signaldelayiq", "IQSignalDelay", ProfForm::Double, 0},
          {"freqoffsetenableiq", "IQFreqOffsetOn", ProfForm::Bool, 0},
          {"freqoffsetiq", "IQFreqOffset", ProfForm::Double, 0}}},
        {"alcparams",
         {{"modealc", "ALCMode", ProfForm::Int, 0},
          {"optimizealc", "ALCOptimize", ProfForm::Int, 0},
          {"bandwidthalc", "ALCBandwidth", ProfForm::Int, 0}}},
        {"analogmodparams",
         {{"analogmode", "AnalogModType", ProfForm::AnalogMode, 0},
          {"amshape", "AmShape", ProfForm::Int, 0},
          {"fmshape", "FmShape", ProfForm::Int, 0},
          {"phmshape", "PhmShape", ProfForm::Int, 0},
          {"amena", "AmEnabled", ProfForm::Bool, 0},
          {"fmena", "FmEnabled", ProfForm::Bool, 0},
          {"phmena", "PhmEnabled", ProfForm::Bool, 0},
          {"phmdevdeg", "PhmDevDeg", ProfForm::Bool, 0},
          {"amdepth", "AmDepth", ProfForm::Double, 0.1},
          {"fmdev", "FmDev", ProfForm::Double, 100},
          {"phmdev", "PhmDev", ProfForm::Double, 0},
          {"amfreq", "AmFreq", ProfForm::Double, 100},
          {"fmfreq", "FmFreq", ProfForm::Double, 100},
          {"phmfreq", "PhmFreq", ProfForm::Double, 100},
          {"amduty", "AmDuty", ProfForm::Double, 50},
          {"fmduty", "FmDuty", ProfForm::Double, 50},
          {"phmduty", "PhmDuty", ProfForm::Double, 50}}},
        {"pulsemodparams",
         {{"pulsemode", "PulseMode", ProfForm::Int, 0},
          {"pulsemodinv", "PulseModInv", ProfForm::Bool, 0},
          {"tau", "PulseTau", ProfForm::Double, 0},
          {"tauinc", "PulseTauInc", ProfForm::Double, 1e-6},
          {"tauinctype", "PulseTauIncType", ProfForm::Bool, 0},
          {"periodsingle", "PulsePeriod", ProfForm::Double, 0},
          {"periodsingleinc", "PulsePeriodInc", ProfForm::Double, 1e-6},
          {"periodsingleinctype", "PulsePeriodIncType", ProfForm::Bool, 0},
          {"q", "PulseQ", ProfForm::Double, 0},
          {"qinc", "PulseQInc", ProfForm::Double, 1},
          {"qinctype", "PulseQIncType", ProfForm::Bool, 0},
          {"periodpacket", "PacketPeriod", ProfForm::Double, 0},
          {"periodpacketinc", "PacketPeriodInc", ProfForm::Double, 1e-6},
          {"periodpacketinctype", "PacketPeriodIncType", ProfForm::Bool, 0},
          {"extpulsemodinv", "PulseExtInv", ProfForm::Bool, 0}}},
    };
    return groups;
}

// A number cut toward zero into int; NaN gives 0, out-of-range the nearest end.
int ProfClampToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::trunc(v));
}

// Doubles in the point-and-exponent form only: "NaN" and "INF" take the default.
double ProfReadDouble(pugi::xml_node node, const char* attr, double def) {
    const double v = GetNodeDoubleValue(node, std::string("@") + attr, def);
    return std::isfinite(v) ? v : def;
}

template <class T> T& ProfMember(SProfile& p, const char* field) {
    const SProfileField* f = FindProfileField(field);
    return p.*std::get<T SProfile::*>(f->Member);
}

template <class T> const T& ProfMember(const SProfile& p, const char* field) {
    const SProfileField* f = FindProfileField(field);
    return p.*std::get<T SProfile::*>(f->Member);
}

void ProfReadAttr(pugi::xml_node g, const SProfAttr& a, SProfile& p) {
    const std::string at = std::string("@") + a.Attr;
    switch (a.Form) {
    case ProfForm::Int:
        ProfMember<int>(p, a.Field) = GetNodeIntValue(g, at, static_cast<int>(a.Default));
        break;
    case ProfForm::Double:
        ProfMember<double>(p, a.Field) = ProfReadDouble(g, a.Attr, a.Default);
        break;
    case ProfForm::Bool:
        ProfMember<bool>(p, a.Field) = GetNodeBoolValue(g, at, a.Default != 0);
        break;
    case ProfForm::StrategyInt:
        ProfMember<int>(p, a.Field) = ProfClampToInt(ProfReadDouble(g, a.Attr, a.Default));
        break;
    case ProfForm::PhaseDouble:
        ProfMember<double>(p, a.Field) = GetNodeIntValue(g, at, static_cast<int>(a.Default));
        break;
    case ProfForm::AnalogMode: {
        const int v = GetNodeIntValue(g, at, static_cast<int>(a.Default));
        ProfMember<int>(p, a.Field) = v < 0 || v > 2 ? 0 : v;
        break;
    }
    case ProfForm::AlwaysFalse:
        ProfMember<bool>(p, a.Field) = false;
        break;
    }
}

void ProfWriteAttr(pugi::xml_node g, const SProfAttr& a, const SProfile& p) {
    switch (a.Form) {
    case ProfForm::Int:
    case ProfForm::StrategyInt:
    case ProfForm::AnalogMode:
        AddAttribute(g, a.Attr, ProfMember<int>(p, a.Field));
        break;
    case ProfForm::Double:
    case ProfForm::PhaseDouble:
        AddAttribute(g, a.Attr, ProfMember<double>(p, a.Field));
        break;
    case ProfForm::Bool:
    case ProfForm::AlwaysFalse:
        AddAttribute(g, a.Attr, ProfMember<bool>(p, a.Field));
        break;
    }
}

// White space as a stream in the "C" locale skips it.
bool ProfIsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool ProfIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The characters stream extraction of a double takes from t at i: a sign,
// digits with one decimal mark (a comma reads as a point), and an exponent
// with its sign once a digit was seen. good: they make a number (a digit
// before the exponent, and one in it).
size_t ProfNumberEnd(std::string_view t, size_t i, bool& good) {
    const size_t n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    bool digits = false, mark = false, exponent = false, exponentDigits = false;
    while (i < n) {
        const char c = t[i];
        if (ProfIsDigit(c)) {
            (exponent ? exponentDigits : digits) = true;
        } else if ((c == '.' || c == ',') && !mark && !exponent) {
            mark = true;
        } else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            if (i + 1 < n && (t[i + 1] == '+' || t[i + 1] == '-'))
                ++i;
        } else {
            break;
        }
        ++i;
    }
    good = digits && exponent == exponentDigits;
    return i;
}

// The value of a number's characters (ProfNumberEnd's, good); false when it
// passes the largest double. Too small a magnitude gives zero or the
// subnormal, and the column goes on, as the stream goes on.
bool ProfNumberValue(std::string_view chars, double& v) {
    if (!chars.empty() && chars.front() == '+')
        chars.remove_prefix(1);
    // A comma-marked number (the Russian settings write them) is copied
    // with a point, on the stack when it is as short as the writer's.
    char shortCopy[64];
    std::string copy;
    if (const size_t comma = chars.find(','); comma != std::string_view::npos) {
        char* to = shortCopy;
        if (chars.size() > sizeof shortCopy) {
            copy.assign(chars);
            to = copy.data();
        } else {
            std::memcpy(to, chars.data(), chars.size());
        }
        to[comma] = '.';
        chars = std::string_view(to, chars.size());
    }
    const auto r = std::from_chars(chars.data(), chars.data() + chars.size(), v);
    if (r.ec != std::errc::result_out_of_range)
        return r.ec == std::errc() && std::isfinite(v);
    // Rare: told apart by the C library, whose result says which end it passed.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string text(chars);
    v = strtod_l(text.c_str(), nullptr, c);
    return std::isfinite(v);
}

// Gives take the numbers a stream reads from a column text as 8-bit text
// (a comma read as a point): from the start, white space skipped, until a
// read fails, the text ends or maxCount numbers were read; their count. A
// number ends where its form ends, not only at a blank: "1.2.3" is 1.2 and
// .3, as the stream reads it.
template <class Take> size_t ProfWalkColumn(std::string_view t, size_t maxCount, Take take) {
    size_t count = 0;
    size_t i = 0;
    const size_t n = t.size();
    while (count < maxCount) {
        while (i < n && ProfIsSpace(t[i]))
            ++i;
        if (i >= n)
            break;
        bool good = false;
        const size_t end = ProfNumberEnd(t, i, good);
        double v = 0;
        if (!good || !ProfNumberValue(t.substr(i, end - i), v))
            break;
        take(v);
        ++count;
        i = end;
    }
    return count;
}

// One column's text: each value followed by one blank, written by write
// (at most Torvel::kMaxFloatChars bytes) into a piece of the text at a time.
template <class Record, class Value, class Write>
std::string ProfColumnText(const std::vector<Record>& records, Value value, size_t perValue, Write write) {
    std::string text;
    text.reserve(records.size() * perValue);
    char piece[4096];
    size_t used = 0;
    for (const Record& r : records) {
        if (used + Torvel::kMaxFloatChars + 1 > sizeof piece) {
            text.append(piece, used);
            used = 0;
        }
        used += static_cast<size_t>(write(piece + used, value(r)));
        piece[used++] = ' ';
    }
    text.append(piece, used);
    return text;
}

// A column of doubles in the user's number format.
template <class Record, class Value>
std::string ProfDoubleColumn(const std::vector<Record>& records, Value value) {
    const QByteArray mark = QString(Torvel::GetNumberFormat().decimalSeparator).toUtf8();
    const std::string_view markText(mark.constData(), static_cast<size_t>(mark.size()));
    return ProfColumnText(records, value, 8,
                          [markText](char* out, double v) { return Torvel::FloatToChars(v, markText, out); });
}

template <class Record, class Value>
std::string ProfIntColumn(const std::vector<Record>& records, Value value) {
    return ProfColumnText(records, value, 4, [](char* out, int v) {
        return std::to_chars(out, out + Torvel::kMaxFloatChars, v).ptr - out;
    });
}

void ProfAddColumn(pugi::xml_node g, const std::string& text) {
    pugi::xml_node e = g.append_child("element");
    if (!text.empty())
        e.text().set(text.c_str());
}

// The texts of the "element" children of a group, in the document.
std::vector<std::string_view> ProfElementTexts(pugi::xml_node g) {
    std::vector<std::string_view> texts;
    for (pugi::xml_node e = g.child("element"); e; e = e.next_sibling("element"))
        texts.emplace_back(e.child_value());
    return texts;
}

// Value i of a column, or def past its end.
double ProfAt(const std::vector<double>& column, size_t i, double def) {
    return i < column.size() ? column[i] : def;
}

void ProfLoadPulses(pugi::xml_node g, SProfile& p) {
    const std::vector<std::string_view> texts = ProfElementTexts(g);
    if (texts.size() != 4)
        return;
    // The first column sets the count (within the list's caps, counted
    // before): the others are read no further.
    std::vector<std::vector<double>> c;
    for (std::string_view t : texts)
        c.push_back(CProfileListFile::ParseColumn(t, c.empty() ? SIZE_MAX : c[0].size()));
    p.Pulses.reserve(p.Pulses.size() + c[0].size());
    // Past a short column's end a value reads as 0 (and the pulse as off).
    for (size_t i = 0; i < c[0].size(); ++i) {
        SPulse s;
        s.Tau = c[0][i];
        s.Period = ProfAt(c[1], i, 0);
        s.Q = ProfAt(c[2], i, 0);
        s.Enabled = ProfAt(c[3], i, 0) != 0;
        p.Pulses.push_back(s);
    }
}

// false when the profile holds more segments than any list can take.
bool ProfLoadSegments(pugi::xml_node profile, SProfile& p) {
    constexpr size_t kMax = CProfileListFile::kMaxSegments;
    if (pugi::xml_node lists = profile.child("lists")) {
        size_t count = 0;
        for (pugi::xml_node l = lists.child("list"); l; l = l.next_sibling("list"))
            if (++count > kMax)
                return false;
        for (pugi::xml_node l = lists.child("list"); l; l = l.next_sibling("list")) {
            SListPoint s;
            s.Points = GetNodeIntValue(l, "@points", 0);
            s.StartFreq = ProfReadDouble(l, "startfreq", 0);
            s.StopFreq = ProfReadDouble(l, "stopfreq", 0);
            s.StartPow = ProfReadDouble(l, "startpow", 0);
            s.StopPow = ProfReadDouble(l, "stoppow", 0);
            s.LinFreq = GetNodeIntValue(l, "@linfreq", 0);
            s.Used = GetNodeIntValue(l, "@used", 0);
            p.ListPoints.push_back(s);
        }
        return true;
    }
    const std::vector<std::string_view> texts = ProfElementTexts(profile.child("listelements"));
    if (texts.size() != 7)
        return true;
    // The first column sets the count; one number past the cap tells it is over.
    std::vector<std::vector<double>> c;
    for (std::string_view t : texts)
        c.push_back(CProfileListFile::ParseColumn(t, c.empty() ? kMax + 1 : c[0].size()));
    if (c[0].size() > kMax)
        return false;
    p.ListPoints.reserve(p.ListPoints.size() + c[0].size());
    const SListPoint d;
    for (size_t i = 0; i < c[0].size(); ++i) {
        SListPoint s;
        s.StartFreq = c[0][i];
        s.StopFreq = ProfAt(c[1], i, d.StopFreq);
        s.StartPow = ProfAt(c[2], i, d.StartPow);
        s.StopPow = ProfAt(c[3], i, d.StopPow);
        s.Points = ProfClampToInt(ProfAt(c[4], i, d.Points));
        s.LinFreq = ProfClampToInt(ProfAt(c[5], i, d.LinFreq));
        s.Used = ProfClampToInt(ProfAt(c[6], i, d.Used));
        p.ListPoints.push_back(s);
    }
    return true;
}

// The numbers of a column text, counted up to most + 1, none kept.
size_t ProfColumnCount(pugi::xml_node element, size_t most) {
    return ProfWalkColumn(element.child_value(), most + 1, [](double) {});
}

// The first "element" child's number count when there are exactly `columns`.
size_t ProfFirstColumnCount(pugi::xml_node group, size_t columns, size_t most) {
    size_t n = 0;
    pugi::xml_node first;
    for (pugi::xml_node e = group.child("element"); e; e = e.next_sibling("element"))
        if (n++ == 0)
            first = e;
    return n == columns ? ProfColumnCount(first, most) : 0;
}

// What a list holds so far, against its caps.
struct SProfListCount {
    size_t Segments = 0, Pulses = 0, Files = 0, Members = 0;
};

// The caps of a whole list a count may pass, and of its texts.
enum class EProfListCap { None, Segments, Pulses, Files, Members, Comment, Path, MemberName };

// Which cap of a whole list a count passed, and whether the settings kept
// behind the list passed it (counted on their own); the profile at which it
// was passed, counted from 0; whether a text passed it only as it would be
// written again (bytes that are not UTF-8, each written as three).
struct SProfListOver {
    EProfListCap Cap = EProfListCap::None;
    bool Settings = false;
    size_t Profile = 0;
    bool AsWritten = false;
};

QString ProfOverCapText(const QString& text, size_t cap) {
    return FormatString(text, QString::number(cap));
}

// Who is told of a cap passed: the reader of a file, or the writer of a list
// over it in its profiles or in the settings (the catalogue and the tables
// in use).
enum class EProfOverIn { File, Profiles, Settings };

// The cap passed, said to the operator; a text over its cap in the profiles
// names the profile by its number in the list (profile, from 0). A text of
// the file within its cap as the file holds it, over it only as it would be
// saved (asWritten), is said to be no UTF-8: the file shows fewer bytes.
QString ProfOverText(EProfListCap cap, EProfOverIn in, size_t profile = 0, bool asWritten = false) {
    using F = CProfileListFile;
    const int i = int(in);
    const QString number = QString::number(profile + 1);
    if (asWritten && in == EProfOverIn::File) {
        switch (cap) {
        case EProfListCap::Comment:
            return ProfOverCapText(_("В файле комментарий профиля не является текстом UTF-8 и при сохранении "
                                     "был бы длиннее %0 байт."),
                                   F::kMaxCommentBytes);
        case EProfListCap::Path:
            return ProfOverCapText(_("В файле путь файла каталога не является текстом UTF-8 и при сохранении "
                                     "был бы длиннее %0 байт."),
                                   F::kMaxPathBytes);
        case EProfListCap::MemberName:
            return ProfOverCapText(_("В файле имя файла последовательности не является текстом UTF-8 и при "
                                     "сохранении было бы длиннее %0 байт."),
                                   F::kMaxPathBytes);
        default:
            break;
        }
    }
    switch (cap) {
    case EProfListCap::Segments: {
        const QString t[] = {_("В файле больше %0 сегментов списка."),
                             _("В профилях больше %0 сегментов списка."), _("В списке больше %0 сегментов.")};
        return ProfOverCapText(t[i], F::kMaxListSegmentsInList);
    }
    case EProfListCap::Pulses: {
        const QString t[] = {_("В файле больше %0 импульсов."), _("В профилях больше %0 импульсов."),
                             _("В таблице импульсов больше %0 импульсов.")};
        return ProfOverCapText(t[i], F::kMaxPulsesInList);
    }
    case EProfListCap::Files: {
        const QString t[] = {_("В файле больше %0 файлов каталога."),
                             _("В профилях больше %0 файлов каталога."), _("В каталоге больше %0 файлов.")};
        return ProfOverCapText(t[i], F::kMaxCatalogueFilesInList);
    }
    case EProfListCap::Members: {
        const QString t[] = {_("В файле больше %0 файлов последовательностей."),
                             _("В профилях больше %0 файлов последовательностей."),
                             _("В последовательностях каталога больше %0 файлов.")};
        return ProfOverCapText(t[i], F::kMaxSequenceMembersInList);
    }
    case EProfListCap::Comment: {
        const QString t[] = {_("В файле комментарий профиля длиннее %0 байт."),
                             _("Комментарий профиля %1 длиннее %0 байт."),
                             _("Комментарий настроек длиннее %0 байт.")};
        return FormatString(t[i], QString::number(F::kMaxCommentBytes), number);
    }
    case EProfListCap::Path: {
        const QString t[] = {_("В файле путь файла каталога длиннее %0 байт."),
                             _("В профиле %1 путь файла каталога длиннее %0 байт."),
                             _("В каталоге путь файла длиннее %0 байт.")};
        return FormatString(t[i], QString::number(F::kMaxPathBytes), number);
    }
    case EProfListCap::MemberName: {
        const QString t[] = {_("В файле имя файла последовательности длиннее %0 байт."),
                             _("В профиле %1 имя файла последовательности длиннее %0 байт."),
                             _("В последовательностях каталога имя файла длиннее %0 байт.")};
        return FormatString(t[i], QString::number(F::kMaxPathBytes), number);
    }
    case EProfListCap::None:
        break;
    }
    return QString();
}

// Whether a text is over its cap, and how.
enum class EProfTextOver { No, AsHeld, AsWritten };

// Whether an attribute of that name on the element (any of them, should the
// file repeat it) is longer than cap bytes as the file holds it, or, for a
// text that is written again (written), as it is once read: a byte that is
// not UTF-8 is read as a replacement character, three bytes written, and a
// list taken must always be saved again. Measured no further than the cap.
EProfTextOver ProfTextOver(pugi::xml_node e, const char* name, size_t cap, bool written = true) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(a.name(), name) != 0)
            continue;
        const std::string_view held(a.value(), ::strnlen(a.value(), cap + 1));
        if (held.size() > cap)
            return EProfTextOver::AsHeld;
        // Only text beyond ASCII can change its length on the way back.
        if (!written || std::all_of(held.begin(), held.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        if (size_t(XmlWideText(std::string(held)).toUtf8().size()) > cap)
            return EProfTextOver::AsWritten;
    }
    return EProfTextOver::No;
}

// Adds one "profile" element to the count; the cap it passes, or None, and
// whether a text passed it only as it would be written again (asWritten).
// The comment of the settings kept behind a list (commentWritten false) is
// never shown nor written again: it is held to its cap as the file holds it.
EProfListCap ProfCountWithinCaps(pugi::xml_node e, SProfListCount& n, bool commentWritten, bool& asWritten) {
    using F = CProfileListFile;
    const auto over = [](size_t& total, size_t add, size_t cap) {
        total += add;
        return total > cap;
    };
    const auto textOver = [&asWritten](EProfTextOver o) {
        asWritten = o == EProfTextOver::AsWritten;
        return o != EProfTextOver::No;
    };
    if (textOver(ProfTextOver(e, "comment", F::kMaxCommentBytes, commentWritten)))
        return EProfListCap::Comment;
    size_t s = 0;
    if (pugi::xml_node lists = e.child("lists")) {
        for (pugi::xml_node l = lists.child("list"); l && s <= F::kMaxListSegmentsInList;
             l = l.next_sibling("list"))
            ++s;
    } else {
        s = ProfFirstColumnCount(e.child("listelements"), 7, F::kMaxListSegmentsInList - n.Segments);
    }
    if (over(n.Segments, s, F::kMaxListSegmentsInList))
        return EProfListCap::Segments;
    if (over(n.Pulses, ProfFirstColumnCount(e.child("pulsemodparams"), 4, F::kMaxPulsesInList - n.Pulses),
             F::kMaxPulsesInList))
        return EProfListCap::Pulses;
    for (pugi::xml_node f = e.child("signalgenparams").child("file"); f; f = f.next_sibling("file")) {
        if (over(n.Files, 1, F::kMaxCatalogueFilesInList))
            return EProfListCap::Files;
        if (textOver(ProfTextOver(f, "filepath", F::kMaxPathBytes)))
            return EProfListCap::Path;
        for (pugi::xml_node q = f.child("seqfile"); q; q = q.next_sibling("seqfile")) {
            if (over(n.Members, 1, F::kMaxSequenceMembersInList))
                return EProfListCap::Members;
            if (textOver(ProfTextOver(q, "filename", F::kMaxPathBytes)))
                return EProfListCap::MemberName;
        }
    }
    return EProfListCap::None;
}

// The cap of the whole list that it passes (segments, pulses, catalogue
// files or sequence members), or of a comment, path or member name, or
// None: counted on the document, no record built. With settingsLast the last profile (the settings kept
// behind the list) is counted on its own, so that a list within the caps can always be stored with them.
SProfListOver ProfListOverCap(pugi::xml_node root, bool settingsLast) {
    pugi::xml_node last;
    if (settingsLast)
        for (pugi::xml_node e = root.child("profile"); e; e = e.next_sibling("profile"))
            last = e;
    SProfListCount list, settings;
    size_t index = 0;
    for (pugi::xml_node e = root.child("profile"); e; e = e.next_sibling("profile"), ++index) {
        bool asWritten = false;
        const EProfListCap cap = ProfCountWithinCaps(e, e == last ? settings : list, e != last, asWritten);
        if (cap != EProfListCap::None)
            return SProfListOver{cap, e == last, index, asWritten};
    }
    return SProfListOver{};
}

// The markup and attribute caps of a document: twice the list's when the
// settings kept behind it may fill the caps on their own.
size_t ProfMaxMarkup(bool settingsLast) {
    return CProfileListFile::kMaxMarkup * (settingsLast ? 2 : 1);
}
size_t ProfMaxAttributes(bool settingsLast) {
    return CProfileListFile::kMaxAttributes * (settingsLast ? 2 : 1);
}
// The text cap: the list's, and the settings' behind it.
size_t ProfMaxText(bool settingsLast) {
    return CProfileListFile::kMaxListTextBytes + (settingsLast ? CProfileListFile::kMaxSettingsTextBytes : 0);
}

// The caps on a part of a document's text: the list's own, or those of the
// settings kept behind it, which are counted on their own. The document's
// caps (above) are the two together.
struct SProfPartCaps {
    size_t Text, Markup, Attributes;
};
constexpr SProfPartCaps kProfListPartCaps{CProfileListFile::kMaxListTextBytes, CProfileListFile::kMaxMarkup,
                                          CProfileListFile::kMaxAttributes};
constexpr SProfPartCaps kProfSettingsPartCaps{CProfileListFile::kMaxSettingsTextBytes,
                                              CProfileListFile::kMaxMarkup, CProfileListFile::kMaxAttributes};

// False when the profiles [first, last), written, surely keep to caps on
// their text, markup and attributes: the records at their widest (the text
// caps are made of those), with every character of a comment, path or name
// taking six bytes at most ("&quot;") and one '=' at most. The texts are
// counted as written, but a file may spell them otherwise (an entity for
// '='), and the widest form leaves them no room.
bool ProfPartMayPass(std::vector<SProfile>::const_iterator first, std::vector<SProfile>::const_iterator last,
                     const SProfPartCaps& caps) {
    using F = CProfileListFile;
    // Attributes and '<' of a profile of the written form, tables and
    // catalogue aside (133 and 44), with room to spare.
    constexpr size_t kProfileAttributes = 160, kProfileMarkup = 60;
    size_t text = 4096, attributes = 4, markup = 4, units = 0;
    for (auto it = first; it != last; ++it) {
        const SProfile& p = *it;
        text += F::kWidestProfileBytes + p.ListPoints.size() * F::kWidestSegmentBytes +
                p.Pulses.size() * F::kWidestPulseBytes;
        attributes += kProfileAttributes;
        markup += kProfileMarkup;
        units += size_t(p.Comment.size());
        for (const sCatFile& f : p.CatFiles) {
            text += F::kWidestFileBytes + f.SeqFiles.size() * F::kWidestMemberBytes;
            attributes += 2 + 3 * f.SeqFiles.size();
            markup += 2 + f.SeqFiles.size();
            units += size_t(f.FilePath.size());
            for (const SFileInSeq& q : f.SeqFiles)
                units += size_t(q.FileName.size());
        }
    }
    return text + 6 * units > caps.Text || attributes + units > caps.Attributes || markup > caps.Markup;
}

// False when the list the records make, written, surely keeps to the caps:
// the list's part to a list's, and with settingsLast the settings behind it
// to their own.
bool ProfMayPassWholeCaps(const std::vector<SProfile>& profiles, bool settingsLast) {
    const auto split = settingsLast && !profiles.empty() ? profiles.end() - 1 : profiles.end();
    return ProfPartMayPass(profiles.begin(), split, kProfListPartCaps) ||
           (split != profiles.end() && ProfPartMayPass(split, profiles.end(), kProfSettingsPartCaps));
}

// The elements of a list, counted from its tags as the file is walked,
// before anything is parsed or built: the profiles, the older form's
// segments, the catalogue files and sequence members, and every other
// element, known or not, empty or not, against what the caps let a list
// hold: a profile's groups, its two tables' lists and their columns. A
// small packed file of millions of empty or unknown elements is so refused
// for a few kilobytes, not for the hundreds of megabytes it costs parsed.
struct SProfWalkCount {
    size_t Profiles = 0, Segments = 0, Files = 0, Members = 0, Other = 0;
    bool OtherRootElements = false;

    // Elements of one profile other than its records: "profile", ten groups,
    // "lists", "listelements" and eleven column elements.
    static constexpr size_t kElementsPerProfile = 24;

    void Add(const VQCore::CXmlTagWalker::STag& tag) {
        if (!tag.Start || tag.Depth < 2)
            return;
        if (tag.Depth == 2) {
            if (tag.Name == "profile") {
                ++Profiles;
                return;
            }
            OtherRootElements = true;
        } else if (tag.Depth == 4 && tag.Name == "list" && tag.Parent == "lists") {
            ++Segments;
            return;
        } else if (tag.Depth == 4 && tag.Name == "file" && tag.Parent == "signalgenparams") {
            ++Files;
            return;
        } else if (tag.Depth == 5 && tag.Name == "seqfile" && tag.Parent == "file") {
            ++Members;
            return;
        }
        ++Other;
    }
    // The cap the walked document passes, with the settings kept behind the
    // list counted to their own caps; None within them.
    EProfListCap Over(bool settingsLast) const {
        using F = CProfileListFile;
        const size_t parts = settingsLast ? 2 : 1;
        if (Segments > F::kMaxListSegmentsInList + (settingsLast ? F::kMaxSegments : 0))
            return EProfListCap::Segments;
        if (Files > F::kMaxCatalogueFilesInList * parts)
            return EProfListCap::Files;
        if (Members > F::kMaxSequenceMembersInList * parts)
            return EProfListCap::Members;
        return EProfListCap::None;
    }
    static size_t MaxOther(bool settingsLast) {
        return (CProfileListFile::kMaxProfiles + (settingsLast ? 1 : 0)) * kElementsPerProfile;
    }
};

SProfileListReadResult ProfReadDocument(VQCore::CXMLDocument& doc, const QString& path,
                                        bool requireSecureMark, const SProfileLimits& limits,
                                        std::vector<SProfile>& profiles, bool settingsLast,
                                        const SProfWalkCount& walked) {
    SProfileListReadResult r;
    const pugi::xml_node root = doc.Doc()->child("profilelist");
    // A refusal names the file and why: the format message alone would send
    // the operator looking for what is wrong, and in which file.
    const QString format = _("Файл профилей имеет неправильный формат.");
    const auto refuse = [&](const QString& why) {
        // No file at all (a folder that could not be made): the format
        // message alone.
        r.Error = path.isEmpty() ? format : format + QLatin1Char('\n') + path + QLatin1Char('\n') + why;
        return r;
    };
    if (!root)
        return refuse(_("В файле нет списка профилей."));
    if (requireSecureMark && !GetNodeBoolValue(root, "@securemode", false)) {
        r.Result = 1;
        // The file and why, as every other refusal of a list says them.
        r.Error = _("Файл профилей имеет неправильный формат. Будет загружен профиль по умолчанию.") +
                  QLatin1Char('\n') + path + QLatin1Char('\n') +
                  _("В списке нет отметки защищенного режима, а подключен защищенный прибор.");
        return r;
    }
    // Counted before anything is read: a list over the cap costs no records.
    // The operator is told the file and the cap it passes.
    const auto& overCap = refuse;
    const size_t count = walked.Profiles;
    if (count > CProfileListFile::kMaxProfiles + (settingsLast ? 1 : 0))
        return overCap(ProfOverCapText(_("В файле больше %0 профилей."), CProfileListFile::kMaxProfiles));
    if (const EProfListCap cap = walked.Over(settingsLast); cap != EProfListCap::None)
        return overCap(ProfOverText(cap, EProfOverIn::File, 0));
    if (walked.Other > SProfWalkCount::MaxOther(settingsLast))
        return overCap(FormatString(_("В файле больше %0 элементов разметки."),
                                    QString::number(SProfWalkCount::MaxOther(settingsLast))));
    // An empty list is a list; a root of other elements only is no list of
    // profiles, and would replace the operator's with nothing.
    if (count == 0 && walked.OtherRootElements)
        return refuse(_("В списке нет ни одного профиля, только другие элементы."));
    // A profile at a time, parsed alone and counted against the whole
    // list's caps before its record is built: the list's text is never held
    // whole nor parsed whole (a list at its caps had taken five times its
    // text).
    std::vector<SProfile> read;
    read.reserve(count);
    SProfile work;
    SProfListCount list, settings;
    size_t index = 0;
    QString refusal;
    const int walkedAgain = doc.ForEachChild([&](pugi::xml_node e) {
        if (std::strcmp(e.name(), "profile") != 0)
            return true;
        const bool last = settingsLast && index + 1 == count;
        bool asWritten = false;
        const EProfListCap cap = ProfCountWithinCaps(e, last ? settings : list, !last, asWritten);
        if (cap != EProfListCap::None) {
            refusal = ProfOverText(cap, EProfOverIn::File, 0, asWritten);
            return false;
        }
        work.Pulses.clear();
        work.ListPoints.clear();
        work.CatFiles.clear();
        if (!CProfileListFile::LoadProfileFromNode(e, work, limits)) {
            refusal =
                ProfOverCapText(_("В профиле больше %0 сегментов списка."), CProfileListFile::kMaxSegments);
            return false;
        }
        // The next profile starts from this one's settings, not its tables.
        std::vector<SPulse> pulses = std::exchange(work.Pulses, {});
        std::vector<SListPoint> points = std::exchange(work.ListPoints, {});
        std::vector<sCatFile> files = std::exchange(work.CatFiles, {});
        SProfile& added = read.emplace_back(work);
        added.Pulses = std::move(pulses);
        added.ListPoints = std::move(points);
        added.CatFiles = std::move(files);
        ++index;
        return true;
    });
    if (walkedAgain != 0)
        return r;
    if (!refusal.isEmpty())
        return overCap(refusal);
    // The file is done with before the list is measured for its save.
    doc.Close();
    // The list is taken only when it can be saved again, its whole text
    // within the caps too; counted on the records only when it may not be.
    // The settings' comment is not saved again (the settings are stored
    // without one), so it is left out of the count.
    QString settingsComment;
    if (settingsLast && !read.empty())
        settingsComment = std::exchange(read.back().Comment, QString());
    const bool refused =
        ProfMayPassWholeCaps(read, settingsLast) && !CProfileListFile::Refusal(read, settingsLast).isEmpty();
    if (settingsLast && !read.empty())
        read.back().Comment = std::move(settingsComment);
    if (refused)
        return overCap(
            _("Список профилей, сохраненный снова, был бы больше, чем программа может прочитать."));
    profiles = std::move(read);
    r.Result = 0;
    return r;
}

VQCore::CXMLDocument& ProfPrepare(VQCore::CXMLDocument& doc) {
    doc.SetCompression(true);
    (void)doc.SetSignature("VQZ\x01"); // four bytes: always taken
    // Packed at zlib's fastest level: a list of measured values (random
    // digits) packs a tenth smaller at the default level but takes four times
    // as long, seconds for a large list saved at every disconnect and at an
    // ending by signal.
    doc.SetPackLevel(1);
    return doc;
}

void ProfBuild(VQCore::CXMLDocument& doc, const std::vector<SProfile>& profiles, bool secureMark) {
    (void)doc.Open(QString()); // an empty name makes a new document: nothing to fail
    ProfPrepare(doc);
    pugi::xml_node root = AddElement(*doc.Doc(), "profilelist");
    if (secureMark)
        AddAttribute(root, "securemode", true);
    for (const SProfile& p : profiles)
        CProfileListFile::SaveProfileToNode(AddElement(root, "profile"), p);
}

} // namespace

bool CProfileListFile::LoadProfileFromNode(pugi::xml_node element, SProfile& p,
                                           const SProfileLimits& limits) {
    // Read wide: a comment keeps every character, not only a code page's.
    p.Comment = GetNodeWideStringValue(element, "@comment", QString());
    for (const SProfGroup& group : ProfGroups()) {
        const pugi::xml_node g = element.child(group.Tag);
        if (!g)
            continue;
        for (const SProfAttr& a : group.Attrs) {
            ProfReadAttr(g, a, p);
            if (std::strcmp(group.Tag, "freqparams") == 0 && std::strcmp(a.Attr, "fix") == 0) {
                if ((p.Mode == 0 || p.Mode == 2) &&
                    (p.FreqFix < limits.MinFrequency || p.FreqFix > limits.MaxFrequency))
                    p.FreqFix = (limits.MinFrequency + limits.MaxFrequency) / 2;
                p.FreqCurrent = p.FreqFix;
            } else if (std::strcmp(group.Tag, "powparams") == 0 && std::strcmp(a.Attr, "fix") == 0) {
                if ((p.Mode == 0 || p.Mode == 1) &&
                    (p.PowFix < limits.MinPower || p.PowFix > limits.MaxPower))
                    p.PowFix = (limits.MinPower + limits.MaxPower) / 2;
                p.PowCurrent = p.PowFix;
            }
        }
        if (std::strcmp(group.Tag, "signalgenparams") == 0) {
            for (pugi::xml_node f = g.child("file"); f; f = f.next_sibling("file")) {
                sCatFile c;
                c.FilePath = GetNodeWideStringValue(f, "@filepath", QString());
                c.FileType = GetNodeIntValue(f, "@filetype", 0);
                for (pugi::xml_node s = f.child("seqfile"); s; s = s.next_sibling("seqfile")) {
                    SFileInSeq q;
                    q.FileName = GetNodeWideStringValue(s, "@filename", QString());
                    q.Use = GetNodeBoolValue(s, "@fileuse", false);
                    q.Replays = GetNodeIntValue(s, "@filereplay", 0);
                    c.SeqFiles.push_back(q);
                }
                p.CatFiles.push_back(c);
            }
        } else if (std::strcmp(group.Tag, "pulsemodparams") == 0) {
            ProfLoadPulses(g, p);
        }
    }
    return ProfLoadSegments(element, p);
}

void CProfileListFile::SaveProfileToNode(pugi::xml_node element, const SProfile& p) {
    AddAttribute(element, "comment", p.Comment);
    for (const SProfGroup& group : ProfGroups()) {
        pugi::xml_node g = AddElement(element, group.Tag);
        for (const SProfAttr& a : group.Attrs)
            ProfWriteAttr(g, a, p);
        if (std::strcmp(group.Tag, "signalgenparams") == 0) {
            for (const sCatFile& c : p.CatFiles) {
                pugi::xml_node f = AddElement(g, "file");
                AddAttribute(f, "filepath", c.FilePath);
                AddAttribute(f, "filetype", c.FileType);
                if (c.FileType != 4)
                    continue;
                for (const SFileInSeq& q : c.SeqFiles) {
                    pugi::xml_node s = AddElement(f, "seqfile");
                    AddAttribute(s, "filename", q.FileName);
                    AddAttribute(s, "fileuse", q.Use);
                    AddAttribute(s, "filereplay", q.Replays);
                }
            }
        } else if (std::strcmp(group.Tag, "pulsemodparams") == 0 && !p.Pulses.empty()) {
            const auto& s = p.Pulses;
            ProfAddColumn(g, ProfDoubleColumn(s, [](const SPulse& r) { return r.Tau; }));
            ProfAddColumn(g, ProfDoubleColumn(s, [](const SPulse& r) { return r.Period; }));
            ProfAddColumn(g, ProfDoubleColumn(s, [](const SPulse& r) { return r.Q; }));
            ProfAddColumn(g, ProfIntColumn(s, [](const SPulse& r) { return r.Enabled ? 1 : 0; }));
        }
    }
    pugi::xml_node list = AddElement(element, "listelements");
    if (p.ListPoints.empty())
        return;
    const auto& s = p.ListPoints;
    ProfAddColumn(list, ProfDoubleColumn(s, [](const SListPoint& r) { return r.StartFreq; }));
    ProfAddColumn(list, ProfDoubleColumn(s, [](const SListPoint& r) { return r.StopFreq; }));
    ProfAddColumn(list, ProfDoubleColumn(s, [](const SListPoint& r) { return r.StartPow; }));
    ProfAddColumn(list, ProfDoubleColumn(s, [](const SListPoint& r) { return r.StopPow; }));
    ProfAddColumn(list, ProfIntColumn(s, [](const SListPoint& r) { return r.Points; }));
    ProfAddColumn(list, ProfIntColumn(s, [](const SListPoint& r) { return r.LinFreq; }));
    ProfAddColumn(list, ProfIntColumn(s, [](const SListPoint& r) { return r.Used; }));
}

std::string CProfileListFile::ColumnText(const std::vector<double>& values) {
    return ProfDoubleColumn(values, [](double v) { return v; });
}

std::string CProfileListFile::ColumnText(const std::vector<int>& values) {
    return ProfIntColumn(values, [](int v) { return v; });
}

std::vector<double> CProfileListFile::ParseColumn(const QString& text, size_t maxCount) {
    const QByteArray utf8 = text.toUtf8();
    return ParseColumn(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxCount);
}

std::vector<double> CProfileListFile::ParseColumn(std::string_view utf8, size_t maxCount) {
    std::vector<double> out;
    // At most one number in two characters.
    if (maxCount != SIZE_MAX)
        out.reserve(std::min(maxCount, utf8.size() / 2 + 1));
    ProfWalkColumn(utf8, maxCount, [&out](double v) { out.push_back(v); });
    return out;
}

SProfileListReadResult CProfileListFile::Read(const QString& path, bool requireSecureMark,
                                              const SProfileLimits& limits, std::vector<SProfile>& profiles,
                                              bool showMessages, bool settingsLast) {
    // The document's refusal is told here, with why the file is no list
    // (where its markup breaks, or that it holds no element), which the
    // document's own box leaves out.
    VQCore::CXMLDocument doc(false);
    const auto documentRefusal = [&doc, showMessages](SProfileListReadResult& r) {
        const QString text = doc.LastRefusalWithReason();
        if (showMessages && !text.isEmpty())
            KelMessageBox(nullptr, text, _("Ошибка"), MB_OK | MB_ICONERROR);
        else
            r.Error = text;
    };
    ProfPrepare(doc);
    doc.SetMaxMarkup(ProfMaxMarkup(settingsLast));
    doc.SetMaxAttributes(ProfMaxAttributes(settingsLast));
    doc.SetMaxTextSize(ProfMaxText(settingsLast));
    SProfWalkCount walked;
    if (doc.OpenWalked(path, [&walked](const VQCore::CXmlTagWalker::STag& tag) { walked.Add(tag); }) != 0 ||
        !doc.Doc()) {
        SProfileListReadResult refused;
        documentRefusal(refused);
        return refused;
    }
    SProfileListReadResult r =
        ProfReadDocument(doc, path, requireSecureMark, limits, profiles, settingsLast, walked);
    // A file that stopped loading part-way through the walk of its profiles.
    if (r.Result != 0 && r.Error.isEmpty())
        documentRefusal(r);
    return r;
}

std::string CProfileListFile::Serialize(const std::vector<SProfile>& profiles, bool secureMark) {
    VQCore::CXMLDocument doc(false);
    ProfBuild(doc, profiles, secureMark);
    return doc.Serialize();
}

namespace {

// The first of the reader's checks, on the records alone: the profiles, and
// the segments of each. The cap passed, said to the operator, or empty.
QString ProfTooManyRecords(const std::vector<SProfile>& profiles, bool settingsLast) {
    using F = CProfileListFile;
    if (profiles.size() > F::kMaxProfiles + (settingsLast ? 1 : 0))
        return ProfOverCapText(_("В списке больше %0 профилей."), F::kMaxProfiles);
    for (const SProfile& p : profiles)
        if (p.ListPoints.size() > F::kMaxSegments)
            return ProfOverCapText(_("В профиле больше %0 сегментов списка."), F::kMaxSegments);
    return QString();
}

// True when the profiles [first, last), written, surely keep to the count
// caps of a whole list and to the caps on a comment, path or name, counted
// on the records: a column of the written form reads back no more numbers
// than it has values (with a point or a comma as the decimal mark, which
// the caller sees to), and a text takes at most three bytes a UTF-16 unit
// in UTF-8, as written and as read back. False says only that the list is
// to be measured on its document.
bool ProfPartSurelyCounted(std::vector<SProfile>::const_iterator first,
                           std::vector<SProfile>::const_iterator last) {
    using F = CProfileListFile;
    const auto shortText = [](const QString& text, size_t cap) { return size_t(text.size()) <= cap / 3; };
    size_t segments = 0, pulses = 0, files = 0, members = 0;
    for (auto it = first; it != last; ++it) {
        const SProfile& p = *it;
        if (!shortText(p.Comment, F::kMaxCommentBytes))
            return false;
        segments += p.ListPoints.size();
        pulses += p.Pulses.size();
        files += p.CatFiles.size();
        for (const sCatFile& f : p.CatFiles) {
            if (!shortText(f.FilePath, F::kMaxPathBytes))
                return false;
            // Only a sequence's members are written.
            if (f.FileType != 4)
                continue;
            members += f.SeqFiles.size();
            for (const SFileInSeq& q : f.SeqFiles)
                if (!shortText(q.FileName, F::kMaxPathBytes))
                    return false;
        }
    }
    return segments <= F::kMaxListSegmentsInList && pulses <= F::kMaxPulsesInList &&
           files <= F::kMaxCatalogueFilesInList && members <= F::kMaxSequenceMembersInList;
}

// True when the list is surely read back, told on its records without a
// document built (a profile captured into a list of thousands is checked
// at once): every cap kept with room, as the parts are counted by the
// reader. False only when the list comes near a cap (or numbers are
// written with another decimal mark), and must be measured.
bool ProfSurelyReadBack(const std::vector<SProfile>& profiles, bool settingsLast) {
    const QChar mark = Torvel::GetNumberFormat().decimalSeparator;
    if (mark != QLatin1Char('.') && mark != QLatin1Char(','))
        return false;
    const auto split = settingsLast && !profiles.empty() ? profiles.end() - 1 : profiles.end();
    return ProfPartSurelyCounted(profiles.begin(), split) && ProfPartSurelyCounted(split, profiles.end()) &&
           !ProfMayPassWholeCaps(profiles, settingsLast);
}

// What the reader checks before it builds a record, on a document built for
// writing: the profiles, the segments of each, the list's caps, and the
// plain text's size, markup and attributes. The cap the list passes, said to
// the operator, or empty when it would be read back.
QString ProfUnreadableBack(VQCore::CXMLDocument& doc, const std::vector<SProfile>& profiles,
                           bool settingsLast, std::string& text) {
    if (QString why = ProfTooManyRecords(profiles, settingsLast); !why.isEmpty())
        return why;
    const SProfListOver over = ProfListOverCap(doc.Doc()->child("profilelist"), settingsLast);
    if (over.Cap != EProfListCap::None)
        return ProfOverText(over.Cap, over.Settings ? EProfOverIn::Settings : EProfOverIn::Profiles,
                            over.Profile);
    doc.SetCompression(false);
    text = doc.Serialize();
    doc.SetCompression(true);
    // The list's part is the text without the settings' element, what the
    // save command writes of the same list, held to a list's caps; the
    // settings' element to their own.
    const std::string_view whole(text);
    std::string_view head = whole, settings, tail;
    if (settingsLast && !profiles.empty()) {
        const size_t from = whole.rfind("<profile ");
        const size_t to = whole.rfind("</profilelist>");
        if (from != std::string_view::npos && to != std::string_view::npos && from < to) {
            head = whole.substr(0, from);
            settings = whole.substr(from, to - from);
            tail = whole.substr(to);
        }
    }
    const auto count = [](std::string_view part, char c, size_t most) {
        return VQCore::CountUpTo(part, c, most);
    };
    const SProfPartCaps& l = kProfListPartCaps;
    const SProfPartCaps& s = kProfSettingsPartCaps;
    if (head.size() + tail.size() <= l.Text &&
        count(head, '<', l.Markup) + count(tail, '<', l.Markup) <= l.Markup &&
        count(head, '=', l.Attributes) + count(tail, '=', l.Attributes) <= l.Attributes &&
        settings.size() <= s.Text && count(settings, '<', s.Markup) <= s.Markup &&
        count(settings, '=', s.Attributes) <= s.Attributes)
        return QString();
    return _("Список профилей больше, чем программа может прочитать.");
}

// ProfUnreadableBack measured a profile at a time, the list's document
// never built whole: each profile written alone into a list of its own
// whose text, without the list's frame, is that profile's part of the whole
// list's text (the indentation is each element's own; a profile after the
// first adds one tab). The same verdict for a list at its caps, for a
// fraction of the memory.
QString ProfUnreadableBackMeasured(const std::vector<SProfile>& profiles, bool settingsLast) {
    if (QString why = ProfTooManyRecords(profiles, settingsLast); !why.isEmpty())
        return why;
    if (profiles.empty())
        return QString();
    struct SPart {
        size_t Text = 0, Markup = 0, Attributes = 0;
        void Add(std::string_view t) {
            Text += t.size();
            Markup += VQCore::CountUpTo(t, '<', SIZE_MAX);
            Attributes += VQCore::CountUpTo(t, '=', SIZE_MAX);
        }
    } head, settings;
    SProfListCount list, settingsCount;
    const size_t lastIndex = profiles.size() - 1;
    for (size_t i = 0; i < profiles.size(); ++i) {
        const bool last = settingsLast && i == lastIndex;
        VQCore::CXMLDocument doc(false);
        ProfBuild(doc, std::vector<SProfile>(), true);
        pugi::xml_node root = doc.Doc()->child("profilelist");
        pugi::xml_node e = AddElement(root, "profile");
        CProfileListFile::SaveProfileToNode(e, profiles[i]);
        bool asWritten = false;
        const EProfListCap cap = ProfCountWithinCaps(e, last ? settingsCount : list, !last, asWritten);
        if (cap != EProfListCap::None)
            return ProfOverText(cap, last ? EProfOverIn::Settings : EProfOverIn::Profiles, i);
        doc.SetCompression(false);
        const std::string text = doc.Serialize();
        const std::string_view whole(text);
        const size_t from = whole.rfind("<profile ");
        const size_t to = whole.rfind("</profilelist>");
        if (from == std::string_view::npos || to == std::string_view::npos || from > to)
            return _("Список профилей больше, чем программа может прочитать.");
        if (i == 0)
            head.Add(whole.substr(0, from));
        else
            head.Text += 1; // the tab before it
        if (i == lastIndex)
            head.Add(whole.substr(to));
        (last ? settings : head).Add(whole.substr(from, to - from));
    }
    const SProfPartCaps& l = kProfListPartCaps;
    const SProfPartCaps& s = kProfSettingsPartCaps;
    if (head.Text <= l.Text && head.Markup <= l.Markup && head.Attributes <= l.Attributes &&
        settings.Text <= s.Text && settings.Markup <= s.Markup && settings.Attributes <= s.Attributes)
        return QString();
    return _("Список профилей больше, чем программа может прочитать.");
}

// True when the file at path is a packed list whose text is text: what a
// save would write there already, to a reader.
bool ProfFileHolds(const QString& path, const std::string& text) {
    const int fd = Torvel::OpenRegularFile(path);
    if (fd < 0)
        return false;
    struct stat st {};
    std::array<char, 4> signature{};
    // No larger than a packed text can be (a file of empty blocks is not
    // read on and on), and signed as a list.
    const bool same = ::fstat(fd, &st) == 0 && size_t(st.st_size) <= text.size() + (1u << 20) &&
                      ::read(fd, signature.data(), 4) == 4 &&
                      signature == VQCore::CXMLDocument::kDefaultSignature && VQCore::InflatesTo(fd, text);
    ::close(fd);
    return same;
}

} // namespace

bool CProfileListFile::Fits(const std::vector<SProfile>& profiles) {
    VQCore::CXMLDocument doc(false);
    ProfBuild(doc, profiles, true);
    std::string text;
    return ProfUnreadableBack(doc, profiles, false, text).isEmpty();
}

QString CProfileListFile::Refusal(const std::vector<SProfile>& profiles, bool settingsLast) {
    // Seconds for a list of thousands, built and measured: only a list that
    // may pass a cap is.
    if (QString why = ProfTooManyRecords(profiles, settingsLast); !why.isEmpty())
        return why;
    if (ProfSurelyReadBack(profiles, settingsLast))
        return QString();
    return ProfUnreadableBackMeasured(profiles, settingsLast);
}

int CProfileListFile::Write(const QString& path, const std::vector<SProfile>& profiles, bool secureMark,
                            QString* failedPath, bool settingsLast, bool keepSame) {
    VQCore::CXMLDocument doc(true);
    ProfBuild(doc, profiles, secureMark);
    // A list the next start could not read back would cost the operator
    // every profile in it: the old file stays instead.
    std::string text;
    if (!ProfUnreadableBack(doc, profiles, settingsLast, text).isEmpty()) {
        if (failedPath)
            *failedPath = path;
        errno = EFBIG;
        return -1;
    }
    if (keepSame && ProfFileHolds(path, text))
        return 0;
    return doc.SaveSerialized(text, path, failedPath);
}
