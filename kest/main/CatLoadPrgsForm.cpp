#include "main/CatLoadPrgsForm.h"

#include "buttons/KelButton.h"
#include "theme/KelShader.h"
#include "core/Translate.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "gui/KelColor.h"
#include "gui/PlainToolTip.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The contrast of the file name to the panel's face.
constexpr double kUploadTextContrast = 4.5;

} // namespace

TCatLoadPrgsForm::TCatLoadPrgsForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("CatLoadPrgsForm"));
    setWindowTitle(_("Загрузка каталога"));
    setModal(false);
    setFixedSize(645, 102);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    BaseShader = new TKelShader(this);
    BaseShader->setObjectName(QStringLiteral("BaseShader"));
    BaseShader->SetShaderType(stPanel);
    outer->addWidget(BaseShader);
    auto* v = new QVBoxLayout(BaseShader);
    v->setContentsMargins(12, 8, 12, 8);
    LoadFileLabel = new QLabel(BaseShader);
    LoadFileLabel->setObjectName(QStringLiteral("LoadFileLabel"));
    LoadFileLabel->setAlignment(Qt::AlignCenter);
    // The name of the file being sent, shown as written.
    LoadFileLabel->setTextFormat(Qt::PlainText);
    // The label takes the panel's width whatever the name: a longer name is
    // cut in its middle to that width (see ShowFileName).
    LoadFileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LoadFileLabel->installEventFilter(this);
    v->addWidget(LoadFileLabel);
    CatProgressBar = new QProgressBar(BaseShader);
    CatProgressBar->setObjectName(QStringLiteral("CatProgressBar"));
    CatProgressBar->setRange(0, 100);
    CatProgressBar->setTextVisible(false);
    v->addWidget(CatProgressBar);
    FormCloseButton = new TKelButton(BaseShader);
    FormCloseButton->setObjectName(QStringLiteral("FormCloseButton"));
    FormCloseButton->SetCaption(_("Отмена"));
    FormCloseButton->SetCancel(true);
    FormCloseButton->setFixedSize(100, 25);
    // Framed, as the other dialogs' buttons: in the light theme its face is
    // the panel's white, and unframed only its caption showed.
    FormCloseButton->SetDrawBorder(true);
    FormCloseButton->OnClick = [this](QObject*) { FormCloseButtonClick(); };
    v->addWidget(FormCloseButton, 0, Qt::AlignHCenter);

    // The form styler restyles the panel at once and at every theme change.
    BaseShader->OnChangeStyleEvent = [this](QObject*) { FollowTheme(); };
    CatLoadProgressFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(CatLoadProgressFormStyler);
}

TCatLoadPrgsForm::~TCatLoadPrgsForm() {
    UnregisterStyleSubscriber(CatLoadProgressFormStyler);
}

void TCatLoadPrgsForm::FollowTheme() {
    // The file name is read on the panel, whose face in the dark theme is a
    // mid grey on which the theme's light text reads poorly: the text moves
    // away from the face until it reads at 4.5:1 (there it becomes black).
    const TColor face = BaseShader->Color();
    const TColor text = QColorToTColor(palette().color(QPalette::Active, QPalette::WindowText));
    QPalette pal = LoadFileLabel->palette();
    pal.setColor(QPalette::WindowText, TColorToQColor(ReadableTextColor(text, face, kUploadTextContrast)));
    LoadFileLabel->setPalette(pal);
    SThemeColorSet set;
    if (GetThemeColorSet(set) != 0)
        return;
    // The bar's border and its level colour, taken anew at every theme
    // change: the form lives as long as the program.
    const QString sheet =
        QStringLiteral("QProgressBar { border: 1px solid %1; background: transparent; }"
                       "QProgressBar::chunk { background: %2; }")
            .arg(TColorToQColor(set.LineColor).name(), TColorToQColor(set.ProgressColor).name());
    if (CatProgressBar->styleSheet() != sheet)
        CatProgressBar->setStyleSheet(sheet);
}

void TCatLoadPrgsForm::Start(double total) {
    FTotal = total;
    FSent = 0;
    FCancelled = false;
    CatProgressBar->setValue(0);
}

void TCatLoadPrgsForm::Step(const QString& name, double bytes) {
    if (FTotal <= 0)
        return;
    FSent += bytes;
    const double percent = std::trunc(FSent / FTotal * 100);
    CatProgressBar->setValue(int(std::clamp(percent, 0.0, 100.0)));
    if (FFileName != name) {
        FFileName = name;
        LoadFileLabel->setToolTip(Torvel::PlainToolTip(name));
        ShowFileName();
    }
    repaint();
}

void TCatLoadPrgsForm::ShowFileName() {
    // Cut in the middle: the name's start and its extension both tell which
    // file goes; the tip holds it whole.
    const int room = std::max(LoadFileLabel->contentsRect().width() - 2 * LoadFileLabel->margin(), 0);
    const QString shown = LoadFileLabel->fontMetrics().elidedText(FFileName, Qt::ElideMiddle, room);
    if (LoadFileLabel->text() != shown)
        LoadFileLabel->setText(shown);
}

bool TCatLoadPrgsForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == LoadFileLabel && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange))
        ShowFileName();
    return QDialog::eventFilter(watched, e);
}

int TCatLoadPrgsForm::Position() const {
    return CatProgressBar->value();
}

void TCatLoadPrgsForm::FormCloseButtonClick() {
    FCancelled = true;
}

void TCatLoadPrgsForm::reject() {
    FormCloseButtonClick();
}

void TCatLoadPrgsForm::closeEvent(QCloseEvent* e) {
    // Only the upload hides the window.
    e->ignore();
}
