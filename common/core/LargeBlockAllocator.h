#pragma once
// Blocks of several megabytes (a file read whole, a matrix column of a
// million values) are mapped on their own in 2 MiB pages where the kernel
// offers them on request. Touching a block's fresh memory otherwise faults
// once per 4 KiB page, and on a virtual machine those faults take longer
// than the work done in the block: 36 MB read whole cost 9,300 faults and
// over 100 ms, where 2 MiB pages cost 18 faults. Smaller blocks come from
// the ordinary heap.
#include <cstddef>
#include <memory>
#include <new>

namespace Torvel {

// Blocks at least this large are mapped on their own.
constexpr std::size_t kLargeBlockBytes = std::size_t(4) << 20;

// A block of bytes of at least kLargeBlockBytes, mapped and advised to be
// held in large pages (throws std::bad_alloc when no memory is left).
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// The allocator of containers that may hold such blocks.
template <class T> class CLargeBlockAllocator {
public:
    using value_type = T;

    CLargeBlockAllocator() noexcept = default;
    template <class U> CLargeBlockAllocator(const CLargeBlockAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (Large(bytes))
            return static_cast<T*>(AllocateLargeBlock(bytes));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (Large(bytes))
            FreeLargeBlock(p, bytes);
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <class U> bool operator==(const CLargeBlockAllocator<U>&) const noexcept { return true; }

private:
    static bool Large(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
        // The address checker sees every block from the heap only.
        (void)bytes;
        return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        (void)bytes;
        return false;
#else
        return bytes >= kLargeBlockBytes;
#endif
#else
        return bytes >= kLargeBlockBytes;
#endif
    }
};

} // namespace Torvel
