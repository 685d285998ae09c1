/*
 * Builds a fixed-size modal dialog with one picture, one text and two buttons. The constructor
 * lays everything out on a single shader panel; SetImage and SetText then fill in the content, and
 * ShowModal runs the dialog. Each button carries its own modal result, and done() turns a plain
 * rejection into the same result as the cancel button. The styler registered in the constructor is
 * unregistered in the destructor, so the two calls must stay paired.
 */
#include "wizard/FormSimpleInstruction.h"

#include "buttons/KelButton.h"
#include "connect/FormEditItem.h"
#include "theme/KelShader.h"
#include "core/Translate.h"
#include "gui/GuiLibrary.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "wizard/WizardPictures.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>

namespace {

// The low byte is red and the high byte is blue: 0xE6 is 230, 0xE9 is 233 and 0xF2 is 242.
constexpr TColor kInstructionColor = 0xF2E9E6;  // RGB(230,233,242)
constexpr TColor kInstructionBorder = 0xD0BB9B; // RGB(155,187,208)

TKelButton* InstructionButton(QWidget* parent, int x, const QString& caption, int result) {
    auto* b = new TKelButton(parent);
    b->setGeometry(x, 216, 140, 41);
    b->SetCaption(caption);
    QFont f(GetBaseFontName());
    f.setPixelSize(16);
    b->setFont(f);
    // Where the caption is wider than the designed 140 pixels (a wider
    // face standing in for the designed font, a longer translation), the
    // button widens to the left, keeping its right edge beside the other.
    const int need = QFontMetrics(f).horizontalAdvance(caption) + 2 * b->BorderWidth();
    // With x = 167 and a need of 160, the left edge moves to 147 while the right edge stays at
    // 307.
    if (need > 140)
        b->setGeometry(x + 140 - need, 216, need, 41);
    b->SetModalResult(result);
    return b;
}

} // namespace

TFormInstruction::TFormInstruction(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("FormInstruction"));
    QFont f(GetBaseFontName());
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(462, 265);
    KelShader1 = new TKelShader(this);
    KelShader1->setGeometry(0, 0, 462, 265);
    // The from and to colours are all equal, so a gradient between them comes out flat.
    KelShader1->SetMainColor(kInstructionColor);
    KelShader1->SetDisableColor(kInstructionColor);
    KelShader1->SetFromColor(kInstructionColor);
    KelShader1->SetToColor(kInstructionColor);
    KelShader1->SetFromColorMirror(kInstructionColor);
    KelShader1->SetToColorMirror(kInstructionColor);
    KelShader1->SetBorderColor(kInstructionBorder);
    Image1 = new QLabel(KelShader1);
    Image1->setGeometry(8, 8, 200, 200);
    Label1 = new QLabel(KelShader1);
    Label1->setGeometry(214, 88, 239, 81);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont fl(GetBaseFontName());
    fl.setPixelSize(12);
    Label1->setFont(fl);
    KelButton1 = InstructionButton(KelShader1, 167, _("Продолжить >>"), mrContinue);
    KelButton1->SetDefault(true);
    KelButton2 = InstructionButton(KelShader1, 313, _("Отмена"), mrCancel);
    KelButton2->SetCancel(true);
    KelButton2->SetIcon(WizardCancelPicture());
    CurrentFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(CurrentFormStyler);
}

TFormInstruction::~TFormInstruction() {
    UnregisterStyleSubscriber(CurrentFormStyler);
}

void TFormInstruction::SetImage(const QString& fileName) {
    QPixmap pm;
    // The tests run left to right: an empty name, a directory, a missing file or a picture Qt
    // can't decode ends in the else branch.
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile() && pm.load(fileName)) {
        Image1->setPixmap(pm);
        // The label takes the picture's own size in place of the 200 by 200 from the constructor.
        // Clearing it later does not restore that size.
        Image1->resize(pm.size());
    } else {
        Image1->clear();
    }
}

void TFormInstruction::SetText(const QString& text) {
    Label1->setText(text);
}

int TFormInstruction::ShowModal() {
    return ShowDialogModal(this);
}

// QDialog::Rejected is 0, so 0 becomes 2, while 11 and 2 pass through unchanged.
void TFormInstruction::done(int result) {
    // The close button and a plain reject are Cancel.
    QDialog::done(result == QDialog::Rejected ? mrCancel : result);
}

void TFormInstruction::keyPressEvent(QKeyEvent* e) {
    // The buttons get the key first. An Escape they leave unhandled reaches QDialog, which rejects
    // and so arrives in done() as mrCancel.
    if (TKelButton::SendDialogKey(this, e->key(), e->modifiers()))
        return;
    QDialog::keyPressEvent(e);
}
