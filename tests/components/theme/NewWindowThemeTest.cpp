// Every window of the package takes the current theme when it is made: with
// the dark theme current, a new window's panels, buttons and list headers are
// dark at once, before any theme change restyles it.
#include "ThemeFaces.h"
#include "connect/FormConnect.h"
#include "help/HelpWindow.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "panels/PanelsVisibilityForm.h"
#include "wizard/CustomWizard.h"
#include "wizard/FormSimpleInstruction.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(NewWindowTheme, ANewWindowIsDarkAtOnceUnderTheDarkTheme) {
    p9ktest::ExpectDarkAtOnce({
        {"connection dialog",
         [] {
             return std::make_unique<TFormConnect>(nullptr, QString(), QStringLiteral("Подключение"), "P9K");
         }},
        {"segment dialog", [] { return std::make_unique<TFormAdditionSegment>(nullptr); }},
        {"wizard",
         [] {
             auto w = std::make_unique<TCustomWizard>(nullptr);
             w->SetTreeVisible(true);
             return w;
         }},
        {"instruction dialog", [] { return std::make_unique<TFormInstruction>(nullptr); }},
        {"matrix editor",
         [] {
             auto host = std::make_unique<QWidget>();
             auto* frame = new TFrameEditMatrix(host.get());
             frame->SetSize(2, 3);
             frame->resize(500, 420);
             host->resize(500, 420);
             return host;
         }},
        {"panel visibility form", [] { return std::make_unique<TPanelsVisibilityForm>(nullptr); }},
        {"help window", [] { return std::make_unique<THelpWindow>(nullptr); }},
    });
}

} // namespace
