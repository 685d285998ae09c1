// Superuser mode against the simulated generator, seen as secure through a
// device whose secure-mode answer is true: connecting hides the values, the
// log-in shows the stored settings and the log-out hides them again.
#include "SimMainFixture.h"

#include "TestFiles.h"
#include "controls/KelComboBox.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "superuser/Passqueryform.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

class SuperuserSimTest : public SimMainTest {};

} // namespace

TEST_F(SuperuserSimTest, ConnectingHidesLogInShowsLogOutHides) {
    p9ktest::TempFolder folder;
    const std::string secure = folder.File("secure");
    // A file written by our own writer (its format is checked against Python
    // in the superuser tests): it must exist before it is rewritten.
    ASSERT_TRUE(p9ktest::WriteFile(secure, "x"));
    TestMain& m =
        Make({QStringLiteral("Kest.dat"), QStringLiteral("-a"), QString::fromStdString(sim.Address())});
    m.FSecureFile = QString::fromStdString(secure);
    ASSERT_EQ(m.WriteSuperuserPassword(QStringLiteral("sim-pass")), 0);
    UseSecureDevice(m);
    m.show();
    m.FirstActivateTimerTimer();
    ASSERT_TRUE(m.FConnected);
    ASSERT_TRUE(m.FSecureDevice);
    struct View {
        bool restricted;
        QString centre;
        bool centreEnabled;
        bool menu;
    };
    const auto view = [&m] {
        return View{m.FRestricted, m.edtCenter->Edit()->text(), m.edtCenter->isEnabled(),
                    m.SuperUserMI->menuAction()->isEnabled()};
    };
    View hidden = view();
    EXPECT_TRUE(hidden.restricted);
    EXPECT_TRUE(hidden.centre.isEmpty());
    EXPECT_FALSE(hidden.centreEnabled);
    EXPECT_TRUE(hidden.menu);

    prompts.ReplyWith([](const Torvel::PromptRequest& r) {
        auto* f = dynamic_cast<TPassForm*>(r.dialog);
        Torvel::PromptReply reply;
        if (!f)
            return reply;
        f->show();
        QTest::keyClicks(f->PassEdit, QStringLiteral("sim-pass"));
        QTest::mouseClick(f->OkButton, Qt::LeftButton);
        reply.result = f->result();
        return reply;
    });
    m.PassSuperuserAction->trigger();
    const View shown = view();
    EXPECT_FALSE(shown.restricted);
    EXPECT_FALSE(shown.centre.isEmpty());
    EXPECT_TRUE(shown.centreEnabled);

    m.ExitSupermodeAction->trigger();
    hidden = view();
    EXPECT_TRUE(hidden.restricted);
    EXPECT_TRUE(hidden.centre.isEmpty());
    EXPECT_FALSE(hidden.centreEnabled);
}
