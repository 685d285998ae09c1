// Typed text through the numeric value model: reading, Enter, prefix keys,
// Backspace/Delete, steps and the value-list text. Nothing may crash, and
// OnValidate must never see a value that is not a finite number.
#include "entry/KelEditHelpers.h"
#include "entry/KelValueModel.h"

#include <Qt>
#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t config = data[0];
    const uint8_t action = data[1];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    static const char* const kUnits[] = {"", "Гц", "с", "дБм", "%", "В"};
    static const double kLimits[][2] = {{0, 0}, {0, 6e9}, {5e6, 6e9}, {-130, 35}, {2e-8, 40}, {-1e9, 1e9}};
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
    return 0;
}
