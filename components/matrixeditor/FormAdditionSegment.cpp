/*
 * Builds the dialog that asks for start, stop and step and shows the resulting number of points
 * beside them. Validating one of the three inputs runs RecalcPoints, which reads all three again
 * and passes them to SegmentPointCount. That function depends on its arguments alone, so it can be
 * used without the dialog. The buttons only end the dialog with a result code; the entered values
 * stay in the editors.
 */
#include "matrixeditor/FormAdditionSegment.h"

#include "buttons/KelButton.h"
#include "connect/FormEditItem.h"
#include "theme/KelShader.h"
#include "core/Translate.h"
#include "entry/KelNumEdit.h"
#include "gui/GuiLibrary.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <algorithm>
#include <cmath>
#include <limits>

double SegmentPointCount(double start, double stop, double step) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tested before the division: a zero step has no quotient, and the segment is its start point
    // alone.
    if (step == 0)
        return 1;
    double q = (stop - start) / step;
    // Infinite inputs can give NaN here, for example infinity minus infinity; it would slip
    // through the range test below, since comparisons with NaN are false.
    if (std::isnan(q))
        return nan;
    // 2.9999999999999996 intervals are 3: a quotient this close to a whole number is that number.
    const double whole = std::nearbyint(q);
    // The tolerance is absolute up to a quotient of 1 and relative above it, so it grows with the
    // rounding error of long segments.
    if (std::fabs(q - whole) <= 1e-9 * std::max(1.0, std::fabs(q)))
        q = whole;
    // A last partial interval adds no point: 0 to 1 in steps of 0.3 gives 3.33, cut to 3
    // intervals, hence 4 points.
    q = std::trunc(q);
    // The limit is one below the largest 32-bit int because the start point is still to be added;
    // an infinite quotient ends here too.
    if (q < 0 || q > 2147483646.0)
        return nan;
    return q + 1;
}

namespace {

constexpr TColor kSegmentDialogColor = 15919590;
constexpr TColor kSegmentDialogBorder = 13679515;

// The parent owns the returned editor. Callers space the tops 55 apart, which leaves 6 pixels
// between editors 49 high.
TKelNumEdit* SegmentEditor(QWidget* parent, int top, const QString& caption, const QString& hint) {
    auto* e = new TKelNumEdit(parent);
    e->setGeometry(8, top, 265, 49);
    e->SetCaption(caption);
    e->setToolTip(hint);
    e->SetIncrement(1);
    e->SetPrecision(12);
    e->SetAllowStepChange(true);
    e->SetUnits(QString());
    e->SetDrawBorder(true);
    QFont f(GetBaseFontName());
    f.setPixelSize(16);
    e->setFont(f);
    return e;
}

} // namespace

TFormAdditionSegment::TFormAdditionSegment(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("FormAdditionSegment"));
    setFixedSize(280, 278);
    setFont(QFont(GetBaseFontName()));
    KelShader1 = new TKelShader(this);
    KelShader1->setGeometry(0, 0, 280, 278);
    KelShader1->SetMainColor(kSegmentDialogColor);
    KelShader1->SetBorderColor(kSegmentDialogBorder);
    KelNumEditStart = SegmentEditor(KelShader1, 8, _("Старт"), _("Начальное значение сегмента"));
    KelNumEditStop = SegmentEditor(KelShader1, 63, _("Стоп"), _("Конечное значение сегмента"));
    KelNumEditPitch = SegmentEditor(KelShader1, 118, _("Шаг"), _("Значение шага"));
    KelNumEditPoints = SegmentEditor(KelShader1, 173, _("Точек"), _("Расчётное значение длины сегмента"));
    KelNumEditPoints->SetReadOnly(true);
    // The points editor is left out: it is read-only and is itself written by this handler.
    for (TKelNumEdit* e : {KelNumEditStart, KelNumEditStop, KelNumEditPitch})
        e->OnValidate = [this](QObject* sender) { RecalcPoints(sender); };
    KelButtonOK = new TKelButton(KelShader1);
    KelButtonOK->setGeometry(8, 229, 130, 41);
    KelButtonOK->SetCaption(_("ОК"));
    // Not the default button: Enter in an editor takes the typed value and
    // recounts the points; closing with it would insert the segment as it
    // was before the edit.
    KelButtonOK->OnClick = [this](QObject*) { KelButtonOKClick(); };
    KelButtonCancel = new TKelButton(KelShader1);
    KelButtonCancel->setGeometry(142, 229, 130, 41);
    KelButtonCancel->SetCaption(_("Отмена"));
    KelButtonCancel->SetCancel(true);
    KelButtonCancel->OnClick = [this](QObject*) { KelButtonCancelClick(); };
    // Both buttons outlined as the editors above them are: on the dialog's
    // pale face a button without its frame showed as a bare caption until
    // it had the focus.
    for (TKelButton* b : {KelButtonOK, KelButtonCancel}) {
        b->SetBorderColor(kSegmentDialogBorder);
        b->SetDrawBorder(true);
    }
    AdvFormStyler1 = new TKelFormStyler(this);
    RegisterStyleSubscriber(AdvFormStyler1);
}

TFormAdditionSegment::~TFormAdditionSegment() {
    // The styler is a child, destroyed only later by the base class, so it is still alive when it
    // is taken off the subscriber list.
    UnregisterStyleSubscriber(AdvFormStyler1);
}

void TFormAdditionSegment::RecalcPoints(QObject*) {
    // A count that cannot be given arrives here as NaN and is handed to the editor as it is.
    KelNumEditPoints->BlockedSetValue(SegmentPointCount(KelNumEditStart->GetValue(),
                                                        KelNumEditStop->GetValue(),
                                                        KelNumEditPitch->GetValue()),
                                      true);
}

void TFormAdditionSegment::KelButtonOKClick() {
    done(QDialog::Accepted);
}

void TFormAdditionSegment::KelButtonCancelClick() {
    done(QDialog::Rejected);
}

int TFormAdditionSegment::ShowModal() {
    return ShowDialogModal(this);
}

void TFormAdditionSegment::showEvent(QShowEvent* event) {
    // The blend depth is scaled from 0..255 to Qt's 0..1, so 51 gives 0.2; it is read anew at each
    // showing.
    setWindowOpacity(GetAlphaBlendState() ? GetAlphaBlendDepth() / 255.0 : 1.0);
    QDialog::showEvent(event);
}
