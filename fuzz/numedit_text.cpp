// Typed text through the numeric value model: reading, Enter, prefix keys,
// Backspace/Delete, steps and the value-list text. Nothing may crash, and
// OnValidate must never see a value that is not a finite number.
// With bit 0x80 of the action byte the text is also pasted into a numeric
// editor and accepted on its keypad, in value mode or, with bit 0x20, in
// step mode: an accepted value must be the number the text reads as (read
// here on its own), and a text that is a plain number must be accepted.
#include "entry/KelEditHelpers.h"
#include "entry/KelEditKeyBoard.h"
#include "entry/KelNumEdit.h"
#include "entry/KelValueModel.h"

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <Qt>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kUnits[] = {"", "Гц", "с", "дБм", "%", "В"};
const double kLimits[][2] = {{0, 0}, {0, 6e9}, {5e6, 6e9}, {-130, 35}, {2e-8, 40}, {-1e9, 1e9}};

// The number a text stands for, read independently of the editors: blanks
// around it, a sign, digits with one "." or "," and an optional exponent.
// plain: no blanks and no exponent, a text a paste must take.
std::optional<double> ReadsAs(const QString& text, bool& plain) {
    static const QRegularExpression number(
        QStringLiteral("^[\\x00- ]*([+-]?([0-9]+[.,]?[0-9]*|[.,][0-9]+)([eE][+-]?[0-9]+)?)[\\x00- ]*$"));
    const auto m = number.match(text);
    plain = false;
    if (!m.hasMatch())
        return std::nullopt;
    std::string s = m.captured(1).toStdString();
    for (char& c : s)
        if (c == ',')
            c = '.';
    const double v = std::strtod(s.c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    plain = m.captured(1) == text && m.captured(3).isEmpty();
    return v;
}

struct Widgets {
    int argc = 1;
    char arg0[8] = "fuzz";
    char* argv[2] = {arg0, nullptr};
    QApplication* app;
    Widgets() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
};

void Configure(TKelNumEdit& e, uint8_t config) {
    e.SetAccuracy(-int(config % 13));
    e.SetMinValue(kLimits[(config >> 4) % 6][0]);
    e.SetMaxValue(kLimits[(config >> 4) % 6][1]);
    e.SetUnits(QString::fromUtf8(kUnits[config % 6]));
    e.Model().Beep = [] {};
}

// What an editor of this configuration shows for x, read back.
double Shown(uint8_t config, double x) {
    TKelNumEdit ref;
    Configure(ref, config);
    ref.SetValue(x);
    return ref.GetValue();
}

void PasteAndKeypad(uint8_t config, const QString& text, bool stepKeypad) {
    static Widgets widgets;
    bool plain = false;
    const std::optional<double> reads = ReadsAs(text, plain);

    // Paste.
    {
        TKelNumEdit e;
        Configure(e, config);
        e.SetValue(1);
        std::vector<double> validated;
        e.OnValidate = [&](QObject*) { validated.push_back(e.GetValue()); };
        QGuiApplication::clipboard()->setText(text);
        e.WndProc(EEditMessage::Paste);
        if (!validated.empty() && (!reads || validated.size() != 1 || validated[0] != Shown(config, *reads)))
            std::abort();
        if (validated.empty() && plain)
            std::abort();
    }
    // Keypad, in value or step mode (one per input: editors are slow to make).
    {
        const bool stepMode = stepKeypad;
        TKelNumEdit e;
        Configure(e, config);
        e.SetValue(1);
        std::vector<double> validated;
        int steps = 0;
        e.OnValidate = [&](QObject*) { validated.push_back(e.GetValue()); };
        e.OnSetIncrement = [&](QObject*) { ++steps; };
        if (stepMode)
            e.StepClick(&e);
        else
            e.ShowKeyBoard(&e, false);
        TEditKeyBoard* kb = TKelNumEdit::ClassKeyBoard();
        if (!kb || !kb->DefaultButton())
            std::abort();
        kb->OnBeep = [] {};
        e.SetText(text);
        const int tag = kb->DefaultButton()->Tag;
        const double scale = std::pow(10.0, tag == 20 ? 0 : tag - 40);
        kb->ButtonClick(kb->DefaultButton());
        const bool finite = reads && std::isfinite(*reads * scale);
        if (stepMode) {
            const bool takes = finite && *reads * scale > 0;
            if (steps > 1 || (steps == 1 && !takes) || (steps == 0 && takes && plain) || !validated.empty())
                std::abort();
        } else {
            if (!validated.empty() &&
                (!finite || validated.size() != 1 || validated[0] != Shown(config, *reads * scale)))
                std::abort();
            if (validated.empty() && plain && finite)
                std::abort();
        }
        kb->Deactivate();
        kb->DetachEditor(&e);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t config = data[0];
    const uint8_t action = data[1];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    CKelValueModel m;
    m.OnValidate = [&m] {
        if (!std::isfinite(m.GetValue()))
            std::abort();
    };
    m.SetAccuracy(-int(config % 13));
    m.SetMinValue(kLimits[(config >> 4) % 6][0]);
    m.SetMaxValue(kLimits[(config >> 4) % 6][1]);
    m.SetUnits(QString::fromUtf8(kUnits[config % 6]));
    m.SetPercent(config & 0x80);
    if (action & 0x40)
        m.SetValuesList(text);

    m.Box().SetText(text, false);
    m.Box().SetCaretPos(int(action % (text.size() + 1)));
    (void)m.GetValue();
    switch (action & 7) {
    case 0:
        m.AcceptTyped();
        break;
    case 1:
        m.PrefixKey(0, text.left(1));
        break;
    case 2:
        m.PrefixKey(Qt::Key_Backspace, QStringLiteral("\b"));
        (void)m.IsValidChar(QChar(8));
        break;
    case 3:
        m.PrefixKey(Qt::Key_Delete, QString());
        break;
    case 4:
        m.Step((action >> 3) % 7 - 3, true);
        break;
    case 5:
        m.SetValueByKeyBoard(m.GetValue());
        m.MenuItemSelect(0);
        break;
    default:
        m.SetIncrement(m.GetValue());
        m.Step(1, true);
        break;
    }
    (void)m.GetValue();

    const std::vector<double> values = ValueListParse(text);
    for (double v : values)
        if (!std::isfinite(v))
            std::abort();
    if (ValueListParse(ValueListFormat(values)).size() != values.size())
        std::abort();

    if (action & 0x80)
        PasteAndKeypad(config, text, (action & 0x20) != 0);
    return 0;
}
