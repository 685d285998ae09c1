#include "core/Translate.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// Russian source texts are their own msgids: an untranslated text comes back
// byte for byte, and the compiled catalogues sit beside the executables.
TEST(Translate, SourceTextComesBackUnchangedAndCataloguesAreBeside) {
    Torvel::UseLanguage("ru");
    EXPECT_EQ(Torvel::Translate("KelComp", "Подтверждение закрытия программы"),
              QString::fromUtf8("Подтверждение закрытия программы"));
    EXPECT_TRUE(Torvel::Translate("KelComp", "").isEmpty());
    for (const char* d : {"KelComp", "LauncherTrans", "Kest"})
        EXPECT_TRUE(QFileInfo::exists(Torvel::ExecutableDir() + "/locale/ru/LC_MESSAGES/" + d + ".mo")) << d;
}
