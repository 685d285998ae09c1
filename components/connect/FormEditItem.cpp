#include "connect/FormEditItem.h"

#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "gui/GuiLibrary.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace {

// The longest address a search result gives: an IPv4 address with a port.
const QString kLongestAddress = QStringLiteral("255.255.255.255:65535");

// The width at which a line edit shows the text whole, unscrolled, with the
// caret after it: the text's own width (at a fractional scale too), the
// glyphs' overhang, the caret, the edit's inner margins and its frame.
int WidthShowing(const QLineEdit* edit, const QString& text) {
    constexpr int kInnerMargin = 2; // the edit's own space each side of the text
    const QFontMetricsF fm(edit->font());
    const int overhang = std::max(0, -edit->fontMetrics().minLeftBearing()) +
                         std::max(0, -edit->fontMetrics().minRightBearing());
    const QMargins tm = edit->textMargins();
    const QMargins cm = edit->contentsMargins();
    const int inner = static_cast<int>(std::ceil(fm.horizontalAdvance(text))) + overhang + 1 +
                      2 * kInnerMargin + tm.left() + tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, edit->sizeHint().height()), edit)
        .width();
}

} // namespace

TFormEditItem::TFormEditItem(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(_("Изменить"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto* grid = new QGridLayout(this);
    auto row = [&](int r, QLabel*& label, QLineEdit*& edit, const QString& caption, const QString& hint) {
        label = new QLabel(caption, this);
        edit = new QLineEdit(this);
        edit->setToolTip(hint);
        // At the dialog's least size a field still shows an address whole,
        // the longest one the search writes included: left to the grid, the
        // four had shrunk to a character or two.
        edit->setMinimumWidth(std::max(edit->sizeHint().width(), WidthShowing(edit, kLongestAddress)));
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
    };
    row(0, Label2, EditAddr, _("Адрес прибора (обязательно):"),
        _("IP-адрес, сетевое имя или адрес в формате VISA"));
    row(1, Label1, EditDesc, _("Описание:"), _("Описание прибора в произвольной форме"));
    row(2, Label3, EditType, _("Тип прибора:"), _("Тип прибора"));
    row(3, Label4, EditSerial, _("Серийный номер:"), _("Серийный номер прибора"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonOK = new QPushButton(_("ОК"), this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(_("Отмена"), this);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormEditItem::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(FormStyler);
    TPlainFocusMark::MarkAll(this);
    resize(351, 145);
}

TFormEditItem::~TFormEditItem() {
    UnregisterStyleSubscriber(FormStyler);
}

void TFormEditItem::ButtonOKClick() {
    if (EditDesc->text().isEmpty())
        EditDesc->setText(EditAddr->text());
    if (EditAddr->text().isEmpty()) {
        KelMessageBox(this, _("Не указан адрес подключения к прибору!"), _("Добавление записи"),
                      MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}

int TFormEditItem::ShowModal() {
    return ShowDialogModal(this);
}

int ShowDialogModal(QDialog* dialog) {
    Torvel::PromptRequest r;
    r.kind = Torvel::PromptKind::Dialog;
    r.parent = dialog->parentWidget();
    r.caption = dialog->windowTitle();
    r.dialog = dialog;
    return Torvel::Prompt(r).result;
}

void TFormEditItem::showEvent(QShowEvent* event) {
    setWindowOpacity(GetAlphaBlendState() ? GetAlphaBlendDepth() / 255.0 : 1.0);
    QDialog::showEvent(event);
}
