#pragma once
// Whether a text of a file or a peer is shown as written where a label or a
// tool tip shows it: markup in it not obeyed, and the image it names never
// read (the image is a FIFO: reading it would hold the window until the
// rescue opens its other end, which the rescue then reports).
#include "FifoRescue.h"
#include "ShownToolTip.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <type_traits>

namespace p9ktest {

// Bold text, an image read from `picture` and italics, when obeyed.
inline QString MarkupNaming(const std::string& picture) {
    return QStringLiteral("<b>x</b><img src=") + QString::fromStdString(picture) +
           QStringLiteral("> & <i>y</i>");
}

// Where a text shows: a label's own text, and/or the tip of a widget.
struct SShownText {
    QLabel* label = nullptr;
    QString text;
    QWidget* tipOwner = nullptr;
    QString tip;
};

// The tip the mouse resting on the middle of the widget shows.
inline QString HoveredToolTipText(QWidget* w) {
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(an earlier tip stayed)");
    const QPoint at = w->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &help);
    const QString shown = ShownToolTipText();
    QToolTip::hideText();
    return shown;
}

// A table row: a place that shows outside texts, and how the texts come to
// it on the fixture; the function gives where the text then shows.
template <class Fixture> struct SOutsidePlace {
    const char* place;
    std::function<SShownText(Fixture&, const QString& text)> bring;
};

template <class Fixture> void PrintTo(const SOutsidePlace<Fixture>& row, std::ostream* out) {
    *out << row.place;
}

// The markup brought in shows as written: a label takes it as plain text
// and is drawn, a tip reads as given, and the image it names is not read.
template <class Fixture>
void ExpectShownAsWritten(std::type_identity_t<Fixture>& fixture, const SOutsidePlace<Fixture>& row,
                          const QTemporaryDir& dir) {
    ASSERT_TRUE(dir.isValid());
    FifoRescue fifo(dir.filePath(QStringLiteral("picture")).toStdString());
    ASSERT_TRUE(fifo.Made());
    const SShownText shown = row.bring(fixture, MarkupNaming(fifo.Path()));
    ASSERT_TRUE(shown.label || shown.tipOwner) << "the text did not reach the window";
    if (shown.label) {
        EXPECT_EQ(shown.label->textFormat(), Qt::PlainText);
        EXPECT_EQ(shown.label->text(), shown.text);
        (void)shown.label->window()->grab();
    }
    if (shown.tipOwner) {
        EXPECT_EQ(HoveredToolTipText(shown.tipOwner), shown.tip);
    }
    EXPECT_FALSE(fifo.Done()) << "the image the text names was read";
}

// A table row's place ("matrix file name") as a test's name ("MatrixFileName").
inline std::string PlaceTestName(const char* place) {
    std::string name;
    bool upper = true;
    for (const char* c = place; *c; ++c) {
        if (*c == ' ') {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
}

} // namespace p9ktest
