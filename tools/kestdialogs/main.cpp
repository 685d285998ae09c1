// Dialog pictures of the control program: each dialog shown with sample
// contents and written as a PNG into the folder given.
//   kest_dialog_shots <folder>
#include "PromptScript.h"
#include "packet/Packetparams.h"
#include "settings/About.h"
#include "settings/Settingsform.h"
#include "superuser/Changepassunit.h"
#include "superuser/Passqueryform.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <cstdio>

namespace {

// Set in main before the first shot. Shoot joins it to a name with a slash, so folder "out" and
// name "about" give out/about.png.
QString gShotFolder;

void Shoot(QWidget* w, const QString& name) {
    w->show();
    // Showing a window posts layout and paint events, and handling these can post more, so several
    // passes run before the picture is taken.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString file = gShotFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    // A picture that cannot be written is reported and the run goes on; the exit code stays 0.
    if (!w->grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    w->hide();
}

// The packet editor as the operator leaves it: four pulses, one off, a
// period shorter than the total.
void ShootPacketEditor(EKelTheme theme, const QString& name) {
    // A picture in the wrong theme is still drawn, and the failure said.
    if (QString why; SetKelTheme(theme, &why) != 0)
        std::fprintf(stderr, "the theme was not switched: %s\n", qPrintable(why));
    UpdateStyleManagerTheme();
    TPacketParamsForm form(nullptr);
    std::vector<SPulse> pulses(4);
    const double taus[] = {1e-6, 2e-6, 0.5e-6, 3e-6};
    for (size_t i = 0; i < pulses.size(); ++i) {
        pulses[i].Tau = taus[i];
        // The three enabled pulses get periods of 5e-6, 10e-6 and 15e-6, together 30e-6 against
        // the 20e-6 passed to Execute below.
        pulses[i].Period = taus[i] * 5;
        pulses[i].Q = 5;
        pulses[i].Enabled = i != 2;
    }
    double period = 20e-6;
    bool accepted = false;
    Torvel::PromptScript script;
    // The picture is taken inside the reply, while Execute is still running with these pulses. The
    // reply has to be set before Execute is called.
    script.ReplyWith([&](const Torvel::PromptRequest&) {
        Shoot(&form, name);
        return Torvel::PromptReply{};
    });
    form.Execute(pulses, period, 2e-8, accepted);
}

} // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform plugin while it is constructed, so this has to come first. A
    // platform set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Counted after QApplication is made, because it removes the options it knows, such as
    // -platform, from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kest_dialog_shots <folder>\n");
        return 2;
    }
    gShotFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(gShotFolder);
    // Declared before the forms, so it is destroyed after them.
    TKelAppStyler styler;
    SetStyleManager(&styler);

    ShootPacketEditor(ktDark, QStringLiteral("packet-dark"));
    ShootPacketEditor(ktLight, QStringLiteral("packet-light"));
    // The second editor picture left the light theme on; the remaining dialogs are taken in the
    // dark one.
    if (QString why; SetKelTheme(ktDark, &why) != 0)
        std::fprintf(stderr, "the theme was not switched: %s\n", qPrintable(why));
    UpdateStyleManagerTheme();

    TSettingForm settings(nullptr);
    settings.DirEdit->setText(QStringLiteral("/home/operator/Documents/Torvel Kest/Data"));
    Shoot(&settings, QStringLiteral("settings"));

    TAboutForm about(nullptr, QCoreApplication::applicationDirPath() + QStringLiteral("/Kest.dat"));
    about.FillVersionTexts();
    Shoot(&about, QStringLiteral("about"));

    TPassForm pass(nullptr);
    pass.PassEdit->setText(QStringLiteral("sample"));
    Shoot(&pass, QStringLiteral("password-query"));
    TChangePassForm change(nullptr);
    for (QLineEdit* e : {change.OldPassEdit, change.NewPassEdit, change.ConfirmPassEdit})
        e->setText(QStringLiteral("sample"));
    Shoot(&change, QStringLiteral("password-change"));
    return 0;
}
