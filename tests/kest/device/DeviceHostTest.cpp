// The application seam of the instrument layer: the upload progress event and
// the numbered-placeholder format of the failure box.
#include "device/DeviceHost.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stands in for the main window and keeps both parameters of each progress event in order of
// arrival. The cast below rests on the event type number alone, so nothing else may be posted here
// under that number.
class ProgressReceiver : public QObject {
public:
    std::vector<long long> Received;
    std::vector<int> WParams;

protected:
    void customEvent(QEvent* event) override {
        if (event->type() == static_cast<QEvent::Type>(WM_UPLOAD_PROGRESS)) {
            auto* progress = static_cast<CUploadProgressEvent*>(event);
            Received.push_back(progress->LParam);
            WParams.push_back(progress->WParam);
        }
    }
};

TEST(DeviceHostTest, ProgressGoesToTheMainWindowAsEvent1624) {
    CDeviceHost& host = CDeviceHost::Current();
    host.PostUploadProgress(5); // no main window: nothing to post to
    ProgressReceiver window;
    CDeviceHost::SetMainWindow(&window);
    host.PostUploadProgress(65536);
    host.PostUploadProgress(3428);
    // Posted events wait in the queue until this call. The 5 posted before there was a window must
    // not turn up among them.
    host.ProcessEvents();
    EXPECT_EQ(window.Received, (std::vector<long long>{65536, 3428}));
    EXPECT_EQ(window.WParams, (std::vector<int>{0, 0}));
    // The target is static and outlives this test, so it is cleared here.
    CDeviceHost::SetMainWindow(nullptr);
}

TEST(DeviceHostTest, MainWindowGoneLeavesNoDanglingTarget) {
    {
        ProgressReceiver window;
        CDeviceHost::SetMainWindow(&window);
    }
    // The window was destroyed without being unset, so the target must have become null by itself.
    EXPECT_EQ(CDeviceHost::MainWindow(), nullptr);
    CDeviceHost::Current().PostUploadProgress(1);
    QCoreApplication::processEvents();
}

TEST(FormatNumberedTest, ReplacesEveryNumberedPlaceholder) {
    struct Case {
        const char* format;
        const char* expected;
    };
    // %0 takes the text "file", and %1 to %4 take the numbers 1 to 4. %5 has no value and a bare %
    // no digit, so both stay as written.
    const Case cases[] = {
        {"Ошибка установки списка частот", "Ошибка установки списка частот"},
        {"%0: %1 of %2, %3/%4", "file: 1 of 2, 3/4"},
        {"%1 and %1 again", "1 and 1 again"},
        {"100% done %5 %", "100% done %5 %"},
        {"%0%0", "filefile"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumbered(QString::fromUtf8(c.format), QStringLiteral("file"), 1, 2, 3, 4),
                  QString::fromUtf8(c.expected))
            << c.format;
    // A value that itself holds a placeholder is not expanded again.
    EXPECT_EQ(FormatNumbered(QStringLiteral("%0 %1"), QStringLiteral("%1"), 7), QStringLiteral("%1 7"));
}

} // namespace
