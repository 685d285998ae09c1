#pragma once
// While one lives, the calling thread, and the threads it starts meanwhile,
// are held to the files' mode bits as an ordinary owner is: root's overrides
// of read, write and search rights leave the thread's effective set (they
// stay permitted and come back at the end). A folder of mode 000 is then
// unreadable also to a test run as root, with every other right of root
// kept (it still owns the files it made, so it may change their modes).
// Without those rights the thread is held so already.
#include <cstdint>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace p9ktest {

class FileRightsHonoured {
public:
    FileRightsHonoured() {
        if (!Get(FSaved))
            return;
        Data dropped = FSaved;
        const uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        dropped.data[0].effective &= ~overrides;
        FDropped = Set(dropped);
    }
    ~FileRightsHonoured() {
        if (FDropped)
            (void)Set(FSaved);
    }
    FileRightsHonoured(const FileRightsHonoured&) = delete;
    FileRightsHonoured& operator=(const FileRightsHonoured&) = delete;

    // The rights are dropped for this thread (or never held).
    bool Held() const { return FDropped || (FSaved.data[0].effective & (1u << CAP_DAC_OVERRIDE)) == 0; }

private:
    struct Data {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    };
    static bool Get(Data& d) { return ::syscall(SYS_capget, &d.header, d.data) == 0; }
    static bool Set(Data& d) { return ::syscall(SYS_capset, &d.header, d.data) == 0; }

    Data FSaved;
    bool FDropped = false;
};

} // namespace p9ktest
