#pragma once
// Mapping fresh memory's pages ahead of use.
#include <cstddef>
#include <cstdint>

namespace qsnap::x11 {

// Maps every whole page in [data, data + size) writable, in one call. Touching them
// one by one costs a page fault each, which on a virtual machine is most of a grab's
// time. Where the kernel cannot, the first writes fault them in as before.
void populatePages(uint8_t *data, size_t size);

} // namespace qsnap::x11
