#pragma once
// TKelStatusBar: a task-bar-like strip for the bottom edge of a window: a
// start button at the left, up to sixteen text panels in columns of two
// rows, a connection picture, the keyboard-layout language and the time and
// date at the right, refreshed every second. Panel i (0 to 15) is shown by
// the bar's label i; panels from index 16 on are never shown.
#include "theme/KelShader.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTimer;
class TKelButton;
class TKelStatusBar;
class TKelStatusPanels;

class TKelStatusPanel {
public:
    explicit TKelStatusPanel(TKelStatusPanels* collection);

    QString Text() const { return FText; }
    void SetText(const QString& v);
    int Width() const { return FWidth; }
    void SetWidth(int v);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment v);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int v) { FMinWidth = v; }
    QString Hint() const { return FHint; }
    void SetHint(const QString& v);
    QLabel* Label() const;
    // Binds the label and copies the panel into it (null unbinds).
    void SetLabel(QLabel* label);
    QString GetDisplayName() const { return FText; }
    // Copies Text, Width, Alignment, Enabled, AutoSize and MinWidth (not Hint).
    void Assign(const TKelStatusPanel& other);
    int Index() const;
    // Copies the panel into its label and lays the bar out.
    void Change();

private:
    void CopyToLabel();

    TKelStatusPanels* FCollection;
    QString FText;
    int FWidth = 50;
    Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool FEnabled = true;
    bool FAutoSize = false;
    int FMinWidth = 20;
    QString FHint;
    QPointer<QLabel> FLabel;
};

class TKelStatusPanels {
public:
    explicit TKelStatusPanels(TKelStatusBar* bar);
    ~TKelStatusPanels();
    TKelStatusPanels(const TKelStatusPanels&) = delete;
    TKelStatusPanels& operator=(const TKelStatusPanels&) = delete;

    TKelStatusPanel* Add();
    TKelStatusPanel* Insert(int index);
    void Delete(int index);
    // A panel added the way a form reader does: no label bound.
    TKelStatusPanel* AddUnbound();
    int Count() const { return int(FItems.size()); }
    TKelStatusPanel* GetItem(int i) const;
    TKelStatusPanel* operator[](int i) const { return GetItem(i); }
    void SetItem(int index, const TKelStatusPanel& value);
    TKelStatusBar* GetOwner() const { return FBar; }
    int GetItemIndex(const TKelStatusPanel* item) const;
    void Change();

    TNotifyEvent OnChange;

private:
    TKelStatusBar* FBar;
    std::vector<std::unique_ptr<TKelStatusPanel>> FItems;
};

using TPanelItemClick = std::function<void(QObject* sender, int panelIndex)>;

class TKelStatusBar : public TKelShader {
    Q_OBJECT
public:
    static constexpr int kPanelLabels = 16;
    using TClock = std::function<QDateTime()>;
    using TLanguageProvider = std::function<QString()>;
    using TStartHook = std::function<void()>;

    explicit TKelStatusBar(QWidget* parent = nullptr);
    ~TKelStatusBar() override;

    TKelStatusPanels* Panels() const { return FPanels.get(); }
    int StretchPanel() const { return FStretchPanel; }
    void SetStretchPanel(int v);
    bool Connected() const { return FConnected; }
    void SetConnected(bool v);
    QPixmap StartPicture() const { return FStartPicture; }
    void SetStartPicture(const QPixmap& p);
    QPixmap ConnectPicture() const { return FConnectPicture; }
    void SetConnectPicture(const QPixmap& p);
    QPixmap DisconnectPicture() const { return FDisconnectPicture; }
    void SetDisconnectPicture(const QPixmap& p);

    void ArrangeControls();
    int GetPanelsWidth() const;
    int GetStretchPanelWidth() const;
    // Binds (show) or unbinds the panel and the label of its index.
    void UpdateLabel(TKelStatusPanel* item, bool show);
    // Binds panels 0..15 again to labels 0..15 (after an insert or delete).
    void RebindLabels();
    void UpdateDTL();
    void StartClick();
    void KelMouseUp(QObject* sender, Qt::MouseButton button);
    void InternalOnClick(QObject* sender);

    // The parts, for the gallery and the tests.
    TKelButton* StartButton() const { return FStartButton; }
    QLabel* TimeLabel() const { return FTimeLabel; }
    QLabel* DateLabel() const { return FDateLabel; }
    QLabel* LanguageLabel() const { return FLanguageLabel; }
    QLabel* ConnectionImage() const { return FConnectionImage; }
    QLabel* PanelLabel(int i) const { return FPanelLabels[size_t(i)]; }
    QTimer* ClockTimer() const { return FClockTimer; }

    // Where the time and the keyboard language come from (new bars take the
    // ones set here); each returns the one it replaces.
    static TClock SetClock(TClock clock);
    static TLanguageProvider SetLanguageProvider(TLanguageProvider provider);
    // What the start button does instead of pressing the system key
    // (Super_L, through the X test extension) that opens the desktop's menu.
    static TStartHook SetStartHook(TStartHook hook);
    // Time in the locale's long format without the zone name; date in its
    // short format.
    static QString TimeText(const QTime& time, const QLocale& locale);
    static QString DateText(const QDate& date, const QLocale& locale);

    TNotifyEvent OnClick;
    TPanelItemClick OnPanelRightClick;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void ShowConnectionPicture();

    TKelButton* FStartButton = nullptr;
    QLabel* FTimeLabel = nullptr;
    QLabel* FDateLabel = nullptr;
    QLabel* FLanguageLabel = nullptr;
    QLabel* FConnectionImage = nullptr;
    QTimer* FClockTimer = nullptr;
    std::array<QLabel*, kPanelLabels> FPanelLabels{};
    std::unique_ptr<TKelStatusPanels> FPanels;
    int FStretchPanel = -1;
    bool FConnected = false;
    QPixmap FStartPicture, FConnectPicture, FDisconnectPicture;
    TClock FClock;
    TLanguageProvider FLanguage;
};
