// The catalogue and the instrument's waveform memory: reading its size,
// uploading the catalogue with progress and Cancel, selecting an entry for
// playback with the carrier-frequency notice.
#include "main/Main.h"

#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "core/KelApplication.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "buttons/KelCheckBox.h"
#include "main/CatLoadPrgsForm.h"
#include "main/ShowChecked.h"
#include "theme/PlainFocusMark.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

// Puts the window back on every way out of an upload, exceptions included:
// the status timer runs again, the progress window is hidden and the
// catalogue takes commands again.
class CUploadScope {
public:
    CUploadScope(TMain& main) : FMain(main), FTimerWasActive(main.Timer1->isActive()) {
        FMain.FUploading = true;
        ++FMain.FBusyDepth;
        FMain.Timer1->stop();
    }
    ~CUploadScope() {
        FMain.FUploading = false;
        --FMain.FBusyDepth;
        if (FTimerWasActive && FMain.FDevice && FMain.FDevice->IsConnected())
            FMain.Timer1->start();
        FMain.FCatLoadForm->hide();
        // Folder changes held back during the upload apply now.
        QMetaObject::invokeMethod(
            &FMain, [main = &FMain] { main->ApplyPendingFolderChanges(); }, Qt::QueuedConnection);
    }
    CUploadScope(const CUploadScope&) = delete;
    CUploadScope& operator=(const CUploadScope&) = delete;

private:
    TMain& FMain;
    bool FTimerWasActive;
};

bool CatalogueDeviceReady(CSCPIDevice* device) {
    return device && device->IsConnected();
}

// The carrier notice: its text and a box that switches it off.
class TCarrierNoticeForm : public QDialog {
public:
    explicit TCarrierNoticeForm(QWidget* owner) : QDialog(owner) {
        setObjectName(QStringLiteral("CarrierNotice"));
        setWindowTitle(_("Внимание"));
        auto* v = new QVBoxLayout(this);
        // The information icon beside the text, as a notice of the desktop has.
        auto* row = new QHBoxLayout();
        Icon = new QLabel(this);
        Icon->setObjectName(QStringLiteral("CarrierNoticeIcon"));
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        Icon->setPixmap(style()
                            ->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this)
                            .pixmap(QSize(side, side), devicePixelRatio()));
        Icon->setAlignment(Qt::AlignTop);
        row->addWidget(Icon, 0, Qt::AlignTop);
        auto* text = new QLabel(_("Значение частоты несущего сигнала было изменено."), this);
        text->setObjectName(QStringLiteral("CarrierNoticeText"));
        row->addWidget(text, 1, Qt::AlignVCenter);
        v->addLayout(row);
        DontShow = new QCheckBox(_("Не показывать больше это сообщение"), this);
        v->addWidget(DontShow);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        v->addWidget(buttons);
        // The platform's OK and check box show the focus too faintly.
        TPlainFocusMark::MarkAll(this);
    }
    QCheckBox* DontShow = nullptr;
    QLabel* Icon = nullptr;
};

} // namespace

bool TMain::ReadDeviceCatalogue(long long& total, long long& free) {
    total = free = 0;
    if (!CatalogueDeviceReady(FDevice.get()))
        return false;
    QString reply;
    if (FDevice->GetWaveformCatalog(&reply) != 0 || reply.trimmed().isEmpty())
        return false;
    ParseWaveMemoryReply(reply, total, free);
    return true;
}

bool TMain::DeviceStillHolds(const SWaveFormFile& entry) {
    if (entry.Type == wftSeq || !CatalogueDeviceReady(FDevice.get()))
        return true;
    QString reply;
    if (FDevice->GetWaveformCatalog(&reply) != 0 || reply.trimmed().isEmpty())
        return true;
    return WaveMemoryListsWaveform(reply, entry.Name);
}

bool TMain::LoadCatalogueToDevice() {
    if (!CatalogueDeviceReady(FDevice.get()))
        return true;
    if (FUploading)
        return false;
    if (CurrentSettings.Mode != 0) {
        KelMessageBox(this, _("Загрузка каталога возможна только в режиме фиксированной частоты и мощности."),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return false;
    }
    long long total = 0, free = 0;
    // A memory that could not be read is no memory too small for the
    // catalogue: the operator is told what failed, and nothing is sent.
    if (!ReadDeviceCatalogue(total, free)) {
        KelMessageBox(this, _("Не удалось прочитать каталог памяти прибора. Каталог не загружен в прибор."),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return false;
    }
    FUploadCancelled = false;
    const SUploadPlan plan = PlanCatalogueUpload(FCatalogue, total, free, FClearDeviceMemory);
    if (!plan.Fits) {
        KelMessageBox(this, _("Размер каталога превышает размер доступной памяти прибора."), _("Ошибка"),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    const int savedSource = CurrentSettings.SGSource;
    const bool savedExtOutput = CurrentSettings.SGExtOutEnabled;
    const auto restoreVector = [&] {
        if (savedSource == 0 || !CatalogueDeviceReady(FDevice.get()))
            return;
        SGSourceCB->SetItemIndex(savedSource);
        SGSourceCBClick();
        if (CatalogueDeviceReady(FDevice.get()) && CurrentSettings.SGExtOutEnabled != savedExtOutput) {
            ShowChecked(SGExtOutputCB, savedExtOutput);
            SGExtOutputCBClick();
        }
    };
    // An entry the instrument did not store leaves the catalogue not yet
    // what the instrument holds.
    bool refused = false;
    try {
        CUploadScope scope(*this);
        if (plan.Erase) {
            // An erase the instrument refused may have left names behind.
            if (FDevice->DeleteAllWaveforms() == 0)
                FCatalogue.MemoryErased();
            else
                FCatalogue.ClearLoaded();
            FClearDeviceMemory = false;
        }
        FCatLoadForm->Start(plan.ProgressTotal);
        if (savedSource != 0 && CatalogueDeviceReady(FDevice.get())) {
            SGSourceCB->SetItemIndex(0);
            SGSourceCBClick();
        }
        // The waveforms go first: the instrument refuses a sequence that
        // names a waveform its memory does not hold yet.
        bool stop = false;
        for (const bool sequences : {false, true}) {
            for (size_t i = 0; !stop && i < FCatalogue.size() && CatalogueDeviceReady(FDevice.get()); ++i) {
                // An entry whose file was never read has nothing to send yet.
                if (FCatalogue[i].Loaded || FCatalogue[i].Type == 0 ||
                    (FCatalogue[i].Type == wftSeq) != sequences || FCatalogue.Refused(FCatalogue[i]))
                    continue;
                FUploadIndex = int(i);
                const int index = SendCatalogueEntry(FCatalogue[i]);
                refused = refused || (index >= 0 && !FUploadCancelled && !FCatalogue[size_t(index)].Loaded);
                if (FUploadCancelled) {
                    // The instrument holds part of a block: a new session drops it.
                    if (CatalogueDeviceReady(FDevice.get())) {
                        QString error;
                        ConnectDevice(FHost, &error, true, FPort);
                    }
                    stop = true;
                    break;
                }
                // Events processed during the transfer may have ended the
                // connection, which empties the catalogue.
                if (index < 0) {
                    stop = true;
                    break;
                }
            }
        }
    } catch (...) {
        // The vector source goes back on every way out. Should that fail as
        // well, the first failure is told here and the restore's own (the
        // operator ending the action at another instrument error, say) ends
        // the action.
        const std::exception_ptr first = std::current_exception();
        try {
            restoreVector();
        } catch (...) {
            try {
                std::rethrow_exception(first);
            } catch (...) {
                Torvel::HandleCurrentException();
            }
            throw;
        }
        throw;
    }
    restoreVector();
    FCatalogueDirty = FUploadCancelled || refused;
    return !FUploadCancelled;
}

int TMain::SendCatalogueEntry(const SWaveFormFile& sent) {
    const SWaveFormFile entry = sent; // the catalogue may change during the transfer
    if (entry.Type != wftSeq)
        FCatalogue.NoteSending(entry);
    const bool stored = UploadCatalogueEntry(*FDevice, entry, &FUploadCancelled);
    const int index = FCatalogue.IndexOfId(entry.Id);
    if (FUploadCancelled)
        return index;
    if (!stored) {
        // A refused sequence goes again only once something it may have
        // lacked changes. A refused waveform stays not stored and goes again
        // with the next upload: its refusal (a file or memory error of the
        // moment) need not repeat.
        if (entry.Type == wftSeq)
            FCatalogue.NoteRefused(entry);
        return index;
    }
    if (entry.Type == wftSeq)
        FCatalogue.NoteSending(entry);
    else
        FCatalogue.NoteStored(entry);
    if (index >= 0)
        FCatalogue[size_t(index)].Loaded = true;
    return index;
}

void TMain::UploadNextCatalogueEntry() {
    if (!CatalogueDeviceReady(FDevice.get()) || FUploading)
        return;
    if (CurrentSettings.Mode != 0) {
        KelMessageBox(this, _("Загрузка файла возможна только в режиме фиксированной частоты и мощности."),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    bool uploaded = false, refused = false;
    FUploading = true;
    try {
        // Waveforms before the sequences that may name them, as in the
        // whole upload.
        const size_t first = size_t(std::max(FUploadIndex + 1, 0));
        bool stop = false;
        for (const bool sequences : {false, true}) {
            for (size_t i = first; !stop && i < FCatalogue.size() && CatalogueDeviceReady(FDevice.get());
                 ++i) {
                if (FCatalogue[i].Loaded || FCatalogue[i].Type == 0 ||
                    (FCatalogue[i].Type == wftSeq) != sequences || FCatalogue.Refused(FCatalogue[i]))
                    continue;
                FUploadIndex = int(i);
                uploaded = true;
                const int index = SendCatalogueEntry(FCatalogue[i]);
                refused = refused || (index >= 0 && !FUploadCancelled && !FCatalogue[size_t(index)].Loaded);
                stop = index < 0 || FUploadCancelled;
            }
        }
    } catch (...) {
        FUploading = false;
        FCatLoadForm->hide();
        throw;
    }
    FUploading = false;
    ApplyPendingFolderChanges();
    if (FCatLoadForm->isVisible() && !uploaded)
        FCatLoadForm->hide();
    FCatalogueDirty = refused;
}

void TMain::ShowUploadProgress(const QString& name, double bytes) {
    if (!FCatLoadForm)
        return;
    if (!FCatLoadForm->isVisible())
        FCatLoadForm->show();
    FCatLoadForm->Step(name, bytes);
    FUploadCancelled = FCatLoadForm->Cancelled();
}

void TMain::SelectCatalogueFile(int index) {
    if (!CatalogueDeviceReady(FDevice.get()) || index < 0 || index >= int(FCatalogue.size()))
        return;
    const SWaveFormFile entry = FCatalogue[size_t(index)];
    // Nothing changes on the page when the instrument did not take the choice.
    if (FDevice->SelectWaveform(WaveMemoryName(entry)) == -1)
        return;
    if (entry.Frequency != 0 && CurrentSettings.Mode == 0 && entry.Frequency != CurrentSettings.FreqFix) {
        SetEditValue(neFreqCenter, true, false, nullptr, entry.Frequency);
        Validate(edtCenter);
        if (FSettings.CarrierFreqNotification) {
            delete FCarrierFreqDialog;
            auto* notice = new TCarrierNoticeForm(this);
            FCarrierFreqDialog = notice;
            Torvel::PromptRequest request;
            request.kind = Torvel::PromptKind::Dialog;
            request.parent = this;
            request.caption = notice->windowTitle();
            request.text = _("Значение частоты несущего сигнала было изменено.");
            request.icon = Torvel::PromptIcon::Information;
            request.dialog = notice;
            Torvel::Prompt(request);
            if (notice->DontShow->isChecked()) {
                FSettings.CarrierFreqNotification = false;
                SaveSettingsToRegistry();
            }
            delete notice;
            FCarrierFreqDialog = nullptr;
        }
    }
    for (int row = 0; row < CatLV->ItemCount(); ++row)
        CatLV->SetImageIndex(row, FindCatalogueEntry(row) == index ? kPlayMarkImage : -1);
    if (entry.Type == wftWv || entry.Type == wftTwv)
        SGDiscFreqE->BlockedSetValue(entry.Clock, true);
}
