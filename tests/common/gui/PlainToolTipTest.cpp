// Tool tips that carry texts of files and peers show them as written: markup
// in them is not obeyed, and an image they name is never read (a FIFO would
// block the window for good).
#include "FifoRescue.h"
#include "ShownToolTip.h"
#include "gui/PlainToolTip.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

TEST(PlainToolTip, ShowsTheTextAsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    p9ktest::FifoRescue fifo(dir.filePath(QStringLiteral("tipfifo")).toStdString());
    ASSERT_TRUE(fifo.Made());
    const QString image =
        QStringLiteral("<img src=\"") + QString::fromStdString(fifo.Path()) + QStringLiteral("\">");
    const QString texts[] = {
        QStringLiteral("<b>x</b> ") + image,
        QStringLiteral("/data/<b>x</b>.wv\n  ") + image + QStringLiteral(" & <i>y</i>"),
        QStringLiteral("Файл:  a.wv"),
    };
    QLabel label(QStringLiteral("label"));
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        label.setToolTip(Torvel::PlainToolTip(text));
        const QPoint at = label.rect().center();
        QHelpEvent help(QEvent::ToolTip, at, label.mapToGlobal(at));
        QApplication::sendEvent(&label, &help);
        EXPECT_EQ(p9ktest::ShownToolTipText(), text);
    }
    QToolTip::hideText();
    EXPECT_FALSE(fifo.Done()) << "the tip read the FIFO its text names";
    EXPECT_EQ(Torvel::PlainToolTip(QString()), QString()) << "no text, no tip";
}

} // namespace
