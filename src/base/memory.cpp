/*
 * Rounds a buffer inward to 2 MiB boundaries and passes that span to madvise.
 */
#include "base/memory.hpp"

#include <cstdint>
#include <sys/mman.h>

namespace tyvo {

void advise_huge_pages(void* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // A start of 0x1FF000 rounds up to 0x200000; the end rounds down, so a span under 2 MiB
    // advises nothing.
    const std::uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (start + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace tyvo
