// Test main for widget tests: one QApplication on the offscreen platform.
#include "TestTimeLimit.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <gmock/gmock.h>

namespace {

// Once the application has been told to quit outside a loop of a test's own
// (by a timer an earlier test left behind, say), every later event loop, a
// modal dialog's included, returns at once: the tests of one program would
// then fail by their order. The test during which it happened fails by name,
// and the next one starts with a usable loop again.
class QuitLeftCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
        if (probe.exec() != -1)
            return;
        ADD_FAILURE() << "the application was told to quit while this test ran, outside a message loop "
                         "of its own (a timer an earlier test left behind?): modal loops return at once";
        // Its own loop, once run, takes the quit back.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new QuitLeftCheck);
    p9ktest::InstallTestTimeLimit();
    return RUN_ALL_TESTS();
}
