#include "main/CatLoadPrgsForm.h"

#include "buttons/KelButton.h"
#include "theme/KelShader.h"
#include "core/Translate.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "gui/KelColor.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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
    FormCloseButton->OnClick = [this](QObject*) { FormCloseButtonClick(); };
    v->addWidget(FormCloseButton, 0, Qt::AlignHCenter);

    SThemeColorSet set;
    if (GetThemeColorSet(set) == 0) {
        // The bar's border and its level colour follow the theme.
        CatProgressBar->setStyleSheet(
            QStringLiteral("QProgressBar { border: 1px solid %1; background: transparent; }"
                           "QProgressBar::chunk { background: %2; }")
                .arg(TColorToQColor(set.LineColor).name(), TColorToQColor(set.ProgressColor).name()));
    }
    CatLoadProgressFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(CatLoadProgressFormStyler);
}

TCatLoadPrgsForm::~TCatLoadPrgsForm() {
    UnregisterStyleSubscriber(CatLoadProgressFormStyler);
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
    LoadFileLabel->setText(name);
    repaint();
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
