#include "profiles/ProfCommentForm.h"

#include "buttons/KelButton.h"
#include "theme/KelShader.h"
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "gui/DialogKeyFence.h"
#include "gui/KelColor.h"
#include "gui/ScreenFit.h"
#include "profiles/ProfCommentValidator.h"
#include "profiles/ProfileListFile.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "theme/PlainFocusMark.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QtMath>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The hint without leading and trailing blanks and control characters.
QString ProfCommentTrimmed(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 32)
        ++from;
    while (to > from && text[to - 1].unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

constexpr int kProfCommentBevel = 5;
constexpr TColor kProfHintTextColour = RGBColor(65, 65, 65);
// The hint is running text: it reads at 4.5:1 on its face at least.
constexpr double kProfHintTextContrast = 4.5;

TKelShader* ProfCommentPanel(QWidget* parent, const char* name) {
    auto* panel = new TKelShader(parent);
    panel->setObjectName(QLatin1String(name));
    panel->SetShaderType(stPanel);
    panel->SetDrawBorder(false);
    return panel;
}

} // namespace

TProfCommentForm::TProfCommentForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ProfCommentForm"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize); // the dialog fits its contents

    ProfileCommentBase = ProfCommentPanel(this, "ProfileCommentBase");
    ProfileCommentBase->setMinimumHeight(32);
    auto* commentLayout = new QVBoxLayout(ProfileCommentBase);
    commentLayout->setContentsMargins(kProfCommentBevel, kProfCommentBevel, kProfCommentBevel,
                                      kProfCommentBevel);
    CommentEdit = new QLineEdit(ProfileCommentBase);
    CommentEdit->setObjectName(QStringLiteral("CommentEdit"));
    CommentEdit->setMinimumWidth(439);
    // Every comment a profile list holds is kept whole (the box's own
    // maximum of 32,767 characters had cut longer ones on OK), and what is
    // typed stays within what the list can save.
    CommentEdit->setMaxLength(int(CProfileListFile::kMaxCommentBytes));
    CommentEdit->setValidator(new TProfCommentValidator(CommentEdit));
    commentLayout->addWidget(CommentEdit);
    outer->addWidget(ProfileCommentBase);

    ProfileHintBase = ProfCommentPanel(this, "ProfileHintBase");
    QFont panelFont(QStringLiteral("Tahoma"));
    panelFont.setPixelSize(12);
    ProfileHintBase->setFont(panelFont);
    QPalette panelPalette = ProfileHintBase->palette();
    panelPalette.setColor(QPalette::WindowText, QColor(73, 73, 73));
    ProfileHintBase->setPalette(panelPalette);
    ProfileHintBase->setFixedHeight(99);
    auto* hintLayout = new QVBoxLayout(ProfileHintBase);
    hintLayout->setContentsMargins(kProfCommentBevel, kProfCommentBevel, kProfCommentBevel, 0);
    HintText = new QPlainTextEdit(ProfileHintBase);
    HintText->setObjectName(QStringLiteral("HintText"));
    HintText->setReadOnly(true);
    HintText->setFrameShape(QFrame::NoFrame);
    HintText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintText->setLineWrapMode(QPlainTextEdit::NoWrap);
    HintText->document()->setDocumentMargin(0);
    QFont memoFont(QStringLiteral("Tahoma"));
    memoFont.setPixelSize(13);
    memoFont.setItalic(true);
    HintText->setFont(memoFont);
    HintText->setPlainText(QStringLiteral("HintText"));
    hintLayout->addWidget(HintText, 0, Qt::AlignTop);
    outer->addWidget(ProfileHintBase);

    ProfileControlBase = ProfCommentPanel(this, "ProfileControlBase");
    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setPixelSize(13);
    ProfileControlBase->setFont(buttonFont);
    auto* buttons = new QHBoxLayout(ProfileControlBase);
    buttons->setContentsMargins(kProfCommentBevel, kProfCommentBevel, kProfCommentBevel, kProfCommentBevel);
    buttons->addStretch(1);
    ButOK = new TKelButton(ProfileControlBase);
    ButOK->setObjectName(QStringLiteral("ButOK"));
    ButOK->SetModalResult(1);
    ButCancel = new TKelButton(ProfileControlBase);
    ButCancel->setObjectName(QStringLiteral("ButCancel"));
    ButCancel->SetModalResult(2);
    ButCancel->SetCancel(true);
    for (TKelButton* b : {ButOK, ButCancel}) {
        b->setFixedSize(100, 25);
        // Framed, as the other dialogs' buttons: in the light theme their
        // face is the panel's own.
        b->SetDrawBorder(true);
        buttons->addWidget(b);
    }
    outer->addWidget(ProfileControlBase);

    // The form sees the keys before its controls.
    CommentEdit->installEventFilter(this);
    ProfileCommentFormStyler = new TKelFormStyler(this);
    RegisterStyleSubscriber(ProfileCommentFormStyler);
    TPlainFocusMark::MarkAll(this);
    FormCreate();
}

TProfCommentForm::~TProfCommentForm() {
    UnregisterStyleSubscriber(ProfileCommentFormStyler);
}

void TProfCommentForm::FormCreate() {
    setWindowTitle(_("Комментарий"));
    ButOK->SetCaption(_("ОК"));
    ButCancel->SetCaption(_("Отмена"));
}

int TProfCommentForm::Execute(QString& comment, const QString& hint) {
    CommentEdit->setText(comment);
    const QString trimmed = ProfCommentTrimmed(hint);
    ProfileHintBase->setVisible(!trimmed.isEmpty());
    if (!trimmed.isEmpty()) {
        HintText->clear();
        QPalette memo = HintText->palette();
        const TColor face = ProfileHintBase->FromColor();
        memo.setColor(QPalette::Base, TColorToQColor(face));
        // The hint's grey is meant for a light face; on the dark theme's
        // mid-grey face it is darkened just enough to read.
        memo.setColor(QPalette::Text,
                      TColorToQColor(ReadableTextColor(kProfHintTextColour, face, kProfHintTextContrast)));
        HintText->setPalette(memo);
        // One memo line per line of the hint, each with its own leading blanks.
        const QStringList lines = trimmed.split(QLatin1Char('\n'));
        HintText->setPlainText(lines.join(QLatin1Char('\n')));
        const QFontMetrics metrics(HintText->font());
        // A line's height as the memo lays its lines out: the font's leading
        // comes on top of its ascent and descent there, and a box measured
        // by those two alone cut its last line.
        const QTextBlock first = HintText->document()->firstBlock();
        const int lineHeight =
            std::max(qCeil(HintText->document()->documentLayout()->blockBoundingRect(first).height()), 1);
        // The lines' room, inside the room the focus mark keeps round them.
        const QMargins room = TPlainFocusMark::TextRoom(HintText);
        // Lines are not wrapped: the dialog widens until the longest fits.
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        FitHintToScreen(QSize(widest + room.left() + room.right() + 2,
                              int(lines.size()) * lineHeight + 5 + room.top() + room.bottom()),
                        lineHeight);
    }
    layout()->activate();
    adjustSize();
    // The operator types the comment at once, replacing the proposed one.
    CommentEdit->selectAll();
    CommentEdit->setFocus(Qt::OtherFocusReason);
    Torvel::FenceDialogKeys(this);

    Torvel::PromptRequest request;
    request.kind = Torvel::PromptKind::Dialog;
    request.parent = parentWidget();
    request.caption = windowTitle();
    request.dialog = this;
    const int result = Torvel::Prompt(request).result;
    if (result == 1)
        comment = CommentEdit->text();
    return result;
}

void TProfCommentForm::SetHintSize(const QSize& size) {
    HintText->setMinimumWidth(size.width());
    HintText->setFixedHeight(size.height());
    ProfileHintBase->setFixedHeight(kProfCommentBevel + size.height());
    layout()->activate();
}

void TProfCommentForm::FitHintToScreen(const QSize& designed, int lineHeight) {
    QSize hint = designed;
    bool across = false, down = false;
    SetHintSize(hint);
    const QRect area = Torvel::AvailableArea(this);
    if (!area.isEmpty()) {
        // How far the dialog at its designed size, with the frame the window
        // system gave it last, passes the screen's free area.
        const QSize frame = frameGeometry().size() - geometry().size();
        QSize over = sizeHint() + frame - area.size();
        // The hint's lines are cut to the room left and scroll in its box; a
        // scroll bar takes its own room from the other direction.
        const int barHeight = HintText->horizontalScrollBar()->sizeHint().height();
        const int barWidth = HintText->verticalScrollBar()->sizeHint().width();
        for (;;) {
            if (!across && over.width() > 0) {
                across = true;
                hint.rheight() += barHeight;
                over.rheight() += barHeight;
            } else if (!down && over.height() > 0) {
                down = true;
                hint.rwidth() += barWidth;
                over.rwidth() += barWidth;
            } else {
                break;
            }
        }
        if (across)
            hint.rwidth() = std::max(0, hint.width() - over.width());
        if (down) {
            // The box shows whole lines only; it scrolls by lines, so
            // scrolled to its end it shows the last line whole too.
            const QMargins room = TPlainFocusMark::TextRoom(HintText);
            const int edges = room.top() + room.bottom() + (across ? barHeight : 0);
            const int text = std::max(0, hint.height() - over.height() - edges);
            hint.rheight() = std::max(1, text / lineHeight) * lineHeight + edges;
        }
    }
    HintText->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    HintText->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    SetHintSize(hint);
}

void TProfCommentForm::FormKeyDown(int& key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        key = 0;
        done(1);
    }
}

bool TProfCommentForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        FormKeyDown(key);
        if (key == 0)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TProfCommentForm::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    FormKeyDown(key);
    if (key != 0)
        QDialog::keyPressEvent(event);
}

void TProfCommentForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the main form at the size the dialog has now taken, as far
    // as the screen's free area lets it.
    QRect frame = frameGeometry();
    if (QWidget* owner = parentWidget())
        frame.moveCenter(owner->window()->frameGeometry().center());
    const QRect area = Torvel::AvailableArea(this);
    if (!area.isEmpty())
        frame.moveTopLeft(Torvel::FitRect(frame, area).topLeft());
    if (frame.topLeft() != frameGeometry().topLeft())
        move(frame.topLeft());
}

void TProfCommentForm::reject() {
    done(2);
}
