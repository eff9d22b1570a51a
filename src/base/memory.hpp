#pragma once
// Memory that is about to be filled in bulk.
#include <cstddef>

namespace tyvo {

// Asks the system to back the 2 MiB-aligned part of [data, data + size) with transparent
// huge pages, so that filling a large buffer costs a few page faults instead of one per
// 4 KiB. Only a hint: without huge pages nothing changes.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace tyvo
