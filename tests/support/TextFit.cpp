#include "TextFit.h"

#include "Contrast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QTreeView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>

namespace p9ktest {

namespace {

QString WithoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i; // "&&" is one ampersand, "&x" an underlined x
        }
        out += text[i];
    }
    return out;
}

QSize NeededSize(const PlacedText& t) {
    const QFontMetrics fm(t.font);
    if (t.wordWrap) {
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, t.room.width()), 100000),
                                        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t.text);
        return r.size();
    }
    const qsizetype lines = t.text.count(u'\n') + 1;
    return {TextWidth(t.font, t.text), int(lines * fm.height() + (lines - 1) * fm.leading())};
}

// The part of w not hidden by the edges of its ancestors, in w's coordinates.
QRect VisibleRect(const QWidget* w) {
    QRect clip = w->rect();
    QPoint offset(0, 0);
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        const QWidget* parent = p->parentWidget();
        if (!parent)
            break;
        clip &= parent->rect().translated(-offset);
    }
    return clip;
}

// A shown sibling stacked above w over the area (in w's coordinates).
const QWidget* CoveringSibling(const QWidget* w, const QRect& area) {
    const QWidget* parent = w->parentWidget();
    if (!parent || w->isWindow())
        return nullptr;
    const QRect inParent = area.translated(w->pos());
    bool above = false;
    for (const QObject* o : parent->children()) {
        if (o == w) {
            above = true;
            continue;
        }
        auto* sibling = qobject_cast<const QWidget*>(o);
        if (above && sibling && !sibling->isWindow() && sibling->isVisible() &&
            sibling->geometry().intersects(inParent))
            return sibling;
    }
    return nullptr;
}

// A widget kept shown but moved (almost) out of its parent, as a panel parks
// the pages it does not show: less than a quarter of it lies in its parent.
bool Parked(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (!parent || w->isWindow() || w->width() <= 0 || w->height() <= 0)
        return false;
    const QRect inside = w->geometry() & parent->rect();
    return qint64(inside.width()) * inside.height() * 4 < qint64(w->width()) * w->height();
}

QString Path(const QWidget* w, const QWidget* root) {
    QStringList parts;
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        QString name = QString::fromLatin1(p->metaObject()->className());
        if (!p->objectName().isEmpty())
            name += u'"' + p->objectName() + u'"';
        parts.prepend(name);
        if (p == root)
            break;
    }
    return parts.join(QStringLiteral(" > "));
}

PlacedText Aligned(const QWidget* w, const QString& text, const QRect& room, Qt::Alignment align,
                   bool wordWrap = false) {
    PlacedText t;
    t.text = text;
    t.font = w->font();
    t.room = room;
    t.wordWrap = wordWrap;
    const QSize need = NeededSize(t);
    t.area = QStyle::alignedRect(w->layoutDirection(), align, need.boundedTo(room.size()), room);
    return t;
}

void LabelTexts(const QLabel* l, std::vector<PlacedText>& out) {
    QString text = l->text();
    if (text.trimmed().isEmpty())
        return;
    const bool rich =
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
        if (text.trimmed().isEmpty())
            return;
    }
    const int m = l->margin();
    QRect room = l->contentsRect().adjusted(m, m, -m, -m);
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = QFontMetrics(l->font()).horizontalAdvance(u'x') / 2;
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    out.push_back(Aligned(l, text, room, l->alignment(), l->wordWrap()));
}

QStyleOptionButton ButtonOption(const QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    return opt;
}

// The contents less the icon the text shares them with.
QRect IconLess(const QAbstractButton* b, QRect contents) {
    if (!b->icon().isNull())
        contents.setLeft(contents.left() + b->iconSize().width() + 4);
    return contents;
}

void PushButtonTexts(const QPushButton* b, std::vector<PlacedText>& out) {
    const QString text = WithoutMnemonics(b->text());
    if (text.trimmed().isEmpty())
        return;
    QStyleOptionButton opt = ButtonOption(b);
    if (b->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    if (b->menu())
        opt.features |= QStyleOptionButton::HasMenu;
    if (b->autoDefault() || b->isDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    QRect room = IconLess(b, b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b));
    if (b->menu())
        room.setRight(room.right() - b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b));
    out.push_back(Aligned(b, text, room, Qt::AlignCenter));
}

void ToolButtonTexts(const QToolButton* b, std::vector<PlacedText>& out) {
    const QString text = WithoutMnemonics(b->text());
    if (text.trimmed().isEmpty())
        return;
    Qt::ToolButtonStyle style = b->toolButtonStyle();
    if (style == Qt::ToolButtonFollowStyle)
        style = Qt::ToolButtonStyle(b->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, b));
    const bool hasIcon = !b->icon().isNull();
    if (style == Qt::ToolButtonIconOnly && hasIcon)
        return;
    QStyleOptionToolButton opt;
    opt.initFrom(b);
    const int fw = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
    QRect room = b->rect().adjusted(fw, fw, -fw, -fw);
    if (b->popupMode() == QToolButton::MenuButtonPopup)
        room.setRight(room.right() - b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b));
    if (hasIcon && style == Qt::ToolButtonTextBesideIcon)
        room.setLeft(room.left() + b->iconSize().width() + 4);
    if (hasIcon && style == Qt::ToolButtonTextUnderIcon)
        room.setTop(room.top() + b->iconSize().height() + 4);
    out.push_back(Aligned(b, text, room, Qt::AlignCenter));
}

void CheckTexts(const QAbstractButton* b, QStyle::SubElement contents, std::vector<PlacedText>& out) {
    const QString text = WithoutMnemonics(b->text());
    if (text.trimmed().isEmpty())
        return;
    const QStyleOptionButton opt = ButtonOption(b);
    out.push_back(Aligned(b, text, IconLess(b, b->style()->subElementRect(contents, &opt, b)),
                          Qt::AlignLeft | Qt::AlignVCenter));
}

void ComboTexts(const QComboBox* c, const TextFitOptions& options, std::vector<PlacedText>& out) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.currentIcon = c->itemIcon(c->currentIndex());
    opt.iconSize = c->iconSize();
    opt.subControls = QStyle::SC_All;
    const QRect field =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    auto roomFor = [&](int index) {
        QRect room = field;
        if (!c->itemIcon(index).isNull())
            room.setLeft(room.left() + c->iconSize().width() + 4);
        return room;
    };
    for (int i = 0; i < c->count(); ++i) {
        const bool current = i == c->currentIndex();
        if (!current && !options.comboItems)
            continue;
        const QString text = c->itemText(i);
        if (text.trimmed().isEmpty())
            continue;
        PlacedText t = Aligned(c, text, roomFor(i), Qt::AlignLeft | Qt::AlignVCenter);
        if (!current) // measured for its width; the box shows another text
            t.area = QRect();
        out.push_back(t);
    }
}

void GroupBoxTexts(const QGroupBox* g, std::vector<PlacedText>& out) {
    const QString text = WithoutMnemonics(g->title());
    if (text.trimmed().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    // The title may run to the box's right edge, not past it.
    const QRect room(label.left(), label.top(), g->width() - label.left(), label.height());
    out.push_back(Aligned(g, text, room, Qt::AlignLeft | Qt::AlignVCenter));
}

void LineEditTexts(const QLineEdit* e, std::vector<PlacedText>& out) {
    const QString text = e->displayText();
    if (text.trimmed().isEmpty())
        return;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.rect = e->rect();
    const QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    PlacedText t = Aligned(e, text, room, e->alignment());
    t.contrastOnly = true; // an edit box scrolls its text
    out.push_back(t);
}

// The cells of an item view, walked as its viewport: each shown cell's
// text against the face painted under it (cells elide by design, so their
// width is not held against them).
void ItemViewTexts(const QAbstractItemView* view, std::vector<PlacedText>& out) {
    const QAbstractItemModel* model = view->model();
    if (!model || qobject_cast<const QHeaderView*>(view))
        return;
    const QRect shown = view->viewport()->rect();
    int budget = 400; // cells looked at: enough for every row a view shows
    std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent) && budget > 0; ++r) {
            for (int c = 0; c < model->columnCount(parent) && budget > 0; ++c, --budget) {
                const QModelIndex index = model->index(r, c, parent);
                const QRect cell = view->visualRect(index) & shown;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (cell.isEmpty() || text.trimmed().isEmpty())
                    continue;
                PlacedText t;
                t.text = text;
                t.font = view->font();
                t.room = cell;
                // Past the check mark and the icon, to the text itself.
                int left = cell.left() + 2;
                if (index.data(Qt::CheckStateRole).isValid())
                    left += view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4;
                if (!index.data(Qt::DecorationRole).isNull())
                    left += view->iconSize().isValid() ? view->iconSize().width() + 4 : 20;
                // The whole cell but its grid lines: where the text stands in
                // it is the view's own business (delegates align as they like).
                t.area = QRect(QPoint(left, cell.top() + 1), cell.bottomRight() - QPoint(2, 2));
                t.contrastOnly = true;
                out.push_back(t);
            }
            if (auto* tree = qobject_cast<const QTreeView*>(view))
                if (tree->isExpanded(model->index(r, 0, parent)))
                    rows(model->index(r, 0, parent));
        }
    };
    rows(QModelIndex());
}

// The grab of each window the walk meets, at one pixel a unit.
class Grabs {
public:
    const QImage& Of(QWidget* window) {
        auto it = m_images.find(window);
        if (it == m_images.end()) {
            QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            if (image.devicePixelRatio() != 1.0)
                image = image.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            it = m_images.emplace(window, image).first;
        }
        return it->second;
    }

private:
    std::map<QWidget*, QImage> m_images;
};

void Walk(QWidget* w, QWidget* root, const TextFitOptions& options, Grabs& grabs,
          std::vector<TextFitFault>& faults) {
    if (!w->isVisible() || (options.skip && options.skip(w)))
        return;
    if (Parked(w))
        return;
    const QRect visible = VisibleRect(w);
    if (visible.isEmpty() && !w->isWindow())
        return;
    std::vector<PlacedText> texts = StandardTexts(w, options);
    if (options.adjust)
        options.adjust(w, texts);
    const bool checkContrast = options.checkContrast && (options.disabled || w->isEnabled());
    for (const PlacedText& t : texts) {
        const QString path = Path(w, root);
        if (options.checkFit && !t.contrastOnly) {
            const QSize need = NeededSize(t);
            if (need.width() > t.room.width() + options.slack ||
                need.height() > t.room.height() + options.slack)
                faults.push_back({path, t.text,
                                  QStringLiteral("needs %1×%2 px, has %3×%4")
                                      .arg(need.width())
                                      .arg(need.height())
                                      .arg(t.room.width())
                                      .arg(t.room.height())});
            else if (!t.area.isEmpty() && !visible.contains(t.area.intersected(t.room)))
                faults.push_back({path, t.text,
                                  QStringLiteral("cut by the edge of an enclosing widget (shown %1,%2 %3×%4)")
                                      .arg(visible.x())
                                      .arg(visible.y())
                                      .arg(visible.width())
                                      .arg(visible.height())});
        }
        if (options.checkCovered && !t.area.isEmpty())
            if (const QWidget* cover = CoveringSibling(w, t.area))
                faults.push_back({path, t.text,
                                  QStringLiteral("covered by %1 stacked above it")
                                      .arg(QString::fromLatin1(cover->metaObject()->className()))});
        if (checkContrast && !t.area.isEmpty()) {
            QWidget* window = w->window();
            const QImage& image = grabs.Of(window);
            const QRect area = (t.area & visible).translated(w->mapTo(window, QPoint(0, 0))) & image.rect();
            if (area.width() < 2 || area.height() < 2)
                continue;
            const double contrast = TextContrastIn(image, area);
            if (contrast < options.minContrast)
                faults.push_back({path, t.text,
                                  QStringLiteral("contrast %1:1 against its face %2 (at least %3:1 wanted)")
                                      .arg(contrast, 0, 'f', 2)
                                      .arg(QColor(FaceColour(image, area)).name())
                                      .arg(options.minContrast, 0, 'f', 1)});
        }
    }
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child))
            Walk(cw, root, options, grabs, faults);
}

} // namespace

int TextWidth(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    int width = 0;
    for (const QString& line : WithoutMnemonics(text).split(u'\n'))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

double TextContrastIn(const QImage& image, const QRect& area) {
    return TextContrast(image, area & image.rect());
}

std::vector<PlacedText> StandardTexts(const QWidget* w, const TextFitOptions& options) {
    std::vector<PlacedText> out;
    if (auto* l = qobject_cast<const QLabel*>(w))
        LabelTexts(l, out);
    else if (auto* pb = qobject_cast<const QPushButton*>(w))
        PushButtonTexts(pb, out);
    else if (auto* tb = qobject_cast<const QToolButton*>(w))
        ToolButtonTexts(tb, out);
    else if (auto* cb = qobject_cast<const QCheckBox*>(w))
        CheckTexts(cb, QStyle::SE_CheckBoxContents, out);
    else if (auto* rb = qobject_cast<const QRadioButton*>(w))
        CheckTexts(rb, QStyle::SE_RadioButtonContents, out);
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        ComboTexts(c, options, out);
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        GroupBoxTexts(g, out);
    else if (auto* e = qobject_cast<const QLineEdit*>(w))
        LineEditTexts(e, out);
    else if (auto* view = qobject_cast<const QAbstractItemView*>(w ? w->parentWidget() : nullptr);
             view && view->viewport() == w)
        ItemViewTexts(view, out);
    return out;
}

std::vector<TextFitFault> CheckTextFit(QWidget* root, const TextFitOptions& options) {
    std::vector<TextFitFault> faults;
    Grabs grabs;
    Walk(root, root, options, grabs, faults);
    return faults;
}

std::string Describe(const std::vector<TextFitFault>& faults) {
    QString out;
    for (const TextFitFault& f : faults)
        out += QStringLiteral("%1: \"%2\": %3\n").arg(f.widget, f.text, f.problem);
    return out.toStdString();
}

} // namespace p9ktest
