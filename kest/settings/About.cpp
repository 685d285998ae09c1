/*
 * Builds and runs the "about" dialog, and opens links and files with the desktop. The constructor
 * creates the widgets and a first mail link but leaves the version and build labels empty;
 * FillVersionTexts fills them later from the program file and renews the link. The two link labels
 * have no click handling of their own: their mouse events come to the form's event filter, which
 * passes the stored link or the maker's page to ShellOpen. The style subscriber is registered in
 * the constructor and has to be unregistered in the destructor.
 */
#include "settings/About.h"

#include "core/ProgramInfo.h"
#include "core/Translate.h"
#include "gui/GuiLibrary.h"
#include "hash/CalcHash.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The project's maker lives under a reserved example domain.
constexpr char kMakerWebPage[] = "https://www.torvel.example/";
constexpr char kSupportMailbox[] = "support@torvel.example";

// The letters and corners scale with the picture. Size 96 gives letters of 96 * 2 / 7 = 27 pixels,
// by integer division, and a corner radius of 16; size 40 gives 11 pixels and about 6.7.
QPixmap PaintAboutPicture(const QString& text, const QColor& face, int size) {
    QPixmap pm = ScaledPicture(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    // The inset of one pixel on each side keeps the smoothed edge from being cut off at the border
    // of the picture.
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(size * 2 / 7);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    return pm;
}

// The label only looks like a link. The caller has to install an event filter on it, or a click
// does nothing.
QLabel* AboutLink(QWidget* parent, const QString& text, const QString& hint) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    l->setCursor(Qt::PointingHandCursor);
    l->setToolTip(hint);
    return l;
}

// The file's identification code, empty when it cannot be read. The
// running program's own file is hashed once a process: its image cannot be
// written while it runs, and a file renamed over its path later is not the
// program that runs, so hashing it at every opening (seconds for a large
// program) could only cost time or name another program.
QString IdentificationCode(const QString& executable) {
    // The code is read up to its first null, so the buffer has room for 13 characters and the
    // terminator. Any result of CalcHash other than 0 gives an empty string.
    const auto hash = [](const QString& file) {
        char code[14] = {};
        return CalcHash(QFile::encodeName(file).constData(), code) == 0 ? QString::fromLatin1(code)
                                                                        : QString();
    };
    // applicationFilePath() needs the application object, so that is tested first. The paths are
    // compared as text: the same file spelled another way is hashed at each call.
    if (!QCoreApplication::instance() || executable != QCoreApplication::applicationFilePath())
        return hash(executable);
    // The initializer runs only the first time control gets here, so an empty code from a failed
    // read is kept for the rest of the process too.
    static const QString own = hash(executable);
    return own;
}

} // namespace

bool ShellOpen(const QString& target) {
    // A link names its scheme; anything else is a file.
    QUrl url(target, QUrl::StrictMode);
    // A scheme of one letter is a drive: "C:/a.pdf" parses with the scheme "c" and is opened as a
    // file, as is "/tmp/a.pdf", which has none. "mailto:" has six letters and stays a link.
    if (!url.isValid() || url.scheme().size() < 2)
        url = QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

bool OpenMakerWebPage() {
    return ShellOpen(_(kMakerWebPage));
}

// The subject is encoded so that blanks, "&" and letters outside ASCII cannot break the link:
// "Kest" and "1.2" end it with "?subject=Kest%201.2".
QString MakeSupportMailLink(const QString& product, const QString& version) {
    return QStringLiteral("mailto:") + QString::fromLatin1(kSupportMailbox) + QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(product + QLatin1Char(' ') + version));
}

TAboutForm::TAboutForm(QWidget* owner, const QString& executable) : QDialog(owner), FExecutable(executable) {
    setWindowTitle(_("О программе"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CProgramInfo info;
    info.OpenInfo(executable);
    // The link works from construction on, with the product version in its subject.
    // FillVersionTexts replaces it with one that carries GetVersion().
    FMailLink = MakeSupportMailLink(info.GetProductName(), info.GetProductVersion());

    Image_Kest = new QLabel(this);
    Image_Kest->setPixmap(PaintAboutPicture(QStringLiteral("КЕСТ"), QColor(0x1F, 0x5F, 0x9F), 96));
    Image_P9K = new QLabel(this);
    Image_P9K->setPixmap(PaintAboutPicture(QStringLiteral("П9К"), QColor(0x50, 0x58, 0x60), 96));
    // A hidden widget takes no room in a layout, so both pictures can be added to the same row and
    // the visible one stands at its left edge.
    Image_P9K->setVisible(false);
    Image_Kest->setVisible(true);
    Label1 = new QLabel(_("КЕСТ"), this);
    QFont big = Label1->font();
    big.setPointSize(22);
    big.setBold(true);
    Label1->setFont(big);
    Label2 = new QLabel(_("Программа управления векторным генератором сигналов"), this);
    Label2->setWordWrap(true);
    LabelVersion = new QLabel(this);
    BuildLabel = new QLabel(this);
    // The code is worked out here although the label starts hidden, so the first form made for the
    // running program bears the time of hashing.
    HashLabel = new QLabel(_("Идентификационные данные: ") + IdentificationCode(executable), this);
    HashLabel->setVisible(false);
    LegalLabel = new QLabel(_("Данная программа защищена законами об авторском праве. Незаконное "
                              "воспроизведение или распространение данной программы или любой ее части "
                              "влечет гражданскую и уголовную ответственность."),
                            this);
    LegalLabel->setWordWrap(true);
    LabelMail =
        AboutLink(this, QString::fromLatin1(kSupportMailbox), _("Отправить письмо в службу поддержки"));
    // Only the host name is shown, without the scheme and the closing slash; a click opens the
    // full address.
    LabelURL = AboutLink(this, QUrl(QString::fromLatin1(kMakerWebPage)).host(),
                         _("Перейти на сайт фирмы-производителя"));
    // QLabel has no signal for a plain click, so the form watches the events of both labels in
    // eventFilter.
    for (QLabel* l : {LabelMail, LabelURL})
        l->installEventFilter(this);
    LogoImage = new QLabel(this);
    LogoImage->setPixmap(PaintAboutPicture(QStringLiteral("Т"), QColor(0xB0, 0x3A, 0x2E), 40));
    MakerLabel = new QLabel(_("НПФ «Торвел»"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    // OK ends with the same result as Esc or the close button, so a caller cannot tell them apart.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    auto* text = new QVBoxLayout;
    for (QWidget* w :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(LabelVersion),
          static_cast<QWidget*>(BuildLabel), static_cast<QWidget*>(HashLabel)})
        text->addWidget(w);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(Image_Kest, 0, Qt::AlignTop);
    top->addWidget(Image_P9K, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* links = new QGridLayout;
    links->addWidget(new QLabel(_("Вопросы и предложения:"), this), 0, 0);
    links->addWidget(LabelMail, 0, 1);
    links->addWidget(new QLabel(_("Обновление и поддержка:"), this), 1, 0);
    links->addWidget(LabelURL, 1, 1);
    links->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LogoImage);
    bottom->addWidget(MakerLabel);
    bottom->addStretch();
    bottom->addWidget(OKButton);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(LegalLabel);
    all->addLayout(links);
    all->addLayout(bottom);
    // The size has to be set before the move below, which uses rect(). For an owner at (100, 100)
    // of 1000 x 800 the centres are (599, 499) and (229, 169), so the form goes to (370, 330).
    setFixedSize(460, 340);
    if (owner)
        move(owner->geometry().center() - rect().center());
    AboutFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(AboutFormStyler);
    // The platform's buttons and edit boxes mark the focus too faintly to
    // be seen; they show it as the package's dialogs do.
    TPlainFocusMark::MarkAll(this);
}

TAboutForm::~TAboutForm() {
    // This body runs before the base class deletes the form's children, so the subscriber is taken
    // off while the widgets it was made for still exist.
    UnregisterStyleSubscriber(AboutFormStyler);
}

// The file is opened anew at each call. The version label takes the product version, while the
// build label and the mail subject take GetVersion().
void TAboutForm::FillVersionTexts() {
    CProgramInfo info;
    info.OpenInfo(FExecutable);
    LabelVersion->setText(_("Версия") + QLatin1Char(' ') + info.GetProductVersion());
    BuildLabel->setText(_("Сборка") + QLatin1Char(' ') + info.GetVersion());
    SetMailLink(MakeSupportMailLink(info.GetProductName(), info.GetVersion()));
}

void TAboutForm::keyPressEvent(QKeyEvent* e) {
    // The mask leaves out the other modifiers, so the keys also work with Shift held. Both Ctrl
    // and Alt are needed; one alone goes on to QDialog, as do Esc and Return.
    if (e->key() == Qt::Key_B && (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ==
                                     (Qt::ControlModifier | Qt::AltModifier)) {
        BuildLabel->setVisible(!BuildLabel->isVisible());
        return;
    }
    QDialog::keyPressEvent(e);
}

// The event type is tested before the cast, which is valid for mouse events only. The link is read
// at the click, so a later SetMailLink takes effect at once. The event still goes on to the label.
bool TAboutForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == LabelMail)
            ShellOpen(FMailLink);
        else if (watched == LabelURL)
            OpenMakerWebPage();
    }
    return QDialog::eventFilter(watched, e);
}
