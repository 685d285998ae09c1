// Texts of files and instruments in the package's labels and tips are shown
// as written: markup in them is not obeyed and an image they name is never
// read (a FIFO would hold the window for good).
#include "ShownAsWritten.h"
#include "PromptScript.h"
#include "matrix/MatrixFile.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "status/KelStatusBar.h"

#include <QBoxLayout>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace component_outside_texts {

using p9ktest::SShownText;

class OutsideTextsTest;
using SOutsidePlace = p9ktest::SOutsidePlace<OutsideTextsTest>;

class OutsideTextsTest : public ::testing::TestWithParam<SOutsidePlace> {
public:
    OutsideTextsTest() {
        savedClock = TKelStatusBar::SetClock([] { return QDateTime(QDate(2026, 12, 14), QTime(16, 5, 9)); });
        savedLanguage = TKelStatusBar::SetLanguageProvider([] { return QStringLiteral("ru"); });
    }
    ~OutsideTextsTest() override {
        window.reset();
        TKelStatusBar::SetClock(savedClock);
        TKelStatusBar::SetLanguageProvider(savedLanguage);
    }
    void Show() {
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
    }
    TKelStatusBar::TClock savedClock;
    TKelStatusBar::TLanguageProvider savedLanguage;
    Torvel::PromptScript prompts;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

// A matrix file whose path and comment line carry the markup, opened by the
// operator from the editor's tool bar.
TFrameEditMatrix* OpenedMatrix(OutsideTextsTest& t, const QString& markup, QString* path) {
    auto* layout = new QVBoxLayout(t.window.get());
    auto* frame = new TFrameEditMatrix(t.window.get());
    layout->addWidget(frame);
    frame->SetFlags(emfAllowEdit | emfShowInfo);
    frame->SetSize(1, 2);
    t.window->resize(1600, 500);
    t.Show();
    // The "/" in the markup make folders of the path.
    *path = t.dir.path() + QLatin1Char('/') + markup + QStringLiteral(".txt");
    if (!QDir().mkpath(QFileInfo(*path).path()) ||
        SaveCustomMatrixToFile(frame, *path, QStringLiteral("! ") + markup, 0) != 0)
        return nullptr;
    frame->OnOpen = [frame](const QString& file, QString& info, bool& ok) {
        ok = LoadCustomMatrixFromFile(frame, file, &info, 0, false) == 0;
    };
    t.prompts.ReplyFile(*path);
    auto* open = qobject_cast<QToolButton*>(frame->AdvToolBar1->widgetForAction(frame->ActionOpen));
    if (!open)
        return nullptr;
    QTest::mouseClick(open, Qt::LeftButton);
    return frame->GetFileName() == *path ? frame : nullptr;
}

SShownText MatrixFileName(OutsideTextsTest& t, const QString& markup) {
    QString path;
    TFrameEditMatrix* frame = OpenedMatrix(t, markup, &path);
    if (!frame)
        return {};
    return {frame->LabelFilename, QStringLiteral("Имя файла: ") + path, nullptr, {}};
}

SShownText MatrixComment(OutsideTextsTest& t, const QString& markup) {
    QString path;
    TFrameEditMatrix* frame = OpenedMatrix(t, markup, &path);
    if (!frame)
        return {};
    return {frame->LabelInfo, markup, nullptr, {}};
}

TKelStatusPanel* BarPanel(OutsideTextsTest& t) {
    t.window->resize(800, 300);
    auto* bar = new TKelStatusBar(t.window.get());
    t.Show();
    TKelStatusPanel* panel = bar->Panels()->Add();
    panel->SetWidth(400);
    return panel;
}

SShownText StatusPanelText(OutsideTextsTest& t, const QString& markup) {
    TKelStatusPanel* panel = BarPanel(t);
    panel->SetText(markup);
    return {panel->Label(), markup, nullptr, {}};
}

SShownText StatusPanelHint(OutsideTextsTest& t, const QString& markup) {
    TKelStatusPanel* panel = BarPanel(t);
    panel->SetText(QStringLiteral("P9K"));
    panel->SetHint(markup);
    return {nullptr, {}, panel->Label(), markup};
}

TEST_P(OutsideTextsTest, ShownAsWritten) {
    p9ktest::ExpectShownAsWritten(*this, GetParam(), dir);
}

INSTANTIATE_TEST_SUITE_P(Places, OutsideTextsTest,
                         ::testing::Values(SOutsidePlace{"matrix file name", MatrixFileName},
                                           SOutsidePlace{"matrix comment", MatrixComment},
                                           SOutsidePlace{"status bar panel", StatusPanelText},
                                           SOutsidePlace{"status bar panel hint", StatusPanelHint}),
                         [](const auto& info) { return p9ktest::PlaceTestName(info.param.place); });

} // namespace component_outside_texts
