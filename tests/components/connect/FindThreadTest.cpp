// The search thread: descriptors taken apart within their buffer, resources
// turned into addresses, models, serial numbers and states, and the message
// that ends every search.
#include "FakeFindList.h"
#include "connect/FindThread.h"
#include "connect/FrameAddress.h"
#include "controls/KelListView.h"
#include "text/TextFunctions.h"
#include "ScopedSeam.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <QThread>
#include <algorithm>
#include <set>

namespace {

// A window that counts message 1524, remembers on which thread it arrived and
// reads the records it carries.
class Receiver : public QObject {
public:
    bool event(QEvent* e) override {
        // The type check makes the cast below valid. Everything else goes on to QObject, which
        // still needs its own events such as timers and deferred deletes.
        if (e->type() != QEvent::Type(CSearchDoneEvent::kType))
            return QObject::event(e);
        ++Done;
        // thread() is the thread this object was created on, so the flag is true when the message
        // came through that thread's event queue and false when the search thread called in
        // directly.
        OnGuiThread = QThread::currentThread() == thread();
        const auto& done = static_cast<const CSearchDoneEvent&>(*e);
        // Sized before the loop because GetItem writes through references into these elements.
        // Replacing the old contents means that Found holds the last message's records, while Done
        // keeps adding up.
        Found.assign(static_cast<std::size_t>(done.Count()), SDeviceInfo());
        for (int i = 0; i < done.Count(); ++i) {
            SDeviceInfo& d = Found[static_cast<std::size_t>(i)];
            done.GetItem(i, d.Address, d.Type, d.Serial, d.State, d.Extra);
        }
        return true;
    }
    int Done = 0;
    bool OnGuiThread = false;
    std::vector<SDeviceInfo> Found;
};

std::string Cp1251(const char* utf8) {
    return UtoA(QString::fromUtf8(utf8));
}

} // namespace

// Each row goes through both steps of a search without a thread: the descriptor is split at its
// NUL, then the two halves become one device record. In rows with kept false the four expected
// strings are not compared.
TEST(FindThreadTest, ResourcesBecomeAddressesModelsSerialsAndStates) {
    const struct {
        std::string resource;
        // The tabs separate the state word, the model with its serial number, and the address. An
        // empty string stands for a descriptor with no text, which is still kept and counts as
        // free.
        std::string info; // after the NUL, tab included
        // A list separated by spaces and matched in any case: "tcp" lets a TCPIP resource through
        // but not a USB one. GPIB is refused even when the list names it.
        const char* kinds;
        bool kept;
        const char* address;
        const char* type;
        // The part after the space, so "P9K-20" has no serial and " 77" yields neither model nor
        // serial. For USB the resource's own field wins: SN42 is expected although the text says
        // 999.
        const char* serial;
        // Free when the word is "free" in any case or is empty. A different word means busy, even
        // "FREED", which merely begins with it, or "LOCALHOST".
        const char* state;
    } cases[] = {
        {"ASRL3::INSTR", "\tfree\tP9K 123\t\t", "ASRL TCP USB", true, "COM3", "P9K", "123", "Свободен"},
        {"TCPIP0::10.0.0.7::8888::SOCKET", "\tfree\tP9K 123\t10.0.0.7\t", "TCP", true, "10.0.0.7", "P9K",
         "123", "Свободен"},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\t\tP9K 123\t10.0.0.7\t", "TCP", true, "10.0.0.7:5025", "P9K",
         "123", "Свободен"},
        {"TCPIP0::10.0.0.7::inst0::INSTR", "\tlab-pc\tP9K 123\t10.0.0.7\t", "TCP", true, "10.0.0.7:inst0",
         "P9K", "123", "Занят"},
        {"USB0::0x1234::0x5678::SN42::INSTR", "\tfree\tP9K 999\t\t", "USB", true,
         "USB0::0x1234::0x5678::SN42::INSTR", "P9K", "SN42", "Свободен"},
        {"GPIB0::5::INSTR", "\tfree\tP9K 1\t\t", "ASRL TCP USB GPIB", false, "", "", "", ""},
        {"ASRL3::INSTR", "\tfree\tP9K 1\t\t", "TCP", false, "", "", "", ""},
        {"USB0::0x1234::0x5678::SN42::INSTR", "\tfree\tP9K 1\t\t", "tcp", false, "", "", "", ""},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\tfree\tP9K-20\t10.0.0.7\t", "tcp", true, "10.0.0.7:5025",
         "P9K-20", "", "Свободен"},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\tfree\t 77\t10.0.0.7\t", "TCP", true, "10.0.0.7:5025", "", "",
         "Свободен"},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\tfree\t" + Cp1251("П9К 5") + "\t10.0.0.7\t", "TCP", true,
         "10.0.0.7:5025", "П9К", "5", "Свободен"},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "", "TCP", true, "10.0.0.7:5025", "", "", "Свободен"},
        // The state word in any case; only the word itself counts.
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\tFREE\tP9K 1\t10.0.0.7\t", "TCP", true, "10.0.0.7:5025", "P9K",
         "1", "Свободен"},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\tFree\tP9K 1\t10.0.0.7\t", "TCP", true, "10.0.0.7:5025", "P9K",
         "1", "Свободен"},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\tFREED\tP9K 1\t10.0.0.7\t", "TCP", true, "10.0.0.7:5025", "P9K",
         "1", "Занят"},
        {"TCPIP0::10.0.0.7::5025::SOCKET", "\tLOCALHOST\tP9K 1\t10.0.0.7\t", "TCP", true, "10.0.0.7:5025",
         "P9K", "1", "Занят"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource + " / " + c.info);
        const std::string descriptor = FakeFindList::Descriptor(c.resource, c.info);
        const SFoundResource found = ReadFindDescriptor(descriptor.data(), descriptor.size());
        SDeviceInfo info;
        // Preset so that the check at the end of the loop proves the conversion clears the field,
        // not just that it started out empty.
        info.Extra = QStringLiteral("untouched");
        ASSERT_EQ(ConvertFoundResource(found, QString::fromUtf8(c.kinds), info), c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(info.Address, QString::fromUtf8(c.address));
        EXPECT_EQ(info.Type, QString::fromUtf8(c.type));
        EXPECT_EQ(info.Serial, QString::fromUtf8(c.serial));
        EXPECT_EQ(info.State, QString::fromUtf8(c.state));
        EXPECT_TRUE(info.Extra.isEmpty());
    }
}

TEST(FindThreadTest, DescriptorIsReadWithinItsBuffer) {
    // A full resource without its NUL, and one whose text is cut off: nothing
    // past the buffer, no text from an earlier descriptor.
    const std::string full(256, 'R');
    // All 256 bytes are text, so the size has to end the resource. With no NUL found there is no
    // second half, and the text must come out empty.
    EXPECT_EQ(ReadFindDescriptor(full.data(), full.size()).Resource, full);
    EXPECT_EQ(ReadFindDescriptor(full.data(), full.size()).Info, "");
    // The NUL is appended as a character because a string built from a literal would stop at it.
    // The text loses its leading tab but keeps the inner one, and ends where the buffer does.
    const std::string cut = std::string("TCPIP::h::1::SOCKET") + '\0' + "\tfree\tP9K 1";
    EXPECT_EQ(ReadFindDescriptor(cut.data(), cut.size()).Info, "free\tP9K 1");
    const std::string bare = std::string("TCPIP::h::1::SOCKET") + '\0';
    EXPECT_EQ(ReadFindDescriptor(bare.data(), bare.size()).Info, "");
}

TEST(FindThreadTest, ADescriptorWithoutTextTakesNothingFromThePreviousOne) {
    FakeFindList fake;
    // The first descriptor fills every field and names a busy host, so anything left over from it
    // would show in the second record as P9K, 111 or a busy state.
    fake.Descriptors = {
        FakeFindList::Descriptor("TCPIP0::10.0.0.1::5025::SOCKET", "\tbusy-host\tP9K 111\t10.0.0.1\t"),
        std::string("TCPIP0::10.0.0.2::5025::SOCKET") + '\0'};
    Receiver window;
    // Declared after the window and the fake list, so it is destroyed before both of them.
    CFindThread thread(&window, QString(), QStringLiteral("TCP"));
    ASSERT_EQ(thread.ThreadStart(), 0);
    // qWaitFor runs the event loop while it waits, which is what lets the message posted by the
    // search thread reach the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Done == 1; }, 5000));
    ASSERT_EQ(window.Found.size(), 2u);
    const SDeviceInfo& second = window.Found[1];
    EXPECT_EQ(second.Address, QStringLiteral("10.0.0.2:5025"));
    EXPECT_EQ(second.Type, QString());
    EXPECT_EQ(second.Serial, QString());
    EXPECT_EQ(second.State, QStringLiteral("Свободен"));
}

TEST(FindThreadTest, EverySearchEndsWithTheMessageOnTheGuiThread) {
    const struct {
        const char* what;
        ViStatus open;
        ViStatus find;
        int descriptors;
        // Which viFindNext calls fail. With three descriptors one failure leaves two records, and
        // the search must still send its message and close both handles.
        std::set<int> failingNext;
        int count;
    } cases[] = {
        {"no resource manager", VI_ERROR_LIBRARY_NFOUND, VI_SUCCESS, 3, {}, 0},
        {"viFindRsrc fails", VI_SUCCESS, VI_ERROR_INV_OBJECT, 3, {}, 0},
        {"nothing found", VI_SUCCESS, VI_SUCCESS, 0, {}, 0},
        {"three found", VI_SUCCESS, VI_SUCCESS, 3, {}, 3},
        {"a failing viFindNext loses one", VI_SUCCESS, VI_SUCCESS, 3, {1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFindList fake;
        fake.OpenStatus = c.open;
        fake.FindStatus = c.find;
        fake.FailingNext = c.failingNext;
        for (int i = 0; i < c.descriptors; ++i)
            fake.Descriptors.push_back(
                FakeFindList::Descriptor("TCPIP0::10.0.0." + std::to_string(i + 1) + "::5025::SOCKET",
                                         "\tfree\tP9K " + std::to_string(i)));
        Receiver window;
        CFindThread thread(&window, QString(), QStringLiteral("TCP"));
        ASSERT_EQ(thread.ThreadStart(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.Done == 1; }, 5000));
        EXPECT_TRUE(window.OnGuiThread);
        EXPECT_EQ(window.Found.size(), static_cast<std::size_t>(c.count));
        // Read as soon as the message is in, without waiting for the thread to end, so the thread
        // must zero its handle and close what it opened before it posts.
        EXPECT_EQ(thread.ResourceManager.load(), 0u);
        const auto closes = [&](ViObject h) { return std::count(fake.Closes.begin(), fake.Closes.end(), h); };
        // A resource manager that opened is closed exactly once, whether or not the find
        // succeeded. After a failed open there is no handle to close.
        EXPECT_EQ(closes(FakeFindList::kRM), c.open == VI_SUCCESS ? 1 : 0);
        // A positive count stands for a find that returned a list. The failed find and the empty
        // one both expect zero records and so no close.
        EXPECT_EQ(closes(FakeFindList::kList), c.count > 0 ? 1 : 0);
    }
}

TEST(FindThreadTest, WithoutAnyLibraryTheSearchFindsNothing) {
    // Declared before the scoped value that borrows its function pointer, so it outlives the
    // borrowing.
    DynamicVisa none("/nonexistent/none.so");
    // The unbound fallback.
    const p9ktest::ScopedValue unbound(PackageVisa().viOpenDefaultRM, none.viOpenDefaultRM);
    Receiver window;
    CFindThread thread(&window, QString(), QStringLiteral("TCP"));
    ASSERT_EQ(thread.ThreadStart(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Done == 1; }, 5000));
    EXPECT_TRUE(window.Found.empty());
}

// The message keeps the results it was given, whatever the thread does next:
// a later search's records are not the earlier message's.
TEST(FindThreadTest, TheMessageCarriesItsOwnResults) {
    FakeFindList fake;
    fake.Descriptors = {FakeFindList::Descriptor("TCPIP0::10.0.0.1::5025::SOCKET", "\tfree\tP9K 1\t\t")};
    // A window that keeps the first message unread until the second search ends.
    class Holder : public QObject {
    public:
        bool event(QEvent* e) override {
            if (e->type() != QEvent::Type(CSearchDoneEvent::kType))
                return QObject::event(e);
            const auto& done = static_cast<const CSearchDoneEvent&>(*e);
            Counts.push_back(done.Count());
            QString a, t, s, st, x;
            // With no records GetItem would leave the strings empty, so each message adds one
            // entry to both lists and their indexes stay in step.
            done.GetItem(0, a, t, s, st, x);
            Addresses.push_back(a);
            return true;
        }
        std::vector<int> Counts;
        QStringList Addresses;
    } window;
    // Each search is waited for without delivering events, so both messages
    // wait in the queue until both searches have ended.
    const auto endsUndelivered = [](CFindThread& t) {
        // Polls instead of calling qWaitFor, which would deliver the first message before the
        // second search has run.
        QElapsedTimer clock;
        clock.start();
        while (t.Active())
            if (clock.elapsed() > 5000)
                return false;
        return true;
    };
    CFindThread thread(&window, QString(), QStringLiteral("TCP"));
    ASSERT_EQ(thread.ThreadStart(), 0);
    ASSERT_TRUE(endsUndelivered(thread));
    // Replaced after the first search has ended, so the list does not change under a running
    // thread.
    fake.Descriptors = {FakeFindList::Descriptor("TCPIP0::10.0.0.2::5025::SOCKET", "\tfree\tP9K 2\t\t"),
                        FakeFindList::Descriptor("TCPIP0::10.0.0.3::5025::SOCKET", "\tfree\tP9K 3\t\t")};
    ASSERT_EQ(thread.ThreadStart(), 0);
    ASSERT_TRUE(endsUndelivered(thread));
    // Confirms that both messages are still queued. Had the first been read already, the
    // comparison below would prove nothing.
    EXPECT_TRUE(window.Counts.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Counts.size() == 2; }, 5000));
    EXPECT_EQ(window.Counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(window.Addresses, (QStringList{"10.0.0.1:5025", "10.0.0.2:5025"}));
}

TEST(FindThreadTest, GetItemOutsideTheResultsLeavesTheOutputs) {
    SDeviceInfo one;
    one.Address = QStringLiteral("10.0.0.1:5025");
    const CSearchDoneEvent done(3, {one});
    ASSERT_EQ(done.Count(), 1);
    // The nearest indexes on either side of the valid range: with one record, -1 and 1.
    for (int index : {-1, done.Count()}) {
        // Five different values, so an output that was cleared, overwritten or swapped with
        // another shows up.
        QString a = "a", t = "t", s = "s", st = "st", x = "x";
        done.GetItem(index, a, t, s, st, x);
        EXPECT_EQ(QStringList({a, t, s, st, x}), QStringList({"a", "t", "s", "st", "x"}));
    }
    QString a, t, s, st, x;
    done.GetItem(0, a, t, s, st, x);
    EXPECT_EQ(a, one.Address);
}

TEST(FindThreadTest, AddDeviceRowOnThreeRowsCaptionsFour) {
    TKelListView list;
    for (int i = 0; i < 3; ++i)
        TFrameAddress::AddDeviceRow(&list, {"d", "h", "t", "s", "st"});
    TFrameAddress::AddDeviceRow(&list, {"desc", "host", "type", "serial", "state"});
    ASSERT_EQ(list.ItemCount(), 4);
    QTreeWidgetItem* row = list.Item(3);
    // The number column is the row's position counted from one, so the row at index 3 reads "4"
    // and the five given texts start at column 1.
    EXPECT_EQ(row->text(0), QStringLiteral("4"));
    EXPECT_EQ(list.ImageIndex(3), -1);
    EXPECT_EQ(QStringList({row->text(1), row->text(2), row->text(3), row->text(4), row->text(5)}),
              QStringList({"desc", "host", "type", "serial", "state"}));
}
