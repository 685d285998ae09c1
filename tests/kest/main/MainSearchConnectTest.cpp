// End to end: three simulated generators listed by the connection dialog's
// search (the package's VISA binding answers with their descriptors), a
// double click connects to the second, and the reopened dialog marks it.
#include "FakeFindList.h"
#include "MainFixture.h"
#include "SimFixture.h"
#include "TestFiles.h"

#include "connect/FindThread.h"
#include "connect/FormConnect.h"

#include <QLabel>
#include <QTest>
#include <string>
#include <vector>

namespace {

// Only the serial departs from the defaults; it is what tells the three simulators apart in the
// list, the status bar and the identity reply.
p9ksim::SimOptions WithSerial(const char* serial) {
    p9ksim::SimOptions o;
    o.identity.serial = serial;
    return o;
}

class SearchConnectTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The find list the library would give for the simulators, one descriptor each.
        const std::pair<p9ksim::SimFixture*, const char*> sims[] = {
            {&sim1, "5001"}, {&sim2, "5002"}, {&sim3, "5003"}};
        // The ports are read from simulators already constructed as members. Each descriptor pairs
        // a resource string with tab-separated fields, and the order here is the row order the
        // test expects.
        for (const auto& [sim, serial] : sims)
            finds.Descriptors.push_back(
                FakeFindList::Descriptor("TCPIP0::127.0.0.1::" + std::to_string(sim->Port()) + "::SOCKET",
                                         std::string("\tfree\tP9K ") + serial + "\t127.0.0.1\t"));
    }
    static QString Host(const p9ksim::SimFixture& sim) {
        return QStringLiteral("127.0.0.1:") + QString::number(sim.Port());
    }
    FakeFindList finds;
    p9ksim::SimFixture sim1{WithSerial("5001")}, sim2{WithSerial("5002")}, sim3{WithSerial("5003")};
};

// Texts run from the top row down, so comparing the result checks the order of the rows as well as
// their contents.
QStringList ColumnOf(TKelListView* list, int column) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
        out << list->Item(i)->text(column);
    return out;
}

} // namespace

TEST_F(SearchConnectTest, TheDialogListsTheSimulatorsAndADoubleClickConnectsToTheSecond) {
    TestMain& m = Shown();
    QStringList listed, hosts;
    // The reply runs while the action below is being triggered and fills the two lists by
    // reference. A prompt other than the connection dialog gets the default reply.
    prompts.ReplyWith([&](const Torvel::PromptRequest& r) {
        Torvel::PromptReply reply;
        auto* dialog = qobject_cast<TFormConnect*>(r.dialog);
        if (!dialog)
            return reply;
        dialog->show();
        TKelListView* found = dialog->AddressFrame->FindList;
        // A search that does not finish within 10 s leaves both lists empty, so the comparisons
        // after the trigger fail instead of the test hanging.
        if (!QTest::qWaitFor([&] { return found->ItemCount() == 3 && found->isEnabled(); }, 10000))
            return reply;
        listed = ColumnOf(found, 1);
        hosts = ColumnOf(found, 2);
        // Rows count from 0, so this is serial 5002. The rectangle is in viewport coordinates,
        // hence the events go to the viewport.
        const QPoint at = found->visualItemRect(found->Item(1)).center();
        QTest::mousePress(found->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(found->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(found->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 10000));
        reply.result = dialog->result();
        return reply;
    });
    m.ConnectAction->trigger();
    EXPECT_EQ(listed, QStringList({"P9K 5001", "P9K 5002", "P9K 5003"}));
    EXPECT_EQ(hosts, QStringList({Host(sim1), Host(sim2), Host(sim3)}));
    ASSERT_TRUE(m.FConnected);
    // The identity query must be the first command sim2 receives, while sim1's empty log shows
    // that being listed sends an instrument nothing.
    const auto log = sim2->CommandLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "*IDN?");
    EXPECT_TRUE(sim1->CommandLog().empty());
    EXPECT_EQ(m.StatusPanels[1]->text(), QStringLiteral("с/н: 5002"));

    // Reopened while connected: the status page, then OK lists the
    // instruments again with the connected one marked.
    TFormConnect* dialog = m.FConnectForm;
    ASSERT_NE(dialog, nullptr);
    dialog->SetState(ecsConnected);
    dialog->show();
    QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton);
    TKelListView* found = dialog->AddressFrame->FindList;
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->ItemCount() == 3 && found->isEnabled(); }, 10000));
    EXPECT_EQ(ColumnOf(found, 5), QStringList({"Свободен", "Подключен", "Свободен"}));
    dialog->hide();

    // An independent VISA (pyvisa with its pure-Python backend) opens a
    // listed address as a raw socket resource and reads the identity.
    ASSERT_EQ(hosts.size(), 3);
    const std::string resource = "TCPIP::" + hosts[2].section(u':', 0, 0).toStdString() +
                                 "::" + hosts[2].section(u':', 1, 1).toStdString() + "::SOCKET";
    EXPECT_EQ(resource, sim3.Resource());
    // A raw socket marks no end of message, so both terminators are given. The doubled backslashes
    // leave the newline escapes for Python to read.
    const char* const script = "import sys, pyvisa\n"
                               "rm = pyvisa.ResourceManager('@py')\n"
                               "i = rm.open_resource(sys.argv[1], read_termination='\\n',\n"
                               "                     write_termination='\\n', timeout=5000)\n"
                               "print(i.query('*IDN?'))\n"
                               "i.close()\n";
    std::string identity;
    // Quoting keeps the multi-line script one shell argument; the resource follows it as
    // sys.argv[1].
    EXPECT_EQ(p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script) + " " +
                                      p9ktest::ShellQuote(resource),
                                  &identity),
              0);
    // The commas on both sides make the serial match as a whole field.
    EXPECT_NE(identity.find(",5003,"), std::string::npos) << identity;
    const auto log3 = sim3->CommandLog();
    ASSERT_FALSE(log3.empty());
    EXPECT_EQ(log3.back(), "*IDN?");
}
