#include "connect/FormConnect.h"

#include "connect/AddressBook.h"
#include "connect/FormEditItem.h"
#include "core/AtomicFile.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "gui/GuiLibrary.h"
#include "gui/ScreenFit.h"
#include "text/FormatString.h"
#include "text/TextFunctions.h"
#include "theme/KelStyleManager.h"
#include "xml/XMLDocument.h"
#include "theme/PlainFocusMark.h"

#include <QEvent>
#include <QHeaderView>
#include <QVBoxLayout>
#include <cerrno>
#include <string>

namespace {

constexpr int kDialogButtonWidth = 105;
constexpr int kDialogButtonHeight = 25;

// Blanks and control characters at both ends removed.
QString TrimBlanksAndControls(const QString& text) {
    static const QString kBlanks = [] {
        QString chars;
        for (char16_t c = 0; c <= u' '; ++c)
            chars += QChar(c);
        return chars;
    }();
    return TrimChars(text, kBlanks);
}

} // namespace

TFormConnect::TFormConnect(QWidget* owner, const QString& configFileName, const QString& caption,
                           const QString& groupType)
    : QDialog(owner), ConfigFileName(configFileName) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowTitle(_("Подключение к прибору"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(837, 566);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BaseShader = new TKelShader(this);
    auto* baseLayout = new QVBoxLayout(BaseShader);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BaseShader, 1);
    SpaceShader = new TKelShader(this);
    SpaceShader->setFixedHeight(kSpaceHeight);
    layout->addWidget(SpaceShader);
    BottomShader = new TKelShader(this);
    BottomShader->setFixedHeight(kBottomHeight);
    layout->addWidget(BottomShader);
    ButtonOK = new QPushButton(_("ОК"), BottomShader);
    ButtonOK->setFixedSize(kDialogButtonWidth, kDialogButtonHeight);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(_("Отмена"), BottomShader);
    ButtonCancel->setFixedSize(kDialogButtonWidth, kDialogButtonHeight);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormConnect::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    BottomShader->installEventFilter(this);

    ActionConnect = new QAction(_("Подключиться к прибору"), this);
    ActionDisconnect = new QAction(_("&Отключиться от прибора"), this);
    // F5 repeats the search wherever the focus is in the dialog.
    auto* f5 = new QAction(this);
    f5->setShortcut(QKeySequence(Qt::Key_F5));
    f5->setShortcutContext(Qt::WindowShortcut);
    connect(f5, &QAction::triggered, this, &TFormConnect::FormKeyDown);
    addAction(f5);
    setProperty("helpContext", kHelpContext);

    AddressFrame = new TFrameAddress(this);
    AddressFrame->GroupType = groupType;
    setWindowTitle(caption);
    ProgressFrame = new TFrameConnection(this);
    StatusFrame = new TFrameError(this);
    for (QWidget* f : std::initializer_list<QWidget*>{AddressFrame, ProgressFrame, StatusFrame})
        f->hide();
    AddressFrame->ButtonConnect = ButtonOK;
    AddressFrame->OnConnectRequest = [this](QObject*) { ButtonOKClick(); };
    AddressFrame->OnDisconnectRequest = [this](QObject*) { MenuDisconnectClick(); };

    SetCurFrame(AddressFrame);
    Load();
    Constructed = true;
    AdvFormStyler1 = new TKelFormStyler(this);
    RegisterStyleSubscriber(AdvFormStyler1);
    TPlainFocusMark::MarkAll(this);
    BottomShaderResize();
}

TFormConnect::~TFormConnect() {
    UnregisterStyleSubscriber(AdvFormStyler1);
}

void TFormConnect::Load() {
    if (!ConfigFileName.isEmpty()) {
        VQCore::CXMLDocument doc(true);
        QString refusal;
        if (OpenAddressBook(doc, ConfigFileName, &refusal) != 0) {
            // A book over its caps is told as the document tells a file it
            // cannot open; it is left as it is, as Save writes nothing then.
            if (!refusal.isEmpty())
                KelMessageBox(nullptr, refusal, _("Ошибка"), MB_OK | MB_ICONERROR);
        } else {
            const pugi::xml_node root = doc.Doc()->document_element();
            AddressFrame->LoadConfig(root);
            const SConnectManagerConfig cm = ReadConnectManager(root);
            // A size from the file is never more than the screen holds.
            resize(Torvel::FitRect(QRect(pos(), QSize(cm.Width, cm.Height)), Torvel::AvailableArea(this))
                       .size());
            doc.Close();
        }
    }
    AddressFrame->BindAutoConnectClick();
}

bool TFormConnect::Save() {
    return SaveBook(true);
}

bool TFormConnect::BookFits() {
    return SaveBook(false);
}

bool TFormConnect::SaveBook(bool write) {
    if (ConfigFileName.isEmpty())
        return true;
    VQCore::CXMLDocument doc(true);
    if (OpenAddressBook(doc, ConfigFileName, nullptr) != 0)
        return true;
    const pugi::xml_node root = doc.Doc()->document_element();
    AddressFrame->SaveConfig(root);
    WriteWindowSize(root, height(), width());
    // A book the next start would refuse is not written: the file keeps the
    // last book that can be read back.
    const std::string text = doc.Serialize();
    const QString over = AddressBookOverCaps(root, text.size());
    if (!over.isEmpty()) {
        KelMessageBox(this, over, _("Ошибка"), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!write)
        return true;
    ++FSaveCount;
    // The address book did not reach the disk: said, as every failed save
    // is, with the file (or its folder) and why; the caller takes back what
    // the operator just did, as the file still holds the book without it.
    QString failed;
    if (doc.SaveSerialized(text, QString(), &failed) != 0) {
        const int err = errno;
        KelMessageBox(this,
                      _("Не удалось сохранить файл config.xml.") + QLatin1Char('\n') +
                          Torvel::FileFailureText(err, failed.isEmpty() ? ConfigFileName : failed),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void TFormConnect::AllowAutoConnect(bool show) {
    AddressFrame->AllowAutoConnect(show);
}

void TFormConnect::SetInterface(const QString& text) {
    AddressFrame->SearchInterface = TrimBlanksAndControls(text);
}

void TFormConnect::SetSearchName(const QString& text) {
    AddressFrame->SetSearchName(TrimBlanksAndControls(text));
}

void TFormConnect::SetSchemeName(const QString& text) {
    AddressFrame->SchemeName = text;
}

void TFormConnect::SetSchemeIcon(int icon) {
    AddressFrame->SchemeIcon = icon;
}

void TFormConnect::SetCurFrame(QWidget* frame) {
    ShowFrame(frame, true);
}

void TFormConnect::ShowFrame(QWidget* frame, bool search) {
    if (CurFrame)
        CurFrame->hide();
    CurFrame = frame;
    frame->setParent(BaseShader);
    BaseShader->layout()->addWidget(frame);
    frame->show();
    update();
    if (frame == AddressFrame) {
        ButtonOK->setText(_("Подключиться"));
        AddressFrame->SetActionsSuspended(false);
        if (Constructed && search) {
            AddressFrame->ButtonUpdate->SetEnabled(AddressFrame->ActionUpdate->isEnabled());
            if (AddressFrame->SearchInterface != QLatin1String("ASRL"))
                AddressFrame->ActionUpdate->trigger();
        }
    } else {
        ButtonOK->setText(_("ОК"));
        AddressFrame->SetActionsSuspended(true);
    }
    if (isVisible())
        FocusCurrentPage();
}

void TFormConnect::FocusCurrentPage() {
    // Return then connects to the favourite chosen, or on the other pages
    // presses OK, instead of going to whichever button Tab order left the
    // focus on (a disabled OK passed it on to "Отмена").
    if (CurFrame == AddressFrame) {
        AddressFrame->ShowChosenRows();
        AddressFrame->FocusActiveList();
    } else if (ButtonOK->isEnabled()) {
        ButtonOK->setFocus(Qt::OtherFocusReason);
    }
}

void TFormConnect::Connect(QString address) {
    ProgressFrame->Label1->setText(_("Подключение..."));
    ProgressFrame->Message->setText(_("Подключение..."));
    SetCurFrame(ProgressFrame);
    ButtonOK->setEnabled(false);
    ShowProgressNow();
    AddressFrame->LastHost = address;
    AddressTried = address;
    FAttemptCancelled = false;
    FAttemptUnderWay = true;
    if (OnConnect)
        OnConnect(address);
    FAttemptUnderWay = false;
    if (FAttemptCancelled) {
        // Given up by the operator: the dialog opens next on the address
        // book, as after any other cancel, without a search behind a
        // closed window.
        ButtonOK->setEnabled(true);
        ShowFrame(AddressFrame, false);
    }
}

void TFormConnect::ButtonOKClick() {
    if (State == ecsConnected) {
        if (CurFrame == StatusFrame) {
            ButtonOK->setEnabled(false);
            SetCurFrame(AddressFrame);
            AddressFrame->ActionUpdate->trigger();
        }
        return;
    }
    if (CurFrame != AddressFrame) {
        SetCurFrame(AddressFrame);
        return;
    }
    const QString chosen = AddressFrame->GetSelectedHost();
    const QString& last = AddressFrame->LastHost;
    if (!ReconnectToOthersAllowed && State == ecsDisconnected && !last.isEmpty() && chosen != last) {
        Error(FormatString(_("Повторное подключение допустимо только к устройству \"%0\"."), last));
        return;
    }
    Connect(chosen);
    // A refused save has been told in its box; the connection goes on.
    if (AddressFrame->CheckBoxAutoConnect->Checked())
        (void)Save();
}

void TFormConnect::MenuDisconnectClick() {
    if (State == ecsConnected)
        ActionDisconnect->trigger();
}

void TFormConnect::Error(const QString& text) {
    FAttemptUnderWay = false;
    ButtonOK->setEnabled(true);
    const QString last = AddressTried.isEmpty() ? AddressFrame->LastHost : AddressTried;
    StatusFrame->LabelTop->setText(FormatString(_("Статус подключения к прибору \"%0\":"), last));
    StatusFrame->LabelError->setText(text);
    StatusFrame->LabelHint->setText(
        State == ecsConnected ? _("Нажмите ОК для просмотра списка адресов.")
                              : _("Нажмите ОК, чтобы выбрать устройство и произвести подключение."));
    StatusFrame->Image1->setVisible(State != ecsConnected);
    StatusFrame->Image2->setVisible(State == ecsConnected);
    AddressFrame->SetConnectedHost(State == ecsConnected ? last : QString());
    SetCurFrame(StatusFrame);
    if (AddressFrame->CheckBoxAutoConnect->Checked())
        AddressFrame->SelectFavorite(last);
}

void TFormConnect::SetState(EConnectionState state) {
    State = state;
    switch (state) {
    case ecsNotConnected:
        if (AddressFrame->CheckBoxAutoConnect->Checked() && !AddressFrame->LastHost.isEmpty())
            return;
        ButtonOK->setEnabled(true);
        SetCurFrame(AddressFrame);
        break;
    case ecsDisconnected:
        ButtonOK->setEnabled(true);
        SetCurFrame(AddressFrame);
        break;
    case ecsConnected:
        Error(_("Подключение уже осуществлено - ") +
              (AddressTried.isEmpty() ? AddressFrame->LastHost : AddressTried));
        break;
    }
}

void TFormConnect::Connected() {
    ProgressFrame->Label1->setText(ProgressFrame->Label1->text() + QLatin1Char('\n') + _("Инициализация..."));
    ProgressFrame->Message->setText(_("Инициализация..."));
    ShowProgressNow();
}

void TFormConnect::ShowProgressNow() {
    // The host connects on this thread: the page is drawn here at once, not
    // only when the host first waits for the instrument and lets events
    // through (where only "Отмена" and the window's frame still act: OK is
    // disabled and the address page's commands are suspended).
    if (!isVisible() || CurFrame != ProgressFrame)
        return;
    repaint();
}

void TFormConnect::Initialized() {
    FAttemptUnderWay = false;
    ProgressFrame->Message->setText(_("Подключение осуществлено"));
    AddressFrame->MoveSelectedFavoriteToTop();
    if (isVisible())
        close();
    else
        FormCloseQuery();
}

void TFormConnect::AutoConnect() {
    if (AddressFrame->CheckBoxAutoConnect->Checked() && !AddressFrame->LastHost.isEmpty())
        Connect(AddressFrame->LastHost);
}

void TFormConnect::InternalConnect() {
    if (!AddressFrame->CheckBoxAutoConnect->Checked())
        Connect(QString::fromLatin1(kDefaultInstrumentAddress));
}

int TFormConnect::ShowModal() {
    return ShowDialogModal(this);
}

void TFormConnect::FormCloseQuery() {
    if (!AddressFrame)
        return;
    // A refused save has been told in its box; the dialog closes all the same.
    (void)Save();
    AddressFrame->SetActionsSuspended(true);
}

void TFormConnect::done(int result) {
    if (FAttemptUnderWay)
        FAttemptCancelled = true;
    FormCloseQuery();
    QDialog::done(result);
}

void TFormConnect::showEvent(QShowEvent* event) {
    // Inside the screen in any host program; on a screen narrower than the
    // designed least width the address page gives way with the dialog.
    Torvel::FitWindowToScreen(this);
    AddressFrame->setMinimumWidth(std::min<int>(TFrameAddress::kMinWidth, width()));
    setWindowOpacity(GetAlphaBlendState() ? GetAlphaBlendDepth() / 255.0 : 1.0);
    QDialog::showEvent(event);
    FocusCurrentPage();
}

void TFormConnect::FormKeyDown() {
    if (AddressFrame->ActionUpdate->isEnabled())
        AddressFrame->ActionUpdate->trigger();
}

void TFormConnect::BottomShaderResize() {
    const int half = BottomShader->width() / 2;
    const int top = (BottomShader->height() - kDialogButtonHeight) / 2;
    ButtonOK->move(half - ButtonOK->width() - 5, top);
    ButtonCancel->move(half + 5, top);
}

bool TFormConnect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == BottomShader && event->type() == QEvent::Resize)
        BottomShaderResize();
    return QDialog::eventFilter(watched, event);
}
