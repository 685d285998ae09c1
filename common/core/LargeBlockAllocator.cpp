#include "core/LargeBlockAllocator.h"

#include <cstdint>
#include <sys/mman.h>

namespace Torvel {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::size_t PageRounded(std::size_t bytes) {
    constexpr std::size_t page = 4096;
    return (bytes + page - 1) & ~(page - 1);
}

} // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    const std::size_t size = PageRounded(bytes);
    if (size < bytes || size > std::size_t(-1) - kLargePage)
        throw std::bad_alloc();
    // Mapped a large page longer, then cut to a start on a large page's
    // boundary: only whole large pages inside the mapping can be large.
    void* mapped =
        ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t(kLargePage - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = kLargePage - (aligned - start); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: where large pages are off, the block is held as any other.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block)
        ::munmap(block, PageRounded(bytes));
}

} // namespace Torvel
