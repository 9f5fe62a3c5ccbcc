/*
 * Rounds the buffer inward to whole pages, leaving memory it shares with neighbours alone.
 */
#include "PageFaults.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qsnap::x11 {

void populatePages(uint8_t *data, size_t size)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, address 5000 and size 10000 give 8192 to 12288, one page.
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace qsnap::x11
