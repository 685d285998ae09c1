// Texts of files and instruments in the main window's labels and tips are
// shown as written: markup in them is not obeyed and an image they name is
// never read (a FIFO would hold the window for good).
#include "ShownAsWritten.h"
#include "SimMainFixture.h"
#include "TestFiles.h"

#include "main/CatLoadPrgsForm.h"
#include "main/StatusMessageLabel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <string>

namespace main_outside_texts {

using p9ktest::SShownText;

class MainOutsideTextsTest;
using SOutsidePlace = p9ktest::SOutsidePlace<MainOutsideTextsTest>;

class MainOutsideTextsTest : public SimMainTest, public ::testing::WithParamInterface<SOutsidePlace> {
public:
    using SimMainTest::Connected;
    using SimMainTest::sim;
    QTemporaryDir dir;
};

SShownText StatusMessage(MainOutsideTextsTest& t, const QString& markup) {
    TestMain& m = t.Connected();
    if (!m.FConnected)
        return {};
    m.ShowStatusMessage(markup);
    auto* panel = m.StatusBar->findChild<TStatusMessageLabel*>(QStringLiteral("StatusErrorPanel"));
    if (!panel || !panel->Message().endsWith(markup))
        return {};
    // The message follows the time it came at.
    return {nullptr, {}, panel, panel->Message()};
}

SShownText InstrumentModel(MainOutsideTextsTest& t, const QString& markup) {
    // Longer than any status bar is wide: the panel cuts it and its tip
    // reads it whole under the panel's title.
    const QString model = markup + QString(200, QLatin1Char('W'));
    t.sim->AnswerQuery("*IDN?", "Torvel," + model.toStdString() + ",100234,1.0");
    TestMain& m = t.Connected();
    if (!m.FConnected)
        return {};
    QLabel* panel = m.StatusPanels[0];
    return {panel, model, panel, QStringLiteral("Имя прибора\n") + model};
}

SShownText UploadedFile(MainOutsideTextsTest& t, const QString& markup) {
    TestMain& m = t.Connected();
    if (!m.FConnected)
        return {};
    // A file name holds no "/".
    QString name = markup;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name += QStringLiteral(".bin");
    const QString path = t.dir.filePath(name);
    if (!p9ktest::WriteFile(path.toStdString(), std::string(70000, '\x5A')) ||
        !m.AddFileToCatalogue(path, false))
        return {};
    m.LoadCatAction->trigger();
    QLabel* label = m.FCatLoadForm->LoadFileLabel;
    return {label, name, label, name};
}

TEST_P(MainOutsideTextsTest, ShownAsWritten) {
    p9ktest::ExpectShownAsWritten(*this, GetParam(), dir);
}

// A name wider than the upload window shows its start and its extension
// with "…" between, as plain text; its tip holds the name whole.
TEST_F(MainOutsideTextsTest, ALongUploadedFileNameShowsItsStartAndEnd) {
    ASSERT_TRUE(dir.isValid());
    TestMain& m = Connected();
    ASSERT_TRUE(m.FConnected);
    const QString start = QStringLiteral("<b>Start<u>&amp;");
    const QString name = start + QStringLiteral("_Long_name").repeated(20) + QStringLiteral("X.wv");
    const QString path = dir.filePath(name);
    ASSERT_TRUE(p9ktest::WriteFile(path.toStdString(), "{TYPE: SMU-WV}{WAVEFORM-5:#abcd}"));
    ASSERT_TRUE(m.AddFileToCatalogue(path, false));
    m.LoadCatAction->trigger();
    QLabel* label = m.FCatLoadForm->LoadFileLabel;
    const QString shown = label->text();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown.startsWith(start)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".wv"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), name.size());
    EXPECT_EQ(p9ktest::HoveredToolTipText(label), name);
    // Room enough for the whole name (a larger font, a wider panel): it is
    // shown whole.
    m.FCatLoadForm->show();
    label->resize(label->fontMetrics().horizontalAdvance(name) + 40, label->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text() == name; })) << label->text().toStdString();
    m.FCatLoadForm->hide();
}

INSTANTIATE_TEST_SUITE_P(Places, MainOutsideTextsTest,
                         ::testing::Values(SOutsidePlace{"status message tip", StatusMessage},
                                           SOutsidePlace{"instrument model panel", InstrumentModel},
                                           SOutsidePlace{"uploaded file name", UploadedFile}),
                         [](const auto& info) { return p9ktest::PlaceTestName(info.param.place); });

} // namespace main_outside_texts
