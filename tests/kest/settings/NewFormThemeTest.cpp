// Every form of the program takes the current theme when it is made: with the
// dark theme current, a new form's panels, buttons and list headers are dark
// at once.
#include "ThemeFaces.h"
#include "main/CatLoadPrgsForm.h"
#include "main/ListEditorForm.h"
#include "packet/Packetparams.h"
#include "profiles/ProfCommentForm.h"
#include "settings/About.h"
#include "settings/Settingsform.h"
#include "superuser/Changepassunit.h"
#include "superuser/Passqueryform.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(NewFormTheme, ANewFormIsDarkAtOnceUnderTheDarkTheme) {
    p9ktest::ExpectDarkAtOnce({
        {"profile comment", [] { return std::make_unique<TProfCommentForm>(nullptr); }},
        {"settings", [] { return std::make_unique<TSettingForm>(nullptr); }},
        {"about",
         [] {
             return std::make_unique<TAboutForm>(nullptr, QCoreApplication::applicationDirPath() +
                                                              QStringLiteral("/Kest.dat"));
         }},
        {"password query", [] { return std::make_unique<TPassForm>(nullptr); }},
        {"password change", [] { return std::make_unique<TChangePassForm>(nullptr); }},
        {"catalogue upload progress", [] { return std::make_unique<TCatLoadPrgsForm>(nullptr); }},
        {"list segment", [] { return std::make_unique<TListEditorForm>(nullptr); }},
        {"packet editor", [] { return std::make_unique<TPacketParamsForm>(nullptr); }},
    });
}

} // namespace
