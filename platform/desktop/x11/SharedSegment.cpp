#include "desktop/x11/SharedSegment.h"

#include "picture/ScreenBitmap.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <utility>

namespace qsnap::x11 {

namespace {

// Writes a byte into each page. Under a hypervisor that keeps page tables of its own
// for each process (shadow paging), a page the kernel has mapped still costs an exit
// to the hypervisor the first time this process touches it, some 7 us, unseen as a
// page fault: 15 ms or more for a 1920 x 1080 picture, paid here rather than by the
// first pass over the picture.
void touchEachPage(uint8_t *memory, size_t size)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t offset = 0; offset < size; offset += page)
        static_cast<volatile uint8_t *>(memory)[offset] = 0;
}

} // namespace

std::unique_ptr<SharedSegment> SharedSegment::attach(xcb_connection_t *connection, size_t size)
{
    const int systemId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (systemId < 0)
        return nullptr;
    void *address = shmat(systemId, nullptr, 0);
    const uint32_t id = xcb_generate_id(connection);
    const bool attached = address != reinterpret_cast<void *>(-1)
                          && succeeded(connection, xcb_shm_attach_checked(connection, id, uint32_t(systemId), 0));
    // Marked for removal now: it goes away once both sides have let go, even if we crash.
    shmctl(systemId, IPC_RMID, nullptr);
    if (!attached) {
        if (address != reinterpret_cast<void *>(-1))
            shmdt(address);
        return nullptr;
    }
    auto *memory = static_cast<uint8_t *>(address);
    // Mapped now, in one call, not one fault at a time while the picture is laid out.
    mapPages(memory, size);
    touchEachPage(memory, size);
    return std::unique_ptr<SharedSegment>(new SharedSegment(connection, id, memory, size));
}

SharedSegment::SharedSegment(xcb_connection_t *connection, uint32_t id, uint8_t *memory, size_t size)
    : connection_(connection), onQtConnection_(connection == applicationConnection()), id_(id), memory_(memory),
      size_(size)
{
}

SharedSegment::~SharedSegment()
{
    if (!memory_)
        return;
    // Qt may have closed its connection already (at exit); the server then let go by itself.
    if (!onQtConnection_ || applicationConnection() == connection_) {
        xcb_shm_detach(connection_, id_);
        xcb_flush(connection_);
    }
    shmdt(memory_);
}

codec::PixelBuffer SharedSegment::release() &&
{
    // The server has written its last image here: no request of ours names the
    // segment again, and its detaching does not wait for an answer.
    xcb_shm_detach(connection_, id_);
    xcb_flush(connection_);
    return codec::PixelBuffer(std::exchange(memory_, nullptr), size_, [](uint8_t *data) { shmdt(data); });
}

} // namespace qsnap::x11
