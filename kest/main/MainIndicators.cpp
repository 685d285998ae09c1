// The main window's pictures (drawn at start, one set per theme) and the
// icons of the indicator strip.
#include "main/Main.h"

#include "controls/KelImageList.h"
#include "controls/KelShader.h"
#include "theme/KelStyleManager.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace {

struct Badge {
    const char* text;
    QColor fill; // invalid: the "off" face of the theme
};

// A rounded badge with a short text: the face of one indicator state.
QPixmap PaintBadge(const QString& text, const QColor& fill, bool dark, int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor off = dark ? QColor(0x3A, 0x3F, 0x45) : QColor(0xD6, 0xDB, 0xE1);
    const QColor face = fill.isValid() ? fill : off;
    p.setPen(dark ? QColor(0x60, 0x66, 0x6E) : QColor(0x9A, 0xA3, 0xAD));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(h * 9 / 20);
    f.setBold(true);
    // A text wider than the badge less its rounded edges ("AWGN") gets a
    // smaller font rather than touching the border.
    const int room = w - 8;
    while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text) > room)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    const bool lightFace = face.lightness() > 140;
    p.setPen(fill.isValid() ? (lightFace ? QColor(0x10, 0x10, 0x10) : Qt::white)
                            : (dark ? QColor(0x8A, 0x90, 0x98) : QColor(0x70, 0x78, 0x80)));
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    return pm;
}

void Fill(TImageList* list, const std::vector<Badge>& badges, bool dark) {
    for (const Badge& b : badges)
        list->Add(PaintBadge(QString::fromUtf8(b.text), b.fill, dark, list->Width(), list->Height()));
}

const QColor kOn(0x2E, 0xB8, 0x5C), kMore(0xF0, 0xA0, 0x30), kInfo(0x3D, 0x8F, 0xD8), kBad(0xD8, 0x40, 0x30);

// The 32 module icons, by index.
std::vector<Badge> ModuleBadges() {
    return {
        {"AM", {}},   {"AM", kOn},    {"FM", {}},     {"FM", kOn},    {"ФМ", {}},     {"ФМ", kOn},
        {"IQ", {}},   {"IQ", kOn},    {"IQ", kMore},  {"ИМ", {}},     {"ИМ", kOn},    {"ИМ", kMore},
        {"АРМ", {}},  {"АРМ", kInfo}, {"АРМ", kOn},   {"АРМ", kMore}, {"RMS", kMore}, {"ЦК", {}},
        {"ЦК", kOn},  {"ОГ", {}},     {"ОГ", kOn},    {"Lin", {}},    {"Lin", kInfo}, {"Log", kInfo},
        {"ОПТ", {}},  {"БАЛ", kInfo}, {"ГАР", kInfo}, {"ШУМ", kInfo}, {"Δf", {}},     {"Δf", kOn},
        {"AWGN", {}}, {"AWGN", kOn},
    };
}

// Operating modes (0 none, then modes 0 to 4) and trigger sources (6 to 8).
std::vector<Badge> StateBadges() {
    return {
        {"---", {}},     {"CW", kInfo},   {"F ↗", kInfo},  {"P ↗", kInfo},  {"F+P", kInfo},
        {"LIST", kInfo}, {"НЕПР", kInfo}, {"ВНЕШ", kInfo}, {"РУЧН", kInfo},
    };
}

// Lock, level and DAC: not connected, good, bad.
std::vector<Badge> DevStateBadges() {
    return {
        {"ФАПЧ", {}},  {"ФАПЧ", kOn}, {"ФАПЧ", kBad}, {"АРМ", {}},   {"АРМ", kOn},
        {"АРМ", kBad}, {"ЦАП", {}},   {"ЦАП", kOn},   {"ЦАП", kBad},
    };
}

// Container headers: frequency, power, control, sync, reference, analog,
// pulse, vector, I/Q correction.
std::vector<Badge> PanelBadges() {
    return {{"F", kInfo}, {"P", kMore}, {"⚙", kInfo}, {"S", kInfo}, {"ОГ", kInfo},
            {"AM", kOn},  {"ИМ", kOn},  {"IQ", kOn},  {"ЦК", kOn}};
}

// Buttons of the pages: list, profile, catalogue and sequence commands.
std::vector<Badge> ListBadges() {
    return {{"+", kInfo}, {"↑", kInfo}, {"↓", kInfo}, {"✎", kInfo}, {"✕", kBad}, {"▲", kInfo},
            {"▼", kInfo}, {"⇪", kInfo}, {"✓", kOn},   {"★", kMore}, {"▶", kOn},  {"≡", kInfo}};
}

void SetPicture(QLabel* image, TImageList* list, int index) {
    if (!image)
        return;
    image->setPixmap(list->Picture(index));
    image->setProperty("imageIndex", index);
}

} // namespace

void TMain::BuildImageLists() {
    struct Pair {
        TImageList** light;
        TImageList** dark;
        int w, h;
        std::vector<Badge> (*badges)();
    };
    const Pair pairs[] = {
        {&IndicatorIL, &IndicatorBIL, 34, 20, &ModuleBadges},
        {&StatesIL, &StatesBIL, 40, 20, &StateBadges},
        {&DevStateIL, &DevStateBIL, 40, 20, &DevStateBadges},
        {&PanelImageList, &PanelImageListB, 32, 32, &PanelBadges},
        {&ListsIL, &ListsBIL, 16, 16, &ListBadges},
    };
    for (const Pair& p : pairs) {
        *p.light = new TImageList(p.w, p.h, this);
        *p.dark = new TImageList(p.w, p.h, this);
        Fill(*p.light, p.badges(), false);
        Fill(*p.dark, p.badges(), true);
    }
    BuildActionImageLists();
}

void TMain::UpdateIndicatorImages() {
    EKelTheme theme = ktDark;
    GetCurrentKelTheme(theme);
    const bool dark = theme == ktDark;
    TImageList* il = dark ? IndicatorBIL : IndicatorIL;
    const bool C = FConnected;
    const SProfile& s = CurrentSettings;
    if (il->Count() > 31) {
        SetPicture(AMIm, il, C && s.AmEnabled ? 1 : 0);
        SetPicture(FMIm, il, C && s.FmEnabled ? 3 : 2);
        SetPicture(PhMIm, il, C && s.PhmEnabled ? 5 : 4);
        SetPicture(DMIm, il, C && s.SGEnabled ? (s.SGExtOutEnabled ? 8 : 7) : 6);
        SetPicture(PulMIm, il, C && s.PulseMode != 0 ? (s.AuxSyncOutMode == 1 ? 11 : 10) : 9);
        SetPicture(AlcIm, il, C ? 13 + s.ALCMode : 12);
        SetPicture(DigCorrIm, il, C && s.IQDigCorr ? 18 : 17);
        SetPicture(RefGenIm, il, C && s.ExtRefGen ? 20 : 19);
        SetPicture(LinLogIm, il, C ? (s.FreqSpacing == 0 ? 22 : 23) : 21);
        SetPicture(AlcOptIm, il, C ? 25 + s.ALCOptimize : 24);
        SetPicture(FreqOffsetIm, il, C && s.IQFreqOffsetOn ? 29 : 28);
        SetPicture(WhiteNoiseIm, il, C && s.IQWhiteNoiseOn ? 31 : 30);
    }
    UpdateStatusIndicators();
    TImageList* states = dark ? StatesBIL : StatesIL;
    const bool off = FRestricted || !C;
    SetPicture(ModeIm, states, off ? 0 : s.Mode + 1);
    SetPicture(TrigModeIm, states, off ? 0 : s.TriggerMode + 6);
    IndicatorPanel->update();
    // The actions' pictures follow the theme as well.
    ApplyActionImages();
}

void TMain::UpdateStatusIndicators() {
    EKelTheme theme = ktDark;
    GetCurrentKelTheme(theme);
    TImageList* il = theme == ktDark ? DevStateBIL : DevStateIL;
    if (il->Count() < 9)
        return;
    const bool C = FConnected;
    SetPicture(CaptureIm, il, !C ? 0 : (FFrequencyLocked ? 1 : 2));
    SetPicture(LevelIm, il, !C ? 3 : (FPowerLevelled && FOutputActive ? 4 : 5));
    SetPicture(DACIm, il, !C ? 6 : (FDACNotOverloaded ? 7 : 8));
}
