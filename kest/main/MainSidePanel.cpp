// The side control panel and its nine containers: control, frequency,
// power, sync, reference oscillator, analog, pulse and vector modulation,
// digital I/Q correction.
#include "main/Main.h"

#include "buttons/KelButton.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "controls/KelGroupBox.h"
#include "core/Translate.h"
#include "entry/KelNumEdit.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"

#include <QVBoxLayout>

namespace {

// Builds the side column of settings and decides where Tab may move the focus. The constructor
// calls BuildSidePanel once, after BuildMainPanel; it makes a container, stores it in its member,
// and then fills it through the small factory functions, which end in Place. Place gives a control
// its row number and hands it to its host, so the order of the calls is the order on the screen.
// The method ends by hiding what must not show yet and by filling FNumEdits and FButtons, which
// copy pointers and so need their members set beforehand. The focus walk relies on ControlPS to
// tell which controls are out of sight.
constexpr int kRowHeight = 49;

// Adds a value control to its host (container or group box) at the next place.
// The column is narrow: a caption or value too long for it takes a second
// line and the row grows, never cut short.
template <class C> C* Place(QWidget* host, C* control, int& order) {
    // A starting size: 280 fits inside the column's 300, and 49 is the height before wrapped text
    // makes the row grow.
    control->resize(280, kRowHeight);
    control->SetWrapText(true);
    control->SetDrawBorder(true);
    control->SetOrder(order);
    // Containers and group boxes are both reached through this interface. A host without it still
    // owns the control as its Qt parent, but is not told of the row.
    if (auto* h = dynamic_cast<IKelControlHost*>(host))
        h->AddControl(control, order);
    // The counter belongs to the caller, so successive calls number the rows: on FreqPan edtStart
    // gets 0, edtStop 1 and, at the end, FreqFullRangeB 6. Inserting a call shifts the rows after
    // it.
    ++order;
    return control;
}

// Makes a number editor with its caption, range and unit set before Place hands it to the host.
// The host is also the Qt parent and so deletes it.
TKelNumEdit* Num(QWidget* host, int& order, const char* caption, const char* units, double min, double max,
                 int accuracy) {
    auto* e = new TKelNumEdit(host);
    e->SetCaption(Torvel::Translate("Kest", caption));
    e->SetAccuracy(accuracy);
    e->SetMinValue(min);
    e->SetMaxValue(max);
    // The first character is read, so units must not be null. An empty string, as for the point
    // counts, leaves the editor without a unit.
    e->SetUnits(*units ? Torvel::Translate("Kest", units) : QString());
    return Place(host, e, order);
}

// Makes a drop-down list whose choices are known by position, counted from 0: in TriggerModeCB
// "Внешний" is 1. Reordering the items of a call therefore changes what an index means to code
// that reads or sets it.
TKelComboBox* Choice(QWidget* host, int& order, const char* caption,
                     std::initializer_list<const char*> items) {
    auto* c = new TKelComboBox(host);
    c->SetCaption(Torvel::Translate("Kest", caption));
    QStringList texts;
    for (const char* item : items)
        texts << Torvel::Translate("Kest", item);
    c->SetItems(texts);
    // With items the first is chosen at once. PwrAttenuatorCB is made with none, and index -1
    // keeps it from pointing at an item that does not exist.
    c->SetItemIndex(texts.isEmpty() ? -1 : 0);
    return Place(host, c, order);
}

TKelCheckBox* Switch(QWidget* host, int& order, const char* caption) {
    auto* c = new TKelCheckBox(host);
    c->SetCaption(Torvel::Translate("Kest", caption));
    return Place(host, c, order);
}

TKelButton* Button(QWidget* host, int& order, const char* caption) {
    auto* b = new TKelButton(host);
    b->SetCaption(Torvel::Translate("Kest", caption));
    Place(host, b, order);
    // Place has just made the button 49 high. It is brought down to 32 first and wrapping is set
    // again afterwards; in the other order the wrapping would start from the taller row.
    b->resize(280, 32);
    b->SetWrapText(true); // from the button's own height
    return b;
}

// A group is a row of its container and at the same time a host for its own controls, so its
// pointer is passed on to the factories as their host.
TKelGroupBox* Group(QWidget* host, int& order, const char* caption) {
    auto* g = new TKelGroupBox(host);
    g->SetCaption(Torvel::Translate("Kest", caption));
    g->SetCornerRadius(4);
    Place(host, g, order);
    return g;
}

// Called once a group has its last control, so that the switch is turned on with the group
// complete.
void Arrange(TKelGroupBox* g) {
    g->SetArrangeEnable(true);
}

} // namespace

// Creates the containers and their controls and stores them in the window's members. Widgets made
// here have a parent and go with it, so the members are plain pointers that must not be deleted by
// hand.
void TMain::BuildSidePanel() {
    auto* sv = new QVBoxLayout(SideControlPanel);
    sv->setContentsMargins(0, 0, 0, 0);
    ControlPS = new TKelControlPanel(SideControlPanel);
    ControlPS->setObjectName(QStringLiteral("ControlPS"));
    sv->addWidget(ControlPS);

    // The bar offers the containers in the order they are made here.
    int order = 0;
    // Makes the next container and writes it to the member passed by reference. This has to happen
    // before a factory call names that member as host. The position comes from the running counter
    // and is separate from the picture: ControlPan is at position 0 with picture 2, FreqPan at 1
    // with picture 0, PowPan at 2 with picture 1; from SyncPan on the two numbers agree.
    auto container = [this, &order](TKelControlContainer*& pan, const char* name, const char* caption,
                                    int image) {
        pan = ControlPS->AddNewContainer();
        pan->SetOrder(order++);
        pan->SetName(QString::fromLatin1(name));
        // The panel's own name and Qt's object name are set alike. Both are fixed identifiers and
        // stay untranslated, unlike the caption.
        pan->setObjectName(QString::fromLatin1(name));
        pan->SetCaption(Torvel::Translate("Kest", caption));
        pan->SetImageIndex(image);
        pan->SetScrollType(stTriangleScroll);
        return pan;
    };

    // One row counter serves the containers in turn. It goes back to 0 before each of them;
    // without that the rows would carry on from the previous container's numbers.
    int o = 0;
    container(ControlPan, "ControlPan", "Управление", 2);
    ModeCB = Choice(ControlPan, o, "Режим работы",
                    {"Фикс. частота и мощность", "Сканирование по частоте", "Сканирование по мощности",
                     "Скан. по частоте и мощности", "Сканирование по списку"});
    TriggerModeCB = Choice(ControlPan, o, "Режим запуска", {"Непрерывный", "Внешний", "Ручной"});
    RunModeCB = Choice(ControlPan, o, "Момент запуска", {"Начало развертки", "Следующая точка"});
    DwellEdit = Num(ControlPan, o, "Время удержания точки", "с", 1e-4, 10, -5);

    o = 0;
    container(FreqPan, "FreqPan", "Частота", 0);
    edtStart = Num(FreqPan, o, "Старт", "Гц", 5e6, 6e9, -2);
    edtStop = Num(FreqPan, o, "Стоп", "Гц", 5e6, 6e9, -2);
    edtCenter = Num(FreqPan, o, "Центр", "Гц", 5e6, 6e9, -2);
    // A span is a difference between two frequencies, so it may be 0, while the three frequencies
    // themselves start at 5 MHz.
    edtSpan = Num(FreqPan, o, "Полоса", "Гц", 0, 6e9, -2);
    edtPoints = Num(FreqPan, o, "Количество точек", "", 2, 50001, 0);
    LinLogRG = Choice(FreqPan, o, "Тип развертки", {"Линейный", "Логарифмический"});
    FreqFullRangeB = Button(FreqPan, o, "Полный диапазон");

    o = 0;
    container(PowPan, "PowPan", "Мощность", 1);
    PowStart = Num(PowPan, o, "Старт", "дБм", -90, 14, -3);
    PowStop = Num(PowPan, o, "Стоп", "дБм", -90, 14, -3);
    PowCenter = Num(PowPan, o, "Центр", "дБм", -90, 14, -3);
    PowSpan = Num(PowPan, o, "Полоса", "дБ", 0, 105, -3);
    PowPoints = Num(PowPan, o, "Количество точек", "", 2, 50001, 0);
    PowFullRangeB = Button(PowPan, o, "Полный диапазон");
    LimitPowerGB = Group(PowPan, o, "Ограничение мощности");
    {
        // Rows inside a group are counted apart from the container's. LimitPowerGB is row 6 of
        // PowPan, its check box and editor are rows 0 and 1 of the group, and PwrAttenuatorCB then
        // goes on with row 7.
        int g = 0;
        AllowLimitPowerCB = Switch(LimitPowerGB, g, "Включить ограничение");
        PowLimit = Num(LimitPowerGB, g, "Максимальная мощность", "дБм", -90, 14, -3);
        Arrange(LimitPowerGB);
    }
    PwrAttenuatorCB = Choice(PowPan, o, "Аттенюатор", {}); // filled when connected
    // Hidden further down, yet it takes a row number like its neighbours, so showing it would put
    // it between the attenuator and the ALC mode.
    AttStrategyCB = Choice(
        PowPan, o, "Управление аттенюатором",
        {"Минимум гармоник", "Максимальное согласование", "Сбалансированный режим", "Минимум переключений"});
    ALCModeCB =
        Choice(PowPan, o, "Режим работы АРМ",
               {"Автоматический", "Постоянно включен", "Постоянно выключен", "Постоянно выключен (RMS)"});
    ALCOptimizeCB =
        Choice(PowPan, o, "Режим оптимизации АРМ", {"Сбалансированный", "Минимум гармоник", "Минимум шума"});
    ALCBandwidthCB = Choice(PowPan, o, "Полоса АРМ", {"Автоматический", "Узкая", "Средняя", "Широкая"});
    ALCSearchB = Button(PowPan, o, "Однократный поиск мощности");

    o = 0;
    container(SyncPan, "SyncPan", "Синхронизация", 3);
    SyncOutModeCB = Choice(SyncPan, o, "Режим синхровыхода",
                           {"Не используется", "Старт развертки", "Захват ФАПЧ/АРМ", "Старт сигнала",
                            "Транслировать синхровход"});
    SyncOutCB = Switch(SyncPan, o, "Инверсия синхровыхода");
    SyncTimeEdit = Num(SyncPan, o, "Длительность сигнала синхровыхода", "с", 1e-6, 0.05, -6);
    SyncInCB = Switch(SyncPan, o, "Инверсия синхровхода");
    EPCCB = Switch(SyncPan, o, "Внешнее управление мощностью");
    SyncGenHiLevelEdit = Num(SyncPan, o, "Длительность импульса", "с", 2e-8, 3.99999999, -9);
    SyncGenPeriodEdit = Num(SyncPan, o, "Период повторения импульса", "с", 2e-8, 3.99999999, -9);
    AuxSyncOutModeCB = Choice(SyncPan, o, "Режим дополнительного синхровыхода",
                              {"Не используется", "Импульсная модуляция", "Транслировать синхровыход"});
    AuxSyncOutInvCB = Switch(SyncPan, o, "Инверсия дополнительного синхровыхода");

    o = 0;
    container(OGPan, "OGPan", "Опорный генератор", 4);
    ERGCB = Switch(OGPan, o, "Внешний опорный генератор");
    RGFreqCB = Choice(OGPan, o, "Частота внешнего опорного генератора", {"10 МГц", "50 МГц", "100 МГц"});
    RGTuneEdit = Num(OGPan, o, "Подстройка внутреннего ОГ", "", -5000, 5000, 0);
    PhaseDelayEdit = Num(OGPan, o, "Смещение фазы выходного сигнала", "°", -180, 180, -1);

    o = 0;
    container(AnalogModPan, "AnalogModPan", "Аналоговая модуляция", 5);
    AnalogModTypeCB =
        Choice(AnalogModPan, o, "Тип аналоговой модуляции", {"Амплитудная", "Частотная", "Фазовая"});
    AnalogModEnaCB = Switch(AnalogModPan, o, "Включить модуляцию");
    AMDepthE = Num(AnalogModPan, o, "Глубина амплитудной модуляции", "%", 0, 100, -1);
    FMDevE = Num(AnalogModPan, o, "Девиация частоты", "Гц", 0.1, 5e7, -1);
    PhMPhaseDevE = Num(AnalogModPan, o, "Девиация фазы", "рад", 0, 3.1416, -4);
    PhMPhaseDevUnitCB = Switch(AnalogModPan, o, "Единицы измерения девиации фазы");
    // The switch names a unit in both positions: on is degrees, off is radians, the unit
    // PhMPhaseDevE is made with. Its upper limit of 3.1416 is half a turn in radians, so a change
    // of unit needs the range changed too.
    PhMPhaseDevUnitCB->SetOnLabel(QStringLiteral("°"));
    PhMPhaseDevUnitCB->SetOffLabel(_("рад"));
    AnalogModSignalTypeCB =
        Choice(AnalogModPan, o, "Модулирующий сигнал",
               {"Синус", "Треугольник", "Пила прямая", "Пила обратная", "Импульсный сигнал", "Белый шум"});
    AnalogModFreqE = Num(AnalogModPan, o, "Частота модулирующего сигнала", "Гц", 0.1, 1e7, -1);
    AnalogModDutyE = Num(AnalogModPan, o, "Коэффициент заполнения", "%", 0.1, 100, -1);

    o = 0;
    container(PMPan, "PMPan", "Импульсная модуляция", 6);
    PMModeCB = Choice(
        PMPan, o, "Импульсная модуляция",
        {"Выключена", "Периодическая модуляция", "Пачка радиоимпульсов", "Внешний источник модуляции"});
    TauSingleEdit = Num(PMPan, o, "Длительность импульса", "с", 2e-8, 39.99999998, -8);
    PeriodSingleEdit = Num(PMPan, o, "Период повторения импульсa", "с", 4e-8, 40, -8);
    // This is the period divided by the pulse length, so it has no unit: a period of 4e-8 s with a
    // pulse of 2e-8 s gives 2, and 1 means a pulse as long as its period.
    QSingleEdit = Num(PMPan, o, "Скважность", "", 1, 4e9, -12);
    PacketParamsButton = Button(PMPan, o, "Параметры пачки импульсов");
    PeriodPacketEdit = Num(PMPan, o, "Период повторения пачки импульсов", "с", 4e-8, 40, -8);
    PPExtSourceInvCB = Switch(PMPan, o, "Инверсия внешнего сигнала");

    o = 0;
    container(SGPan, "SGPan", "Векторная модуляция", 7);
    SGSourceCB = Choice(SGPan, o, "Режим работы",
                        {"Выключена", "Каталог сигналов", "Внешний источник", "Каталог + внешний"});
    SGModeCB = Choice(SGPan, o, "Режим запуска", {"Непрерывный", "Внешний", "Ручной"});
    SGRunModeCB = Choice(SGPan, o, "Момент запуска",
                         {"След. послед.(однократный)", "След. сегмент(однократный)",
                          "След. сегмент(циклический)", "След. послед.(циклический)"});
    SGDiscFreqE = Num(SGPan, o, "Частота дискретизации", "Гц", 100, 1.25e8, -1);
    SGExtOutputGB = Group(SGPan, o, "Выходы I/Q");
    {
        int g = 0;
        SGExtOutputCB = Switch(SGExtOutputGB, g, "Выход I/Q на задней панели");
        SGExtLevelE = Num(SGExtOutputGB, g, "Уровень", "В", 0.05, 1, -3);
        SGExtCOffsetE = Num(SGExtOutputGB, g, "Пост. смещение", "В", -1.5, 1.5, -3);
        Arrange(SGExtOutputGB);
    }
    SGExtOffsetGB = Group(SGPan, o, "Постоянное смещение на I/Q входах");
    {
        int g = 0;
        SGExtIOffsetE = Num(SGExtOffsetGB, g, "I", "В", -0.5, 0.5, -4);
        SGExtQOffsetE = Num(SGExtOffsetGB, g, "Q", "В", -0.5, 0.5, -4);
        Arrange(SGExtOffsetGB);
    }
    SGCrestFactorE = Num(SGPan, o, "Пик-фактор", "дБ", -3, 20, -2);
    SGShowCatB = Button(SGPan, o, "Показать каталог");

    o = 0;
    container(IQPan, "IQPan", "Цифровая коррекция", 8);
    IQDigCorrCB = Switch(IQPan, o, "Цифровая коррекция");
    IQChanQInvCB = Switch(IQPan, o, "Инверсия канала Q");
    IQGainBalE = Num(IQPan, o, "Дисбаланс усиления", "дБ", -2, 2, -3);
    IQPhaseBalE = Num(IQPan, o, "Дисбаланс фазы", "°", -20, 20, -2);
    IQChanSignalDelayE = Num(IQPan, o, "Задержка между каналами", "с", -4e-7, 4e-7, -12);
    IQSignalDelayE = Num(IQPan, o, "Задержка сигнала", "с", -4e-7, 4e-7, -12);
    IQChanOffsetGB = Group(IQPan, o, "Постоянное смещение в I/Q каналах");
    {
        int g = 0;
        IQChanIOffsetE = Num(IQChanOffsetGB, g, "I", "%", -20, 20, -3);
        IQChanQOffsetE = Num(IQChanOffsetGB, g, "Q", "%", -20, 20, -3);
        Arrange(IQChanOffsetGB);
    }
    IQFreqOffsetGB = Group(IQPan, o, "Смещение частоты");
    {
        int g = 0;
        IQFreqOffsetEnaCB = Switch(IQFreqOffsetGB, g, "Включить");
        IQFreqOffsetE = Num(IQFreqOffsetGB, g, "Смещение", "Гц", -5e7, 5e7, -1);
        Arrange(IQFreqOffsetGB);
    }
    IQAddWhiteNoiseGB = Group(IQPan, o, "Аддитивный белый гауссовский шум");
    {
        int g = 0;
        IQWhiteNoiseEnaCB = Switch(IQAddWhiteNoiseGB, g, "Включить");
        IQWhiteNoiseSNRelE = Num(IQAddWhiteNoiseGB, g, "Отношение сигнал/шум", "дБ", -30, 30, -1);
        Arrange(IQAddWhiteNoiseGB);
    }
    IQCalibrationB = Button(IQPan, o, "Калибровка");

    // The panel is as wide collapsed as expanded: a collapsed panel lists the
    // captions in full, and coming back it fits the side column again.
    ControlPS->SetShowCollapseButton(false);
    // The same 300 is the fixed width the constructor gives SideControlPanel and the client width
    // used by the compact view, so these numbers have to change together.
    ControlPS->SetCollapsedWidth(300);
    ControlPS->SetFullWidth(300);
    // Position 3 is SyncPan. It is a passing choice: the constructor selects position 0,
    // ControlPan, before the window is shown.
    ControlPS->SetItemIndex(3);

    // Never shown; written, enabled and read like the others.
    for (TKelComponentBase* hidden : std::initializer_list<TKelComponentBase*>{
             PhaseDelayEdit, SyncGenHiLevelEdit, SyncGenPeriodEdit, EPCCB, AttStrategyCB})
        hidden->setVisible(false);
    // Hidden until the window is first shown.
    for (TKelComponentBase* c :
         std::initializer_list<TKelComponentBase*>{PwrAttenuatorCB, ALCModeCB, ALCOptimizeCB, ALCBandwidthCB,
                                                   ALCSearchB, AuxSyncOutModeCB, AuxSyncOutInvCB, RGTuneEdit})
        c->setVisible(false);
    // FormShow makes these four visible, then hides PMPan again while the window is restricted.
    // ShowPulsePanel likewise refuses to show it in that state.
    for (TKelControlContainer* c : {AnalogModPan, PMPan, SGPan, IQPan})
        c->setVisible(false);

    // The list is written out by hand, so an editor added above does not join it by itself.
    // PowLimit and the editors of the analog, vector and I/Q correction containers are not in it.
    FNumEdits = {edtStart,    edtStop,          edtCenter,          edtSpan,           edtPoints,
                 PowStart,    PowStop,          PowCenter,          PowSpan,           PowPoints,
                 DwellEdit,   SyncTimeEdit,     PhaseDelayEdit,     TauSingleEdit,     PeriodSingleEdit,
                 QSingleEdit, PeriodPacketEdit, SyncGenHiLevelEdit, SyncGenPeriodEdit, RGTuneEdit};
    // These buttons are not made in this method, so they must exist by now: the pointers are
    // copied as they stand, and the constructor later calls SetImageList through each one without
    // a null test.
    FButtons = {NewListB,
                OpenListB,
                SaveListB,
                AddLineB,
                EditLineB,
                DeleteLineB,
                UpLineB,
                DownLineB,
                OpenAddListB,
                DeleteProfileB,
                EditProfileCommentB,
                UpdateProfileB,
                AddProfileB,
                ApplyProfileB,
                SaveProfileListB,
                NewProdileListB,
                OpenProfileListB,
                NewCatB,
                OpenCatB,
                SaveCatB,
                AddFileB,
                DeleteFileB,
                OpenAddCatB,
                LoadCatButton,
                AddFileToSeqB,
                DelFileFromSeqB,
                DownFileInSeqB,
                UpFileInSeqB,
                SeveSeqB,
                AddNewSeqB,
                OpenOndrixButton};
}

// Qt calls this for Tab and Shift+Tab. Child widgets pass the request up to their window, so this
// one walk also serves the controls inside the scroll area.
bool TMain::focusNextPrevChild(bool next) {
    // Qt's own walk of the focus chain, with one more test: the containers
    // not shown keep their controls (only moved out of sight), and a key
    // must never change a setting the operator cannot see.
    QWidget* const start = focusWidget() ? focusWidget() : this;
    // With no focus widget the walk starts at the window itself.
    QWidget* w = start;
    for (;;) {
        // The focus chain is a ring, so coming back to the start means that every other widget has
        // been tried. Stepping before testing keeps the start from being picked again.
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            break;
        // The mask accepts any policy that includes Tab, such as StrongFocus. A widget with a
        // focus proxy is passed over, since its proxy is what would take the focus, and widgets of
        // other windows in the same chain are left out. isVisibleTo rejects controls hidden
        // themselves or through a parent; IsOutOfSight is needed besides, because a container
        // moved away still counts as visible.
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->window() == this &&
            w->isVisibleTo(this) && w->isEnabled() && !ControlPS->IsOutOfSight(w)) {
            // The reason tells the control how it was reached, and a text field, for one, may
            // select its contents on Tab. The true returned next lets the scroll area bring the
            // newly focused control into view.
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Nothing else can take the focus, so it stays where it was and Qt learns that the key moved
    // nothing.
    return false;
}
