// The front panel left of the side panel: value labels of frequency and
// power, the indicator strip, the parameter overview and the three pages
// (profiles, list sweep, waveform catalogue).
#include "main/Main.h"
#include "main/HandlerGuard.h"
#include "main/PageButtonColumn.h"

#include "themed/KelPageControl.h"

#include "buttons/KelButton.h"
#include "controls/KelGroupBox.h"
#include "controls/KelIndicator.h"
#include "controls/KelLabel.h"
#include "controls/KelListView.h"
#include "controls/KeyboardMenu.h"
#include "theme/KelStylers.h"
#include "theme/KelShader.h"
#include "controls/KelSplitter.h"
#include "core/Translate.h"
#include "themed/KelPageControl.h"

#include <QAction>
#include <QBoxLayout>
#include <QSpacerItem>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <algorithm>
#include <tuple>

namespace {

// Only the frequency labels name the unit of each digit group under it: a
// power value has one group before the separator and one after.
TKelLabel* ValueLabel(QWidget* parent, const QString& caption, const QString& units, int cells, int pointSize,
                      bool signatures) {
    auto* l = new TKelLabel(parent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(pointSize);
    l->setFont(f);
    l->SetLabel(caption);
    l->SetUnits(units);
    l->SetOrder(cells);
    l->SetOrderAC(1);
    l->SetShowSig(signatures);
    l->SetValue(0);
    l->CorrectSize();
    return l;
}

// A badge of the indicator strip, after a gap from the one before it. The
// gaps give way before the badges do: a window a little narrower than the
// strip needs (960 pixels at twice the scale on a 1920 pixel screen) shows
// every badge whole, closer together.
QLabel* Icon(QWidget* parent, QBoxLayout* row, const char* name, bool gap = true) {
    if (gap)
        row->addSpacerItem(new QSpacerItem(3, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    row->addWidget(l);
    return l;
}

TKelButton* PageButton(QWidget* parent, QAction* action, int image) {
    auto* b = new TKelButton(parent);
    b->SetAction(action);
    b->SetCaption(QString());
    b->setToolTip(action->toolTip().isEmpty() ? action->text() : action->toolTip());
    b->SetImageIndex(image);
    b->setFixedSize(28, 28);
    b->SetBlockFocus(true);
    return b;
}

TKelButton* PageButton(TPageButtonColumn* column, QAction* action, int image) {
    TKelButton* b = PageButton(static_cast<QWidget*>(column), action, image);
    column->Add(b);
    return b;
}

// A page's column of command buttons beside its list: a column lower than
// its buttons scrolls, as the catalogue's columns do.
TPageButtonColumn* ButtonColumn(QWidget* page, QBoxLayout* row) {
    auto* column = new TPageButtonColumn(page);
    row->addWidget(column);
    return column;
}

// The space between two groups of a column's buttons.
void ButtonGroupGap(TPageButtonColumn* column) {
    auto* gap = new QWidget(column);
    gap->setFixedSize(28, 8);
    column->Add(gap);
}

} // namespace

void TMain::BuildMainPanel() {
    auto* v = new QVBoxLayout(MainPanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    // Frequency and power: the current value above, the range ends below.
    auto* labels = new QHBoxLayout;
    labels->setSpacing(4);
    FreqIndPanel = new TKelShader(MainPanel);
    PowIndPanel = new TKelShader(MainPanel);
    for (TKelShader* p : {FreqIndPanel, PowIndPanel}) {
        p->SetShaderType(stPanel);
        labels->addWidget(p, 1);
    }
    FreqIndPanel->setObjectName(QStringLiteral("FreqIndPanel"));
    PowIndPanel->setObjectName(QStringLiteral("PowIndPanel"));
    F0Label = ValueLabel(FreqIndPanel, QStringLiteral("F"), _("Гц"), 4, 16, true);
    F1Label = ValueLabel(FreqIndPanel, QStringLiteral("F1"), _("Гц"), 4, 9, true);
    F2Label = ValueLabel(FreqIndPanel, QStringLiteral("F2"), _("Гц"), 4, 9, true);
    P0Label = ValueLabel(PowIndPanel, QStringLiteral("P"), _("дБм"), 1, 16, false);
    P1Label = ValueLabel(PowIndPanel, QStringLiteral("P1"), _("дБм"), 1, 9, false);
    P2Label = ValueLabel(PowIndPanel, QStringLiteral("P2"), _("дБм"), 1, 9, false);
    // The power labels stand as high as their frequency twins, digits level.
    P0Label->resize(P0Label->width(), F0Label->height());
    P1Label->resize(P1Label->width(), F1Label->height());
    P2Label->resize(P2Label->width(), F2Label->height());
    const int panelHeight = F0Label->height() + F1Label->height() + 4;
    FreqIndPanel->setFixedHeight(panelHeight);
    PowIndPanel->setFixedHeight(panelHeight);
    // Each panel is as wide as its labels need (see LayOutLabels): a label
    // given less grows past the panel's edge and loses its unit.
    for (auto [panel, l0, l1, l2] : {std::tuple{FreqIndPanel, F0Label, F1Label, F2Label},
                                     std::tuple{PowIndPanel, P0Label, P1Label, P2Label}})
        panel->setMinimumWidth(std::max(l0->width() + 2, 2 * std::max(l1->width(), l2->width()) + 7));
    FreqIndPanel->installEventFilter(this);
    PowIndPanel->installEventFilter(this);
    v->addLayout(labels);

    BuildIndicatorStrip(MainPanel);
    v->addWidget(IndicatorPanel);

    // Parameter overview: two lists side by side, laid out by ParamPanelBaseResize.
    ParamPanelBase = new TKelShader(MainPanel);
    ParamPanelBase->setObjectName(QStringLiteral("ParamPanelBase"));
    ParamPanelBase->SetShaderType(stPanel);
    ParamsLV1 = new TKelListView(ParamPanelBase);
    ParamsLV2 = new TKelListView(ParamPanelBase);
    for (TKelListView* lv : {ParamsLV1, ParamsLV2}) {
        lv->AddColumn(_("Параметр"), 170);
        lv->AddColumn(_("Значение"), 120);
        lv->SetColumnAutoSize(1, true);
        lv->SetSortByHeaderClick(false);
        lv->SetGridLines(true);
        lv->setHeaderHidden(true);
        lv->setSelectionMode(QAbstractItemView::NoSelection);
        lv->setFocusPolicy(Qt::NoFocus);
        lv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lv->move(2, 2);
    }
    ParamPanelBase->installEventFilter(this);
    v->addWidget(ParamPanelBase);

    BuildPages(MainPanel);
    v->addWidget(PageControl, 1);
}

void TMain::BuildIndicatorStrip(QWidget* parent) {
    IndicatorPanel = new TKelShader(parent);
    IndicatorPanel->setObjectName(QStringLiteral("IndicatorPanel"));
    IndicatorPanel->SetShaderType(stPanel);
    auto* row = new QHBoxLayout(IndicatorPanel);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(0);
    ModeIm = Icon(IndicatorPanel, row, "ModeIm", false);
    TrigModeIm = Icon(IndicatorPanel, row, "TrigModeIm");
    row->addSpacing(11);
    AMIm = Icon(IndicatorPanel, row, "AMIm");
    FMIm = Icon(IndicatorPanel, row, "FMIm");
    PhMIm = Icon(IndicatorPanel, row, "PhMIm");
    PulMIm = Icon(IndicatorPanel, row, "PulMIm");
    DMIm = Icon(IndicatorPanel, row, "DMIm");
    DigCorrIm = Icon(IndicatorPanel, row, "DigCorrIm");
    FreqOffsetIm = Icon(IndicatorPanel, row, "FreqOffsetIm");
    WhiteNoiseIm = Icon(IndicatorPanel, row, "WhiteNoiseIm");
    AlcIm = Icon(IndicatorPanel, row, "AlcIm");
    AlcOptIm = Icon(IndicatorPanel, row, "AlcOptIm");
    RefGenIm = Icon(IndicatorPanel, row, "RefGenIm");
    LinLogIm = Icon(IndicatorPanel, row, "LinLogIm");
    row->addStretch(1);
    CaptureIm = Icon(IndicatorPanel, row, "CaptureIm");
    LevelIm = Icon(IndicatorPanel, row, "LevelIm");
    DACIm = Icon(IndicatorPanel, row, "DACIm");
    // Shown once the window is first shown.
    for (QLabel* im :
         {DACIm, FreqOffsetIm, WhiteNoiseIm, DigCorrIm, DMIm, AMIm, FMIm, PhMIm, AlcIm, AlcOptIm})
        im->setVisible(false);
    // Lamps the refresh enables like the others; never shown.
    CaptureInd = new TKelIndicator(IndicatorPanel);
    LevelInd = new TKelIndicator(IndicatorPanel);
    PowInd = new TKelIndicator(IndicatorPanel);
    for (TKelIndicator* lamp : {CaptureInd, LevelInd, PowInd})
        lamp->setVisible(false);
    IndicatorPanel->setFixedHeight(26);
}

void TMain::BuildPages(QWidget* parent) {
    // The package's page control in the platform's own look: its tab bar
    // shows the keyboard focus, which the platform's does not.
    auto* pages = new TKelPageControl(parent);
    pages->SetExtendedTheming(false);
    PageControl = pages;
    PageControl->setObjectName(QStringLiteral("PageControl"));

    // Profiles.
    ParamSheet = new QWidget(PageControl);
    auto* ph = new QHBoxLayout(ParamSheet);
    ph->setContentsMargins(4, 4, 4, 4);
    ProfLV = new TKelListView(ParamSheet);
    ProfLV->setObjectName(QStringLiteral("ProfLV"));
    ProfLV->AddColumn(QStringLiteral("№"), 70);
    ProfLV->AddColumn(_("Комментарий"), 200);
    ProfLV->SetColumnAutoSize(1, true);
    ProfLV->SetGridLines(true);
    ProfLV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ProfLV, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& pos) {
                ProfilePopup->popup(ProfLV->viewport()->mapToGlobal(pos));
            }));
    // Shift+F10 and the menu key open it under the current row.
    TKeyboardMenu::InstallUnderCurrentRow(ProfLV);
    ph->addWidget(ProfLV, 1);
    TPageButtonColumn* pb = ButtonColumn(ParamSheet, ph);
    AddProfileB = PageButton(pb, AddProfileAction, 0);
    UpdateProfileB = PageButton(pb, UpdateProfileAction, 8);
    EditProfileCommentB = PageButton(pb, EditProfileCommentAction, 3);
    DeleteProfileB = PageButton(pb, DeleteProfileAction, 4);
    ApplyProfileB = PageButton(pb, ApplyProfileAction, 10);
    ButtonGroupGap(pb);
    NewProdileListB = PageButton(pb, NewProfileListAction, 9);
    OpenProfileListB = PageButton(pb, OpenProfileListAction, 1);
    SaveProfileListB = PageButton(pb, SaveProfileListAction, 2);
    PageControl->addTab(ParamSheet, _("Профили"));

    // List sweep.
    PointListSheet = new QWidget(PageControl);
    auto* lv = new QVBoxLayout(PointListSheet);
    lv->setContentsMargins(4, 4, 4, 4);
    auto* lh = new QHBoxLayout;
    ListLV = new TKelListView(PointListSheet);
    ListLV->setObjectName(QStringLiteral("ListLV"));
    ListLV->SetCheckboxes(true);
    ListLV->SetGridLines(true);
    ListLV->SetSortMode(smFirstColumnNumerate);
    ListLV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListLV->AddColumn(QStringLiteral("№"), 50);
    ListLV->SetColumnMinWidth(0, 50);
    ListLV->AddColumn(_("Частота"), 150, Qt::AlignHCenter);
    ListLV->AddColumn(_("Мощность"), 150, Qt::AlignHCenter);
    ListLV->AddColumn(_("Количество точек"), 100, Qt::AlignHCenter);
    ListLV->SetColumnAutoSize(3, true);
    ListLV->OnKeyDown =
        Guarded([this](TKelListView*, int& key, Qt::KeyboardModifiers shift) { ListLVKeyDown(key, shift); });
    ListLV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListLV, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& pos) { ListPopup->popup(ListLV->viewport()->mapToGlobal(pos)); }));
    // Shift+F10 and the menu key open it under the current row.
    TKeyboardMenu::InstallUnderCurrentRow(ListLV);
    lh->addWidget(ListLV, 1);
    TPageButtonColumn* lb = ButtonColumn(PointListSheet, lh);
    NewListB = PageButton(lb, NewListAction, 9);
    OpenListB = PageButton(lb, OpenListAction, 1);
    OpenAddListB = PageButton(lb, OpenListAndAddAction, 7);
    SaveListB = PageButton(lb, SaveListAction, 2);
    ButtonGroupGap(lb);
    AddLineB = PageButton(lb, AddLineAction, 0);
    EditLineB = PageButton(lb, EditLineAction, 3);
    DeleteLineB = PageButton(lb, DeleteLineAction, 4);
    UpLineB = PageButton(lb, UpLineAction, 5);
    DownLineB = PageButton(lb, DownLineAction, 6);
    lv->addLayout(lh, 1);
    // The count beside its caption, as wide as its text whatever the list holds.
    auto* countRow = new QWidget(PointListSheet);
    countRow->setFixedHeight(20);
    auto* count = new QHBoxLayout(countRow);
    count->setContentsMargins(0, 0, 0, 0);
    count->setSpacing(5);
    SelListPointsCapLabel = new QLabel(_("Количество точек в списке:"), countRow);
    SelListPointsLabel = new QLabel(QStringLiteral("0"), countRow);
    count->addWidget(SelListPointsCapLabel);
    count->addWidget(SelListPointsLabel);
    count->addStretch(1);
    lv->addWidget(countRow);
    PageControl->addTab(PointListSheet, _("Список"));

    // Waveform catalogue: the catalogue above, the sequence shown below.
    FileListSheet = new QWidget(PageControl);
    auto* fh = new QHBoxLayout(FileListSheet);
    fh->setContentsMargins(4, 4, 4, 4);
    CatalogSheetBase = new TKelShader(FileListSheet);
    CatalogSheetBase->setObjectName(QStringLiteral("CatalogSheetBase"));
    CatalogSheetBase->SetShaderType(stPanel);
    CatListSG = new TKelGroupBox(CatalogSheetBase);
    CatListSG->SetCaption(_("Каталог сигналов"));
    CatListSG->setMinimumHeight(80);
    auto* cg = new QVBoxLayout(CatListSG);
    cg->setContentsMargins(6, 18, 6, 6);
    CatLV = new TKelListView(CatListSG);
    CatLV->setObjectName(QStringLiteral("CatLV"));
    CatLV->SetGridLines(true);
    CatLV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CatLV->SetHideSelection(false);
    const struct {
        const char* caption;
        int width, min;
        Qt::Alignment align;
    } catColumns[] = {{"№", 40, 40, Qt::AlignLeft},
                      {"Имя файла", 170, 170, Qt::AlignHCenter},
                      {"Тип файла", 90, 80, Qt::AlignHCenter},
                      {"Размер", 135, 80, Qt::AlignHCenter},
                      {"Частота", 85, 80, Qt::AlignHCenter},
                      {"Маркеры", 50, 50, Qt::AlignHCenter}};
    for (const auto& c : catColumns) {
        const int col = CatLV->AddColumn(Torvel::Translate("Kest", c.caption), c.width, c.align);
        CatLV->SetColumnMinWidth(col, c.min);
    }
    CatLV->SetColumnAutoSize(5, true);
    cg->addWidget(CatLV);
    // The catalogue fills what the sequence below it leaves; the bar between
    // them sets the sequence's height (LayOutCatalogueSheet).
    CatListSplitter = new TKelSplitter(CatalogSheetBase);
    CatListSplitter->SetAlign(alBottom);
    CatListSplitter->resize(CatListSplitter->width(), 6);
    CatListSplitter->Loaded(); // its face follows the theme
    CatListSplitter->OnMoving = Guarded([this](QObject*, int& size, bool& accept) {
        CatListSplitterMoving(size, accept);
        if (accept) {
            // Nor does the sequence shrink below its least height.
            size = std::max(size, SeqSG->minimumHeight());
            // The bar moves the sequence itself; the catalogue takes the rest after it.
            FCatSeqHeight = size;
            QMetaObject::invokeMethod(this, &TMain::LayOutCatalogueSheet, Qt::QueuedConnection);
        }
    });
    auto* seqSG = new TKelGroupBox(CatalogSheetBase);
    SeqSG = seqSG;
    SetControlAlign(seqSG, alBottom);
    seqSG->setObjectName(QStringLiteral("SeqSG"));
    seqSG->SetCaption(_("Последовательность сигналов"));
    auto* sg = new QVBoxLayout(seqSG);
    sg->setContentsMargins(6, 18, 6, 6);
    SeqLV = new TKelListView(seqSG);
    SeqLV->setObjectName(QStringLiteral("SeqLV"));
    SeqLV->SetCheckboxes(true);
    SeqLV->SetGridLines(true);
    SeqLV->SetHideSelection(false);
    SeqLV->AddColumn(QStringLiteral("№"), 40);
    SeqLV->SetColumnMinWidth(0, 40);
    SeqLV->AddColumn(_("Имя файла"), 170, Qt::AlignHCenter);
    SeqLV->SetColumnMinWidth(1, 170);
    SeqLV->AddColumn(_("Количество повторений"), 170, Qt::AlignHCenter);
    SeqLV->SetColumnMinWidth(2, 170);
    SeqLV->SetColumnAutoSize(2, true);
    sg->addWidget(SeqLV);
    CatalogSheetBase->installEventFilter(this);
    auto* catalogueColumn = new QVBoxLayout;
    catalogueColumn->setSpacing(0);
    catalogueColumn->addWidget(CatalogSheetBase, 1);
    MemoryLabel = new QLabel(FileListSheet);
    MemoryLabel->setObjectName(QStringLiteral("MemoryLabel"));
    catalogueColumn->addWidget(MemoryLabel);
    fh->addLayout(catalogueColumn, 1);
    // Each list's buttons stand beside it and follow the bar between the
    // lists (LayOutCatalogueSheet); a column lower than its buttons scrolls.
    CatButtonSide = new QWidget(FileListSheet);
    CatButtonSide->installEventFilter(this);
    CatButtons = new TPageButtonColumn(CatButtonSide);
    SeqButtons = new TPageButtonColumn(CatButtonSide);
    NewCatB = PageButton(CatButtons, NewCatAction, 9);
    OpenCatB = PageButton(CatButtons, OpenCatAction, 1);
    OpenAddCatB = PageButton(CatButtons, OpenCatAndAddAction, 7);
    SaveCatB = PageButton(CatButtons, SaveCatAction, 2);
    AddFileB = PageButton(CatButtons, AddFileAction, 0);
    DeleteFileB = PageButton(CatButtons, DeleteFileAction, 4);
    LoadCatButton = PageButton(CatButtons, LoadCatAction, 10);
    OpenOndrixButton = PageButton(CatButtons, OpenOndrixAction, 11);
    AddNewSeqB = PageButton(SeqButtons, AddSeqToCatAction, 9);
    AddFileToSeqB = PageButton(SeqButtons, AddFileToSeqAction, 0);
    DelFileFromSeqB = PageButton(SeqButtons, DelFileFromSeqAction, 4);
    UpFileInSeqB = PageButton(SeqButtons, UpFileInSeqAction, 5);
    DownFileInSeqB = PageButton(SeqButtons, DownFileInSeqAction, 6);
    SeveSeqB = PageButton(SeqButtons, SaveSeqAction, 2);
    CatButtonSide->setFixedWidth(CatButtons->sizeHint().width());
    fh->addWidget(CatButtonSide);
    // The sequence keeps room for a whole button of its column between the scroll bands.
    SeqSG->setMinimumHeight(SeqButtons->LeastHeight());
    PageControl->addTab(FileListSheet, _("Каталог сигналов"));
    // The catalogue page appears when the window is first shown.
    PageControl->setTabVisible(PageControl->indexOf(FileListSheet), false);
    connect(PageControl, &QTabWidget::currentChanged, this,
            Guarded([this](int index) { FileListSheetShow(PageControl->widget(index)); }));
}
