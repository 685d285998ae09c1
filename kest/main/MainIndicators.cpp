// The main window's pictures (one set per theme, each drawn as it first
// shows) and the icons of the indicator strip.
#include "main/Main.h"

#include "controls/KelImageList.h"
#include "gui/GuiLibrary.h"
#include "theme/KelShader.h"
#include "theme/KelStyleManager.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

struct Badge {
    const char* text;
    QColor fill; // invalid: the "off" face of the theme
};

const QColor kOn(0x2E, 0xB8, 0x5C), kMore(0xF0, 0xA0, 0x30), kInfo(0x3D, 0x8F, 0xD8), kBad(0xD8, 0x40, 0x30);

// The rounded face of a badge; returns the colour it is filled with.
QColor PaintFace(QPainter& p, const QColor& fill, bool dark, int w, int h) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor off = dark ? QColor(0x3A, 0x3F, 0x45) : QColor(0xD6, 0xDB, 0xE1);
    const QColor face = fill.isValid() ? fill : off;
    p.setPen(dark ? QColor(0x60, 0x66, 0x6E) : QColor(0x9A, 0xA3, 0xAD));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    return face;
}

// What is drawn on a face: near black on a light one, white on a coloured
// one, grey on the "off" face.
QColor InkOn(const QColor& fill, const QColor& face, bool dark) {
    if (fill.isValid())
        return face.lightness() > 140 ? QColor(0x10, 0x10, 0x10) : QColor(Qt::white);
    return dark ? QColor(0x8A, 0x90, 0x98) : QColor(0x70, 0x78, 0x80);
}

// A rounded badge with a short text: the face of one indicator state, drawn
// for the sharpest screen.
QPixmap PaintBadge(const QString& text, const QColor& fill, bool dark, int w, int h) {
    QPixmap pm = ScaledPicture(w, h);
    QPainter p(&pm);
    const QColor face = PaintFace(p, fill, dark, w, h);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(h * 9 / 20);
    f.setBold(true);
    // A text wider than the badge less its rounded edges ("AWGN") gets a
    // smaller font rather than touching the border.
    const int room = w - 8;
    while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(text) > room)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(InkOn(fill, face, dark));
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    return pm;
}

// Each badge is drawn as it is first shown: most show only once an
// instrument is connected, and loading their fonts was most of their cost.
void Fill(TImageList* list, const std::vector<Badge>& badges, bool dark) {
    const int w = list->Width(), h = list->Height();
    for (const Badge& b : badges)
        list->AddDrawn([text = QString::fromUtf8(b.text), fill = b.fill, dark, w, h] {
            return PaintBadge(text, fill, dark, w, h);
        });
}

// The signs of the pages' command buttons, by index.
enum ESign {
    sgPlus,
    sgUp,
    sgDown,
    sgPencil,
    sgCross,
    sgRaise,
    sgLower,
    sgUpload,
    sgCheck,
    sgStar,
    sgPlay,
    sgLines
};

// One sign drawn on a 24 x 24 grid, about 15 units across: it fills the
// button the picture stands in, where a character of a font came out at a
// quarter of it.
void PaintSign(QPainter& p, int sign, const QColor& ink) {
    QPen line(ink, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    auto filled = [&](std::initializer_list<QPointF> points) {
        p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF(points));
    };
    switch (sign) {
    case sgPlus:
        p.drawLine(QLineF(12, 4.5, 12, 19.5));
        p.drawLine(QLineF(4.5, 12, 19.5, 12));
        break;
    case sgUp:
    case sgDown: {
        const double tip = sign == sgUp ? 4.5 : 19.5, end = sign == sgUp ? 19.5 : 4.5;
        const double head = sign == sgUp ? tip + 6.5 : tip - 6.5;
        p.drawLine(QLineF(12, tip, 12, end));
        p.drawPolyline(QPolygonF({QPointF(5.5, head), QPointF(12, tip), QPointF(18.5, head)}));
        break;
    }
    case sgPencil:
        p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QLineF(9, 15, 18.5, 5.5));
        filled({QPointF(5, 19), QPointF(6.5, 13.5), QPointF(10.5, 17.5)});
        break;
    case sgCross:
        p.drawLine(QLineF(5.5, 5.5, 18.5, 18.5));
        p.drawLine(QLineF(18.5, 5.5, 5.5, 18.5));
        break;
    case sgRaise:
        filled({QPointF(4.5, 17.5), QPointF(12, 5), QPointF(19.5, 17.5)});
        break;
    case sgLower:
        filled({QPointF(4.5, 6.5), QPointF(12, 19), QPointF(19.5, 6.5)});
        break;
    case sgUpload:
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(19.5, 11.5), QPointF(15.5, 11.5), QPointF(15.5, 15),
                                 QPointF(8.5, 15), QPointF(8.5, 11.5), QPointF(4.5, 11.5)}));
        p.drawRect(QRectF(8.5, 17.5, 7, 2.5));
        break;
    case sgCheck:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 6.5)}));
        break;
    case sgStar: {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 3.8 : 8.5, a = M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.8 - r * std::sin(a));
        }
        p.setPen(QPen(ink, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(ink);
        p.drawPolygon(star);
        break;
    }
    case sgPlay:
        filled({QPointF(7.5, 4.5), QPointF(19.5, 12), QPointF(7.5, 19.5)});
        break;
    case sgLines:
        for (double y : {6.5, 12.0, 17.5})
            p.drawLine(QLineF(5.5, y, 18.5, y));
        break;
    }
}

void FillSigns(TImageList* list, bool dark) {
    const QColor fills[] = {kInfo, kInfo, kInfo, kInfo, kBad, kInfo, kInfo, kInfo, kOn, kMore, kOn, kInfo};
    const int w = list->Width(), h = list->Height();
    for (int sign = sgPlus; sign <= sgLines; ++sign) {
        QPixmap pm = ScaledPicture(w, h);
        QPainter p(&pm);
        const QColor face = PaintFace(p, fills[sign], dark, w, h);
        p.scale(w / 24.0, h / 24.0);
        PaintSign(p, sign, InkOn(fills[sign], face, dark));
        p.end();
        list->Add(pm);
    }
}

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

void SetPicture(QLabel* image, TImageList* list, int index) {
    if (!image)
        return;
    image->setPixmap(list->Picture(index));
    image->setProperty("imageIndex", index);
}

} // namespace

namespace {

struct SPicturePair {
    TImageList* TMain::*light;
    TImageList* TMain::*dark;
    int w, h;
    std::vector<Badge> (*badges)();
};

const SPicturePair kPicturePairs[] = {
    {&TMain::IndicatorIL, &TMain::IndicatorBIL, 34, 20, &ModuleBadges},
    {&TMain::StatesIL, &TMain::StatesBIL, 40, 20, &StateBadges},
    {&TMain::DevStateIL, &TMain::DevStateBIL, 40, 20, &DevStateBadges},
    {&TMain::PanelImageList, &TMain::PanelImageListB, 32, 32, &PanelBadges},
};

} // namespace

void TMain::BuildImageLists() {
    // The dark theme's pictures are listed now (the window starts in it
    // unless the settings name another), the light one's when it is first
    // selected; a badge is drawn as it first shows: drawing the badges'
    // texts took a tenth of the start.
    for (const SPicturePair& p : kPicturePairs) {
        this->*p.light = new TImageList(p.w, p.h, this);
        this->*p.dark = new TImageList(p.w, p.h, this);
        Fill(this->*p.dark, p.badges(), true);
    }
    // The pages' commands: one sign each, in pictures that fill their
    // 28-pixel buttons.
    ListsIL = new TImageList(24, 24, this);
    ListsBIL = new TImageList(24, 24, this);
    FillSigns(ListsBIL, true);
    BuildActionImageLists();
}

void TMain::FillLightPictures() {
    if (ListsIL->Count() > 0)
        return;
    for (const SPicturePair& p : kPicturePairs)
        Fill(this->*p.light, p.badges(), false);
    FillSigns(ListsIL, false);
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
