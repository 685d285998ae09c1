// The status timer and the reconnect watchdog: once a second the instrument's
// status and error queue are read; error entries switch the RF output off,
// a lost external-reference lock falls back to the internal reference, and a
// lost link is reconnected once per tick until it is given up.
#include "main/Main.h"
#include "main/HandlerGuard.h"

#include "buttons/KelCheckBox.h"
#include "connect/FormConnect.h"
#include "core/KelMessageBox.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "device/EndingDeadline.h"
#include "device/SCPIDevice.h"
#include "gui/GuiLibrary.h"
#include "main/ReconnectNotifier.h"
#include "main/ScopedFlag.h"
#include "main/StatusMessageLabel.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <utility>

namespace {
// The error entry of a lost external-reference lock.
constexpr int kExternalReferenceLost = -32740;
// Reconnect attempts before the watchdog gives up.
constexpr unsigned kMostReconnects = 16;
// The longest the watchdog waits on a lost link before it gives up: the
// time its attempts take at one a second when each fails at once. One that
// waits out the generator's reply holds the window for seconds, and sixteen
// of them would keep the operator from hearing of a silent generator for
// minutes.
constexpr qint64 kLostLinkWaitMostMs = 16000;
} // namespace

namespace {
// An error entry as the status bar names it: its code and quoted text.
QString EntryText(const SSCPIError& entry) {
    return QStringLiteral("%1, \"%2\"").arg(entry.Code).arg(entry.Text);
}

// A modal window is open: a box of the watchdog would stack on it.
bool WatchdogBoxWouldStack() {
    return QApplication::activeModalWidget() != nullptr;
}
} // namespace

bool TMain::StatusTickBlocked() const {
    // A message box may be the command layer's question in the middle of an
    // exchange; a modal form (settings, a comment) leaves the link idle. An
    // open menu is the operator choosing: a tick that waited out a silent
    // instrument meanwhile would hold the choice ("Выход" too) for as long.
    return FBusyDepth > 0 || qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}

void TMain::ShowRFOffByError(const SSCPIError& entry) {
    ShowStatusMessage(_("Выход РЧ отключен из-за ошибки прибора: ") + EntryText(entry));
}

void TMain::TellRFSwitchRefused(bool wanted) {
    // The errors queued for the switch are its refusal: read now, they are
    // told with it and not acted on again by the next poll.
    FErrors.clear();
    QStringList named;
    if (FDevice->PollStatus(&FErrors) == 0)
        for (const SSCPIError& entry : FErrors)
            named.push_back(EntryText(entry));
    FErrors.clear();
    if (FCheckingEntries) {
        // The watchdog tells them with the entry that asked for the switch.
        FRFSwitchRefused = true;
        FRFRefusalEntries += named;
        return;
    }
    const QString refused = wanted ? _("Прибор не включил выход РЧ") : _("Прибор не выключил выход РЧ");
    ShowStatusMessage(named.isEmpty() ? refused
                                      : refused + QStringLiteral(": ") + named.join(QStringLiteral("; ")));
}

void TMain::ShowStatusMessage(const QString& message) {
    auto* panel = StatusBar->findChild<TStatusMessageLabel*>(QStringLiteral("StatusErrorPanel"));
    if (!panel) {
        // The room the other panels leave; a longer message shows whole in
        // its tool tip.
        panel = new TStatusMessageLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusErrorPanel"));
        StatusBar->addPermanentWidget(panel, 1);
    }
    panel->SetMessage(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + message.simplified());
    qWarning().noquote() << QStringLiteral("Kest: ") + message.simplified();
}

bool TMain::Taken(int result) {
    if (result >= 0)
        return true;
    FProfileNotWhole = true;
    return false;
}

void TMain::DisconnectAfterDeviceError() {
    DisconnectDevice();
    ShowStatusMessage(CSCPIDevice::DeclinedAfterErrorText());
}

void TMain::ShowDeferredWatchdogBoxes() {
    // A box would stack on a modal window, or would hold a connection the
    // window waits for: the timer asks again.
    if (WatchdogBoxWouldStack() || FAttemptInWindow)
        return;
    FDeferredBoxTimer->stop();
    if (std::exchange(FReferenceBoxPending, false))
        KelMessageBox(nullptr,
                      _("Потерян захват частоты внешнего опорного генератора. ") +
                          _("Прибор переключен на внутренний опорный генератор."),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
    // The operator may have connected again meanwhile.
    if (std::exchange(FLinkBoxPending, false) && !FConnected)
        AskToRestoreLink();
}

void TMain::DeferWatchdogBox(bool& pending) {
    pending = true;
    if (!FDeferredBoxTimer) {
        FDeferredBoxTimer = new QTimer(this);
        FDeferredBoxTimer->setInterval(200);
        connect(FDeferredBoxTimer, &QTimer::timeout, this, Guarded([this] { ShowDeferredWatchdogBoxes(); }));
    }
    FDeferredBoxTimer->start();
}

void TMain::Timer1Timer() {
    // A tick that fires inside other work (a modal box keeps the timer
    // running) would nest polls and reconnects: it waits for the next one.
    if (StatusTickBlocked())
        return;
    if (!FDevice || !FDevice->IsConnected())
        return;
    CBusyScope busy(FBusyDepth);
    // A tick that held the window longer than the interval (a reply waited
    // out) counts the next interval from its end: otherwise the next tick is
    // due at once, and runs before the input that came meanwhile.
    QElapsedTimer held;
    held.start();
    struct SRestartAfterLongTick {
        QTimer* timer;
        const QElapsedTimer& held;
        ~SRestartAfterLongTick() {
            if (timer->isActive() && held.elapsed() >= timer->interval())
                timer->start();
        }
    } restart{Timer1, held};
    if (CheckDeviceState() != 0 || !FDevice)
        return;
    FPowerLevelled = FDevice->IsPowerLevelled();
    FOutputActive = FDevice->IsOutputActive();
    UpdateRFActionImages();
    FFrequencyLocked = FDevice->IsFrequencyLocked();
    FDACNotOverloaded = FDevice->IsDACNotOverloaded();
    UpdateStatusIndicators();
}

int TMain::CheckDeviceState() {
    if (!FDevice || !FDevice->IsConnected())
        return 0;
    CBusyScope busy(FBusyDepth);
    int r = 0;
    FErrors.clear();
    const bool lostBefore = FDevice->IsConnectionLost();
    QElapsedTimer polled;
    polled.start();
    if (!FDevice->IsConnectionLost() && FDevice->PollStatus(&FErrors) == 0) {
        const std::vector<SSCPIError> entries = FErrors;
        CScopedFlag checking(FCheckingEntries);
        FRFSwitchRefused = false;
        bool switchedOff = false;
        QStringList told;
        for (const SSCPIError& entry : entries) {
            if (!FDevice)
                return -1;
            if (entry.Code == kExternalReferenceLost && ERGCB->Checked()) {
                // The instrument has switched to its internal reference already.
                CurrentSettings.ExtRefGen = false;
                UpdateReferencePanel();
                UpdateParamsView(prExtReference);
                UpdateParamsView(prExtReferenceFreq);
                UpdateIndicatorImages();
                const bool wasOn = FRFOn;
                SwitchRFOutputOff();
                if (wasOn && FDevice)
                    ShowRFOffByError(entry);
                DeferWatchdogBox(FReferenceBoxPending);
                ShowDeferredWatchdogBoxes();
            } else {
                // The first entry switches the output off; with nothing to
                // switch off (or an instrument that would not) the entry is
                // told all the same, as a refused setting is.
                if (FRFOn && !FRFSwitchRefused) {
                    EnableRFActionExecute();
                    switchedOff = !FRFOn;
                }
                told.push_back(EntryText(entry));
            }
            r = -1;
        }
        told += std::exchange(FRFRefusalEntries, {});
        // One message names every entry of the poll, after what became of the output.
        if (!told.isEmpty() && FDevice) {
            const QString lead = switchedOff ? _("Выход РЧ отключен из-за ошибки прибора: ")
                                 : FRFSwitchRefused ? _("Прибор не выключил выход РЧ") + QStringLiteral(": ")
                                                    : _("Прибор сообщил об ошибке: ");
            ShowStatusMessage(lead + told.join(QStringLiteral("; ")));
        }
    }
    if (!FDevice)
        return -1;
    const bool signatureFailed = FDevice->IsSignatureFailed();
    if (!FDevice->IsConnectionLost() && !signatureFailed)
        return r;
    // The program ends: the link is neither restored nor asked about.
    if (EndingDeadline::Get())
        return -1;
    // A reply over the cap, or one still coming when its time was over, is
    // not tried again: the peer answers, and a reconnect would meet the same
    // reply again (and, succeeding in between, start the count of tries
    // afresh each time). The connection ends as a lost link's does, in its
    // words, a reply over the cap told with what was refused.
    const bool refused = !signatureFailed && FDevice->IsReplyRefused();
    // This run found the link lost: what it waited for is the lost link's.
    if (!lostBefore)
        FLostLinkWaitMs += polled.elapsed();
    if (FReconnectCount >= kMostReconnects || FLostLinkWaitMs >= kLostLinkWaitMostMs || signatureFailed ||
        refused) {
        FLinkLostOverCap = refused && FDevice->IsReplyTooLong();
        // The box names why the last attempt failed; the given-up count and
        // time start afresh.
        FLinkLostCause = ForgetLostLink();
        DisconnectActionExecute();
        if (FConnectForm)
            FConnectForm->SetState(ecsDisconnected);
        if (WatchdogBoxWouldStack()) {
            DeferWatchdogBox(FLinkBoxPending);
            return -1;
        }
        return AskToRestoreLink();
    }
    // Until the link is back or given up, the status bar says it is being
    // restored, in the overlay's words.
    StatusPanels[3]->setText(_("Восстановление подключения"));
    // A poll that waited out its reply has held the window for a whole
    // reply's time already: the reconnect, which may wait as long again,
    // is the next tick's, after the window has taken the input that came
    // meanwhile. The attempts are counted as before, one a tick.
    if (polled.elapsed() >= Timer1->interval())
        return -1;
    ++FReconnectCount;
    UpdateAllPanels(false);
    SendReconnecting();
    QString error;
    QElapsedTimer attempt;
    attempt.start();
    ConnectDevice(FHost, &error, true, FPort);
    if (error.isEmpty())
        return 0;
    FLostLinkWaitMs += attempt.elapsed();
    // An unanswered signature query is told as a session that did not open
    // is: the generator does not answer. A signature of another connection
    // gives up at once and is told by the box alone.
    if (error == CSCPIDevice::NoResponseText())
        FLastReconnectError = CSCPIDevice::NotAnsweringText();
    else if (error == CSCPIDevice::SignatureFailedText())
        FLastReconnectError.clear();
    else
        FLastReconnectError = error;
    return -1;
}

QString TMain::ForgetLostLink() {
    FReconnectCount = 0;
    FLostLinkWaitMs = 0;
    return std::exchange(FLastReconnectError, QString());
}

namespace {

// The lost-link question: its text tells the operator to press "Повтор",
// so its Retry button reads so.
int AskRetryOrCancel(const QString& text) {
    Torvel::PromptRequest r;
    r.text = text;
    r.icon = Torvel::PromptIcon::Warning;
    r.buttons = {{Torvel::pbRetry, _("Повтор")}, {Torvel::pbCancel, _("Отмена")}};
    r.defaultButton = Torvel::pbRetry;
    r.systemModal = true;
    if (GetAlphaBlendState())
        r.opacity = GetAlphaBlendDepth() / 255.0;
    return Torvel::Prompt(r).result;
}

} // namespace

int TMain::AskToRestoreLink() {
    // The program ends: nobody is asked to restore the link, and no box of
    // ours holds the end (one with no display to show it on would answer
    // "Повтор" again and again).
    if (EndingDeadline::Get())
        return -1;
    // A reply over the cap, or one still coming when its time was over, ends
    // the link as a lost one does, and the box says so in the same words
    // (no connect is under way); one over the cap then says what was
    // refused and from where (the box stands away from the dialog that
    // names the address).
    const QString peer = CSCPIDevice::PeerName(FHost, FPort);
    const QString retry = _(" Нажмите \"Повтор\" для восстановления.");
    const QString lostLink = _("Потеряна связь с прибором. Нажмите \"Повтор\" для восстановления.");
    // Otherwise it names why the last reconnect failed, when one did.
    const QString cause = std::exchange(FLinkLostCause, QString());
    const QString lost = std::exchange(FLinkLostOverCap, false)
                             ? lostLink + QLatin1Char('\n') + CSCPIDevice::ReplyTooLongReason(peer)
                         : cause.isEmpty() ? lostLink
                                           : lostLink + QLatin1Char('\n') + cause;
    if (AskRetryOrCancel(lost) != IDRETRY)
        return -1;
    // Each attempt runs with the window live and the reconnect overlay up;
    // one the operator gave up ends the questions.
    CScopedFlag restoring(FRestoringLink);
    QString error;
    ConnectDevice(FHost, &error, false, FPort);
    while (!error.isEmpty()) {
        // An exit question asked while the attempt ran is answered before
        // the next question can cover it; after "Да" nothing more is asked.
        if (FAttemptGivenUp || !ExitQuestionAnsweredNo() || EndingDeadline::Get())
            return -1;
        const QString again =
            (error == CSCPIDevice::ReplyTooLongText() ? CSCPIDevice::ReplyTooLongText(peer) : error) + retry;
        if (AskRetryOrCancel(again) != IDRETRY)
            break;
        ConnectDevice(FHost, &error, false, FPort);
    }
    if (!error.isEmpty()) {
        DisconnectActionExecute();
        return -1;
    }
    return 0;
}
