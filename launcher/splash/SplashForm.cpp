/*
 * Shows a frameless splash window, starts the control program from it and reports the end through
 * Terminated. The constructor builds the widgets, takes the program's name and version text from
 * the configuration or from defaults, and starts ExitTimer. The window's first activation starts
 * LoadTimer, whose tick runs StartProgram with the name and arguments gathered by then. Terminated
 * comes from StartProgram whether or not the start succeeded, and from ExitTimer on its own, so a
 * window that is never activated ends as well.
 */
#include "splash/SplashForm.h"

#include "config/IniFile.h"
#include "core/AtomicFile.h"
#include "theme/KelShader.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "core/VersionBlock.h"
#include "gui/GuiLibrary.h"
#include "splash/SplashPictures.h"
#include "text/FormatString.h"
#include "theme/KelStylers.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr TColor kTextColor = RGBColor(67, 78, 84);
constexpr TColor kWhite = RGBColor(255, 255, 255);

// A file that exists and is no folder.
bool IsFile(const QString& path) {
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

// "major.minor" from the program file's version block; empty without one.
QString FileVersionText(const QString& path) {
    Torvel::SVersionBlock block;
    if (!Torvel::ReadVersionBlock(QFile::encodeName(path).toStdString(), block))
        return QString();
    // Each part is the low 16 bits of its field, so 4 and 2 give "4.2"; the other fields are not
    // shown.
    return QStringLiteral("%1.%2").arg(block.fileVersion[0] & 0xFFFF).arg(block.fileVersion[1] & 0xFFFF);
}

// A pixelSize of 0 keeps the font the label starts with, for callers that set their own
// afterwards. The parent owns the label.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, int pixelSize) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    QFont f = label->font();
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, TColorToQColor(kTextColor));
    label->setPalette(pal);
    label->setAutoFillBackground(false);
    return label;
}

// The design's faces are substituted where they are missing, and a wider face
// would cut a line off: the label's font shrinks until every line fits.
void FitWidth(QLabel* label) {
    QFont f = label->font();
    // Lines are measured one by one, because horizontalAdvance does not break a text at its line
    // ends.
    const QStringList lines = label->text().split(u'\n');
    auto widest = [&](const QFont& font) {
        const QFontMetrics fm(font);
        int w = 0;
        for (const QString& line : lines)
            w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };
    while (widest(f) > label->width() && f.pixelSize() > 8) {
        f.setPixelSize(f.pixelSize() - 1);
    }
    label->setFont(f);
}

QLabel* MakePicture(QWidget* parent, const char* name, QPoint at, const QPixmap& picture) {
    auto* image = new QLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setPixmap(picture);
    // The label takes the picture's own size, so nothing is scaled or cut.
    image->setGeometry(QRect(at, picture.size()));
    return image;
}

} // namespace

// The widgets and the style come before the configuration is read, since a failed read shows a
// message with this window as its parent.
TSplashForm::TSplashForm(const QString& launcherDir, const QStringList& commandLine,
                         SSplashIntervals intervals, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FCommandLine(commandLine) {
    // The design: a borderless 300 x 380 window on a white panel.
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Launcher_Form"));
    QFont formFont(GetBaseFontName());
    formFont.setPixelSize(11);
    setFont(formFont);
    setFixedSize(300, 380);

    BkGndShader = new TKelShader(this);
    BkGndShader->setObjectName(QStringLiteral("BkGndShader"));
    BkGndShader->setGeometry(rect());
    Image_Kest = MakePicture(BkGndShader, "Image_Kest", {86, 16}, KestPicture());
    // Both pictures lie at the same place and start hidden; the one to be seen is shown further
    // down.
    Image_Kest->hide();
    Image_P9K = MakePicture(BkGndShader, "Image_P9K", {86, 16}, P9KPicture());
    Image_P9K->hide();
    NameLabel = MakeLabel(BkGndShader, "NameLabel", {8, 150, 282, 62}, 0);
    NameLabel->setAlignment(Qt::AlignCenter);
    DescLabel = MakeLabel(BkGndShader, "DescLabel", {8, 215, 282, 41}, 16);
    DescLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    VersionLabel = MakeLabel(BkGndShader, "VersionLabel", {8, 262, 282, 19}, 16);
    VersionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    BottomLabel = MakeLabel(BkGndShader, "BottomLabel", {8, 287, 282, 43}, 11);
    BottomLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    BottomLabel->setWordWrap(true);
    LogoImage = MakePicture(BkGndShader, "LogoImage", {107, 340}, LogoPicture());
    // The zero size is a placeholder: adjustSize works out the real one from font and text, so it
    // has to follow both.
    Label1 = MakeLabel(BkGndShader, "Label1", {131, 352, 0, 0}, 0);
    QFont makerFont(QStringLiteral("Verdana"));
    makerFont.setPixelSize(11);
    makerFont.setBold(true);
    makerFont.setStyleStrategy(QFont::PreferAntialias);
    Label1->setFont(makerFont);
    Label1->setText(_("ТОРВЕЛ"));
    Label1->adjustSize();

    LoadTimer = new QTimer(this);
    LoadTimer->setObjectName(QStringLiteral("LoadTimer"));
    // Precise: a coarse timer may fire up to 5 % early.
    LoadTimer->setTimerType(Qt::PreciseTimer);
    LoadTimer->setInterval(intervals.LoadMs);
    connect(LoadTimer, &QTimer::timeout, this, &TSplashForm::LoadTimerTimer);
    ExitTimer = new QTimer(this);
    ExitTimer->setObjectName(QStringLiteral("ExitTimer"));
    ExitTimer->setTimerType(Qt::PreciseTimer);
    ExitTimer->setInterval(intervals.ExitMs);
    connect(ExitTimer, &QTimer::timeout, this, &TSplashForm::ExitTimerTimer);

    FStyle = new TKelAppStyler(this, tsOffice2013White);
    LauncherFormStyler = new TKelFormStyler(this);
    LauncherFormStyler->setObjectName(QStringLiteral("LauncherFormStyler"));
    LauncherFormStyler->SetAppStyle(FStyle);
    LauncherFormStyler->ApplyStyle();
    // The panel is white all over, whatever the style gives it.
    BkGndShader->SetMainColor(kWhite);
    BkGndShader->SetSecondColor(kWhite);
    BkGndShader->SetDisableColor(kWhite);
    BkGndShader->SetFromColor(kWhite);
    BkGndShader->SetToColor(kWhite);
    BkGndShader->SetFromColorMirror(kWhite);
    BkGndShader->SetToColorMirror(kWhite);
    BkGndShader->SetBorderColor(RGBColor(216, 216, 216));
    // Without a window frame the light border is the splash's only edge.
    BkGndShader->SetDrawBorder(true);

    FConfigName = QStringLiteral("Launcher.cfg");
    FProgramName = QStringLiteral("Kest.dat");
    FLauncherDir = launcherDir;
    const QString configPath = FLauncherDir + u'/' + FConfigName;
    const QString programPath = FLauncherDir + u'/' + FProgramName;
    FArguments.clear();
    // Only the prefix so far. The number is added once, by ReadConfig when the configuration is
    // read, or else from the program file's version block.
    FVersionText = _("Версия ");
    Image_Kest->show();
    QFont nameFont = NameLabel->font();
    nameFont.setPointSize(22);
    NameLabel->setFont(nameFont);
    NameLabel->setText(_("КЕСТ"));
    DescLabel->setText(_("Программа управления") + u'\n' + _("векторным генератором сигналов"));
    BottomLabel->setText(_("© Торвел. Все права защищены.") + u'\n' + _("Программа охраняется законом") +
                         u'\n' + _("об авторском праве."));
    // A configuration that cannot be read is told and then left aside: the
    // launcher goes on as without one.
    const bool configured = IsFile(configPath) && ReadConfig(configPath);
    // A failed ReadConfig leaves FProgramName and FVersionText untouched, so programPath, built
    // from the default name, is still the program that will be started. After a successful read
    // the file's own version is not consulted, even when the configuration gives none.
    if (!configured && IsFile(programPath))
        FVersionText += FileVersionText(programPath);
    VersionLabel->setText(FVersionText);
    // Called once the texts are final, as the fit is measured on the text the label holds.
    FitWidth(DescLabel);
    FitWidth(VersionLabel);

    // The available area leaves out task bars and panels. With 1920 x 1040 at the origin its
    // centre is (959, 519), the window's is (149, 189), and the window goes to (810, 330).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Started last, so that the time spent on building the window and reading the configuration
    // does not count.
    ExitTimer->start();
}

TSplashForm::~TSplashForm() = default;

// The base class handles the event first and its result is passed on unchanged. Activation can
// come many times, so FormActivate has to bear being repeated.
bool TSplashForm::event(QEvent* e) {
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

void TSplashForm::FormActivate() {
    // The start is timed from the first activation only; later ones leave it.
    if (!FLoadTimerFired && !LoadTimer->isActive())
        LoadTimer->start();
    // Drops the launcher's own name: launcher, -a, b becomes -a, b. LoadTimer is started nowhere
    // but in this method, so the arguments are in place before StartProgram needs them.
    FArguments = FCommandLine.mid(1);
}

void TSplashForm::LoadTimerTimer() {
    // The timer repeats by default, so it is stopped before anything else. The flag is set before
    // StartProgram because a message shown there can hand activation back to this window, and
    // FormActivate would otherwise start the timer again.
    LoadTimer->stop();
    FLoadTimerFired = true;
    StartProgram();
}

void TSplashForm::ExitTimerTimer() {
    ExitTimer->stop();
    emit Terminated();
}

// FIniFile exists only during this call, and ReadFirstValue relies on it being set. The name and
// version fields change only after a successful read.
bool TSplashForm::ReadConfig(const QString& configPath) {
    FIniFile = std::make_unique<CIniFile>();
    const int result = FIniFile->Read(configPath);
    if (result != 0) {
        // Copied at once, since later calls may overwrite errno.
        const int err = errno;
        FIniFile.reset();
        QString reason;
        // Tested before errno, which tells the reason only for the other failures.
        if (result == Torvel::kFileTooLarge)
            reason = FormatString(_("он больше %0 КиБ"), QString::number(CIniFile::kMaxFileBytes / 1024));
        else if (err == EINVAL || err == EISDIR)
            reason = _("это не обычный файл");
        else
            reason = QString::fromLocal8Bit(std::strerror(err));
        ShowError(FormatString(_("Файл \"%0\" не прочитан: %1.\nИспользуются настройки по умолчанию."),
                               configPath, reason));
        return false;
    }
    FProgramName = ReadFirstValue(QStringLiteral("File"), QStringLiteral("Kest.dat"));
    FVersionText += ReadFirstValue(QStringLiteral("Version"), QString());
    FIniFile.reset();
    return true;
}

// The key's name does not matter, only its place: a first line "x=prog.dat" gives prog.dat. A
// missing or empty section gives def, and so does a first line without "=".
QString TSplashForm::ReadFirstValue(const QString& section, const QString& def) const {
    const QStringList keys = FIniFile->ReadSection(section);
    return keys.isEmpty() ? def : FIniFile->ReadString(section, keys.front(), def);
}

void TSplashForm::StartProgram() {
    // Only the program beside the launcher, or one the configuration names by
    // an absolute path: a program found through the current folder could be
    // anyone's.
    QString path;
    // The name is empty when the configuration's first key has nothing after its "="; path then
    // stays empty and the not-found message follows.
    if (!FProgramName.isEmpty()) {
        const QString candidate =
            QFileInfo(FProgramName).isAbsolute() ? FProgramName : FLauncherDir + u'/' + FProgramName;
        if (IsFile(candidate))
            path = candidate;
    }
    if (path.isEmpty()) {
        ShowError(_("Файл ") + u'"' + FProgramName + u'"' +
                  _(" не найден. Пожалуйста переустановите программу."));
        emit Terminated();
        return;
    }
    FProgramName = path;
    // A program and its argument list, never one joined command line, so that
    // every argument arrives as it was given.
    QProcess process;
    process.setProgram(path);
    process.setArguments(FArguments);
    // A detached program lives on after the launcher ends and after process is destroyed here.
    // Success means that it was launched, not that it ran well.
    if (!process.startDetached()) {
        ShowError(_("Не удалось запустить файл ") + u'"' + path + QStringLiteral("\".\n") +
                  process.errorString() + u'\n' + _("Пожалуйста переустановите программу."));
    }
    // Reached after a failed start too, once its message has been shown: there is no second try.
    emit Terminated();
}

// The answer is not looked at, as OK is the only button.
void TSplashForm::ShowError(const QString& text) {
    Torvel::PromptRequest r;
    r.kind = Torvel::PromptKind::Message;
    r.parent = this;
    r.caption = _("Ошибка");
    r.text = text;
    r.icon = Torvel::PromptIcon::Error;
    r.buttons = {{Torvel::pbOK, QStringLiteral("OK")}};
    r.defaultButton = Torvel::pbOK;
    Torvel::Prompt(r);
}
