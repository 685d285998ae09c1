// The save dialog of the prompt hook with default suffixes: a name typed
// without one names the existing file it would replace, so the dialog's own
// question is asked about that file; the suffix follows the chosen filter.
#include "core/PromptHook.h"
#include "SaveDialogDriver.h"
#include "TestFiles.h"

#include <QDir>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

namespace save_dialog_suffix_test {

TEST(SaveDialogSuffix, ANameWithoutSuffixIsAskedAboutAsTheFileItReplaces) {
    const struct {
        const char* name;
        QString filter;
        QStringList suffixes;
        const char* existing; // the file already there
        const char* chosen;   // the file a Yes saves to
    } cases[] = {
        {"one filter", QStringLiteral("PPL (*.ppl)"), {QStringLiteral("ppl")}, "keep.ppl", "keep.ppl"},
        {"the first of two",
         QStringLiteral("SRF (*.srf);;CSV (*.csv)"),
         {QStringLiteral("srf"), QStringLiteral("csv")},
         "keep.srf",
         "keep.srf"},
    };
    for (const auto& c : cases) {
        for (const int button : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
            SCOPED_TRACE(std::string(c.name) + (button == QMessageBox::No ? ", No" : ", Yes"));
            p9ktest::TempFolder dir;
            const std::string existing = dir.File(c.existing);
            ASSERT_TRUE(p9ktest::WriteFile(existing, "ORIG\r\n"));
            Torvel::PromptRequest r;
            r.kind = Torvel::PromptKind::SaveFile;
            r.caption = QStringLiteral("Save");
            r.filter = c.filter;
            r.defaultSuffixes = c.suffixes;
            const QString folder = QString::fromStdString(dir.Path());
            const p9ktest::SSaveDialogRun run =
                p9ktest::RunSaveDialog(r, folder, QStringLiteral("keep"), button);
            ASSERT_EQ(run.questions.size(), 1);
            EXPECT_TRUE(run.questions[0].contains(QString::fromLatin1(c.existing)))
                << run.questions[0].toStdString();
            if (button == QMessageBox::No) {
                EXPECT_TRUE(run.reply.files.isEmpty());
            } else {
                ASSERT_EQ(run.reply.files.size(), 1);
                EXPECT_EQ(run.reply.files[0], QDir(folder).filePath(QString::fromLatin1(c.chosen)));
                EXPECT_EQ(run.reply.filterIndex, 1);
            }
            EXPECT_EQ(p9ktest::ReadFile(existing), "ORIG\r\n");
        }
    }
}

} // namespace save_dialog_suffix_test
