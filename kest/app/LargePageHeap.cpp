#include "app/LargePageHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KEST_HEAP_IS_THE_CHECKERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_HEAP_IS_THE_CHECKERS 1
#endif
#endif

void HeapInLargePages() {
#ifndef KEST_HEAP_IS_THE_CHECKERS
    constexpr std::size_t kGrowth = std::size_t(16) << 20;
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    // Pieces well under the size malloc maps on its own, so they come from
    // the heap's top; a few use it up and make the heap grow.
    constexpr std::size_t kPiece = std::size_t(60) << 10;
    if (mallopt(M_TOP_PAD, static_cast<int>(kGrowth)) == 0)
        return;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::array<void*, 64> pieces{};
    std::size_t taken = 0;
    while (taken < pieces.size() && reinterpret_cast<std::uintptr_t>(sbrk(0)) == before) {
        pieces[taken] = std::malloc(kPiece);
        if (pieces[taken] == nullptr)
            break;
        ++taken;
    }
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Only whole large pages inside the heap can be held so. A kernel that
    // refuses the advice leaves the heap in 4 KiB pages, as it was: nothing
    // else changes, so its answer is not needed.
    const std::uintptr_t begin = (before + kLargePage - 1) & ~(kLargePage - 1);
    if (end >= begin + kLargePage)
        (void)::madvise(reinterpret_cast<void*>(begin), (end - begin) & ~(kLargePage - 1), MADV_HUGEPAGE);
    // Freed last first, the pieces join the top again; the pad keeps it.
    while (taken > 0)
        std::free(pieces[--taken]);
#endif
}
