// Pictures of the actions: the toolbar's buttons (one set, with a disabled
// face per theme), the main menu's items and the page commands' pop-up
// items, which show the pictures of their page buttons.
#include "main/Main.h"

#include "buttons/KelButton.h"
#include "controls/KelImageList.h"
#include "gui/GuiLibrary.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

enum class EActionPicture {
    Power,
    Plug,
    Unplug,
    Step,
    Exit,
    Help,
    About,
    Settings,
    Web,
    Open,
    Save,
    Defaults,
    Check
};

const QColor kPictureGreen(0x2E, 0xA8, 0x4F), kPictureRed(0xD8, 0x3A, 0x2E), kPictureBlue(0x2F, 0x7F, 0xD0),
    kPictureGrey(0x7C, 0x86, 0x90), kPictureYellow(0xE8, 0xB5, 0x2E), kPictureOutline(0x30, 0x36, 0x3C);

// A circle of colour with a white sign in it.
void PaintSignDisc(QPainter& p, const QColor& fill, const QString& sign) {
    p.setPen(QPen(fill.darker(130), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2, 2, 20, 20));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, sign);
}

// Half of a plug: a body and two pins pointing right (mirrored for the socket).
void PaintPlugHalf(QPainter& p, double x, bool pinsRight, const QColor& body) {
    p.setPen(QPen(kPictureOutline, 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(x, 7, 7, 10), 2, 2);
    p.setBrush(kPictureGrey.lighter(130));
    const double pinX = pinsRight ? x + 7 : x - 3;
    p.drawRect(QRectF(pinX, 9, 3, 2));
    p.drawRect(QRectF(pinX, 13, 3, 2));
    p.setPen(QPen(body.darker(120), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(pinsRight ? x : x + 7, 12), QPointF(pinsRight ? 1 : 23, 12));
}

// One picture drawn on a 24 x 24 grid, scaled to the list's size.
QPixmap PaintActionPicture(EActionPicture what, bool lit, int size) {
    QPixmap pm = ScaledPicture(size, size); // sharp on a scaled screen too
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 24.0, size / 24.0);
    switch (what) {
    case EActionPicture::Power: {
        // The RF output's switch: grey while off, glowing red while on.
        const QColor c = lit ? kPictureRed : kPictureGrey;
        if (lit) {
            QRadialGradient glow(12, 12, 12);
            glow.setColorAt(0, QColor(0xFF, 0x70, 0x50, 160));
            glow.setColorAt(1, QColor(0xFF, 0x70, 0x50, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(QRectF(0, 0, 24, 24));
        }
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4, 5, 16, 16), 120 * 16, -300 * 16);
        p.drawLine(QPointF(12, 2.5), QPointF(12, 11));
        break;
    }
    case EActionPicture::Plug:
        PaintPlugHalf(p, 4, true, kPictureGreen);
        PaintPlugHalf(p, 14, false, kPictureGreen);
        break;
    case EActionPicture::Unplug:
        PaintPlugHalf(p, 1.5, true, kPictureRed);
        PaintPlugHalf(p, 16.5, false, kPictureRed);
        p.setPen(QPen(kPictureRed, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 4), QPointF(12, 7));
        p.drawLine(QPointF(12, 17), QPointF(12, 20));
        break;
    case EActionPicture::Step: {
        QPainterPath arrow;
        arrow.moveTo(4, 4);
        arrow.lineTo(16, 12);
        arrow.lineTo(4, 20);
        arrow.closeSubpath();
        p.setPen(QPen(kPictureBlue.darker(130), 1));
        p.setBrush(kPictureBlue);
        p.drawPath(arrow);
        p.drawRect(QRectF(17, 4, 3.5, 16));
        break;
    }
    case EActionPicture::Exit: {
        p.setPen(QPen(kPictureGrey.darker(120), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 3, 11, 18));
        p.setPen(QPen(kPictureRed, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(9, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    }
    case EActionPicture::Help:
        PaintSignDisc(p, kPictureBlue, QStringLiteral("?"));
        break;
    case EActionPicture::About:
        PaintSignDisc(p, kPictureBlue, QStringLiteral("i"));
        break;
    case EActionPicture::Settings: {
        // A gear: eight teeth round a ring.
        QPainterPath gear;
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8, r = i % 2 ? 7.5 : 10.5;
            const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
            i ? gear.lineTo(pt) : gear.moveTo(pt);
        }
        gear.closeSubpath();
        gear.addEllipse(QPointF(12, 12), 3.5, 3.5);
        p.setPen(QPen(kPictureOutline, 1));
        p.setBrush(kPictureGrey);
        p.drawPath(gear);
        break;
    }
    case EActionPicture::Web:
        p.setPen(QPen(kPictureBlue.darker(120), 1.5));
        p.setBrush(kPictureBlue.lighter(160));
        p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(8, 2.5, 8, 19));
        p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        p.drawLine(QPointF(12, 2.5), QPointF(12, 21.5));
        break;
    case EActionPicture::Open:
        p.setPen(QPen(kPictureYellow.darker(150), 1));
        p.setBrush(kPictureYellow.darker(110));
        p.drawRoundedRect(QRectF(2, 5, 9, 4), 1, 1);
        p.drawRect(QRectF(2, 7, 20, 13));
        p.setBrush(kPictureYellow);
        p.drawPolygon(QPolygonF({QPointF(5, 11), QPointF(23, 11), QPointF(20, 20), QPointF(2, 20)}));
        break;
    case EActionPicture::Save:
        p.setPen(QPen(kPictureBlue.darker(150), 1));
        p.setBrush(kPictureBlue);
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 3, 10, 6));
        p.drawRect(QRectF(6, 13, 12, 8));
        break;
    case EActionPicture::Defaults: {
        p.setPen(QPen(kPictureGreen, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, 270 * 16);
        p.drawPolyline(QPolygonF({QPointF(8, 1.5), QPointF(12, 4), QPointF(8, 7.5)}));
        break;
    }
    case EActionPicture::Check:
        p.setPen(QPen(kPictureGreen, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4, 12.5), QPointF(10, 18.5), QPointF(20, 5.5)}));
        break;
    }
    return pm;
}

// The disabled face of a picture: its shape in one grey that stays visible,
// yet clearly dimmed, on the theme's toolbar.
QPixmap DisabledActionPicture(const QPixmap& picture, bool dark) {
    QImage img = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int grey = qGray(line[x]);
            const int v = dark ? 0x58 + grey / 6 : 0x98 + grey / 6;
            line[x] = qRgba(v, v, v, qAlpha(line[x]) * 3 / 4);
        }
    }
    return QPixmap::fromImage(img);
}

struct SToolBarPicture {
    EActionPicture what;
    bool lit;
};

// Toolbar pictures by index: 0 RF output off, 1 on, then connect,
// disconnect and the manual step.
const SToolBarPicture kToolBarPictures[] = {{EActionPicture::Power, false},
                                            {EActionPicture::Power, true},
                                            {EActionPicture::Plug, false},
                                            {EActionPicture::Unplug, false},
                                            {EActionPicture::Step, false}};

// Menu pictures by index: 3 RF output on, 4 off, 13 the applied profile's mark.
const SToolBarPicture kMenuPictures[] = {
    {EActionPicture::Plug, false},     {EActionPicture::Unplug, false}, {EActionPicture::Step, false},
    {EActionPicture::Power, true},     {EActionPicture::Power, false},  {EActionPicture::Exit, false},
    {EActionPicture::Help, false},     {EActionPicture::About, false},  {EActionPicture::Settings, false},
    {EActionPicture::Web, false},      {EActionPicture::Open, false},   {EActionPicture::Save, false},
    {EActionPicture::Defaults, false}, {EActionPicture::Check, false}};

} // namespace

void TMain::BuildActionImageLists() {
    ToolBarIL = new TImageList(24, 24, this);
    DisToolBarIL = new TImageList(24, 24, this);
    DisToolBarBIL = new TImageList(24, 24, this);
    for (const SToolBarPicture& t : kToolBarPictures) {
        const QPixmap pm = PaintActionPicture(t.what, t.lit, 24);
        ToolBarIL->Add(pm);
        DisToolBarIL->Add(DisabledActionPicture(pm, false));
        DisToolBarBIL->Add(DisabledActionPicture(pm, true));
    }
    MenuIL = new TImageList(16, 16, this);
    for (const SToolBarPicture& m : kMenuPictures)
        MenuIL->Add(PaintActionPicture(m.what, m.lit, 16));
}

void TMain::AssignActionImages() {
    // The RF output's pictures start "off" and follow the output from then on.
    const std::pair<QAction*, int> toolbar[] = {{ToolbarEnableRFAction, 0},
                                                {ToolbarConnectAction, 2},
                                                {ToolbarDisconnectAction, 3},
                                                {ToolbarHandModeStepAction, 4}};
    for (const auto& [action, index] : toolbar)
        action->setProperty("imageIndex", index);
    const std::pair<QAction*, int> menu[] = {
        {EnableRFAction, 4}, {ConnectAction, 0},      {DisconnectAction, 1},   {HandModeStepAction, 2},
        {ExitAction, 5},     {HelpAction, 6},         {AboutAction, 7},        {SettingsAction, 8},
        {WebSiteMI, 9},      {OpenProfileListMI, 10}, {SaveProfileListMI, 11}, {DefaultSettingsMI, 12}};
    for (const auto& [action, index] : menu)
        action->setProperty("imageIndex", index);
    DeviceActionsTB->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

namespace {

// The action's picture index, -1 for none.
int ActionImageIndex(const QAction* action) {
    bool ok = false;
    const int i = action->property("imageIndex").toInt(&ok);
    return ok ? i : -1;
}

// Gives the action the picture of its index from the lists; an action that
// shows that picture already is left alone (this runs with every refresh of
// the indicators).
void ShowActionImage(QAction* action, TImageList* list, TImageList* disabled = nullptr) {
    const int i = ActionImageIndex(action);
    const QString shown = QStringLiteral("%1/%2/%3").arg(quintptr(list)).arg(quintptr(disabled)).arg(i);
    if (action->property("imageShown").toString() == shown)
        return;
    action->setProperty("imageShown", shown);
    QIcon icon;
    if (i >= 0 && i < list->Count()) {
        icon.addPixmap(list->Picture(i), QIcon::Normal);
        if (disabled)
            icon.addPixmap(disabled->Picture(i), QIcon::Disabled);
    }
    action->setIcon(icon);
}

} // namespace

void TMain::ApplyActionImages() {
    EKelTheme theme = ktDark;
    GetCurrentKelTheme(theme);
    const bool dark = theme == ktDark;
    // Toolbar: the enabled face from the one set, the disabled one by theme.
    for (QAction* a :
         {ToolbarConnectAction, ToolbarDisconnectAction, ToolbarEnableRFAction, ToolbarHandModeStepAction})
        ShowActionImage(a, ToolBarIL, dark ? DisToolBarBIL : DisToolBarIL);
    for (QAction* a :
         {ConnectAction, DisconnectAction, EnableRFAction, HandModeStepAction, ExitAction, HelpAction,
          AboutAction, SettingsAction, WebSiteMI, OpenProfileListMI, SaveProfileListMI, DefaultSettingsMI})
        ShowActionImage(a, MenuIL);
    // The page commands show their buttons' pictures in the pop-up menus.
    for (TKelButton* b : FButtons) {
        QAction* a = b ? b->Action() : nullptr;
        if (!a)
            continue;
        a->setProperty("imageIndex", b->ImageIndex());
        ShowActionImage(a, dark ? ListsBIL : ListsIL);
    }
}
