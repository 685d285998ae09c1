// Traffic blocks a process left half made when it ended: created under the
// block's name, the user's own and closed to others, but never sized, of
// another size, or of the full size yet never marked ready.
#pragma once

#include "SharedObject.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace visatest {

struct LeftBlock {
    const char* what;
    bool fullSize; // of a genuine block's size, else of size bytes
    off_t size;
};

inline const std::vector<LeftBlock>& LeftBlocks() {
    static const std::vector<LeftBlock> shapes = {{"never sized", false, 0},
                                                  {"of another size", false, 16},
                                                  {"full size, never marked ready", true, 0}};
    return shapes;
}

// A resource no other process opens, for a block made only to be looked at:
// test programs run side by side, and under a name they shared the block
// would record their opens too, or be theirs.
inline std::string ScratchResource() {
    return "TCPIP::scratch-" + std::to_string(::getpid()) + ".test::1::SOCKET";
}

// The size of a block the library makes, as the object shows it.
inline off_t GenuineBlockSize() {
    const std::string scratch = ScratchResource();
    qevisa::CSharedObject genuine;
    if (!genuine.Open(scratch))
        return -1;
    const int fd = ::shm_open(qevisa::CSharedObject::ObjectName(scratch).c_str(), O_RDONLY | O_CLOEXEC, 0);
    struct stat st {};
    const bool known = fd >= 0 && ::fstat(fd, &st) == 0;
    if (fd >= 0)
        ::close(fd);
    return known ? st.st_size : -1;
}

// Creates the object of a block named after a peer's port, the test's own:
// a block of that name may be left by a program killed while it used the
// same port earlier, and as the peer holds the port now no session running
// can be using it.
inline int CreateBlockObject(const std::string& objectName) {
    ::shm_unlink(objectName.c_str());
    return ::shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Leaves the shape under the object name, zero-filled, as its maker would
// have when it ended; its inode number, or 0 when it could not be made.
inline ino_t PlantLeftBlock(const std::string& objectName, const LeftBlock& shape) {
    const off_t size = shape.fullSize ? GenuineBlockSize() : shape.size;
    const int fd = CreateBlockObject(objectName);
    struct stat st {};
    const bool made = fd >= 0 && size >= 0 && ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, size) == 0 &&
                      ::fstat(fd, &st) == 0;
    if (fd >= 0)
        ::close(fd);
    return made ? st.st_ino : 0;
}

// The inode number of the object under the name, 0 when there is none.
inline ino_t ObjectInode(const std::string& objectName) {
    struct stat st {};
    return ::stat(("/dev/shm" + objectName).c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace visatest
