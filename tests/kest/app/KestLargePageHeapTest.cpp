// The control program as the operator starts it builds its window in a
// heap advised to be held in 2 MiB pages (each 4 KiB fault is costly on the
// virtual machines it runs on); under the address checker, whose heap is
// its own, the heap is left as it is.
#include "KestProgramEnvironment.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KEST_TEST_HEAP_IS_THE_CHECKERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_TEST_HEAP_IS_THE_CHECKERS 1
#endif
#endif

namespace {

// The bytes of the process's heap mappings the kernel marks as advised for
// large pages ("hg" among their flags).
std::size_t HeapBytesAdvisedForLargePages(qint64 pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::size_t advised = 0;
    std::size_t mappingBytes = 0;
    bool heap = false;
    std::string line;
    while (std::getline(smaps, line)) {
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const unsigned long long lo = std::stoull(line.substr(0, dash), nullptr, 16);
            const unsigned long long hi = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            mappingBytes = static_cast<std::size_t>(hi - lo);
            heap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
        } else if (heap && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                if (flag == "hg")
                    advised += mappingBytes;
        }
    }
    return advised;
}

} // namespace

TEST(KestLargePageHeap, TheWindowIsBuiltInAHeapAdvisedForLargePages) {
    p9ktest::TempFolder home, runtime;
    const QProcessEnvironment env = p9ktest::KestProgramEnvironment(home, runtime);
    QProcess kest;
    kest.setProcessEnvironment(env);
    kest.start(QString::fromUtf8(P9K_BIN_DIR) + QStringLiteral("/Kest.dat"),
               {QStringLiteral("--quit-after"), QStringLiteral("60000")});
    ASSERT_TRUE(kest.waitForStarted(10000));
    // The running mark is taken as the window's start begins, after the heap
    // was set up.
    const QString mark = QString::fromStdString(runtime.File("Global_TorvelKest.lock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 20000));
    const std::size_t advised = HeapBytesAdvisedForLargePages(kest.processId());
#ifdef KEST_TEST_HEAP_IS_THE_CHECKERS
    EXPECT_EQ(advised, 0u);
#else
    // The 16 MiB it grew by, less the part before its first whole large
    // page and what the heap gives back at its top when it is trimmed.
    EXPECT_GE(advised, std::size_t(12) << 20);
#endif
    kest.terminate();
    ASSERT_TRUE(kest.waitForFinished(30000));
}
