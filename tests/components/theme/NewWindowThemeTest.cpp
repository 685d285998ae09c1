// Every window of the package takes the current theme when it is made: with
// the dark theme current, a new window's panels, buttons and list headers are
// dark at once, before any theme change restyles it.
#include "ThemeFaces.h"
#include "connect/FormConnect.h"
#include "connect/FormEditItem.h"
#include "core/PromptHook.h"
#include "help/HelpWindow.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "panels/PanelsVisibilityForm.h"
#include "wizard/CustomWizard.h"
#include "wizard/FormSimpleInstruction.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A file dialog the prompt handler would run for a request of the kind.
std::unique_ptr<QWidget> FileDialog(Torvel::PromptKind kind, const QString& folder) {
    Torvel::PromptRequest r;
    r.kind = kind;
    r.caption = QStringLiteral("Выбор директории для сохранения");
    r.directory = folder;
    if (kind != Torvel::PromptKind::Folder)
        r.filter = QStringLiteral("Список профилей (*.p9p);;Все файлы (*)");
    return Torvel::MakeFileDialog(r);
}

TEST(NewWindowTheme, ANewWindowIsDarkAtOnceUnderTheDarkTheme) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The entry dialog is a window of its own over the connection dialog.
    std::unique_ptr<TFormConnect> owner;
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
        {"entry dialog",
         [&] {
             owner = std::make_unique<TFormConnect>(nullptr, QString(), QStringLiteral("Подключение"), "P9K");
             return std::make_unique<TFormEditItem>(owner.get());
         }},
        {"open dialog", [&] { return FileDialog(Torvel::PromptKind::OpenFile, folder.path()); }},
        {"save dialog", [&] { return FileDialog(Torvel::PromptKind::SaveFile, folder.path()); }},
        {"folder browser", [&] { return FileDialog(Torvel::PromptKind::Folder, folder.path()); }},
    });
}

} // namespace
