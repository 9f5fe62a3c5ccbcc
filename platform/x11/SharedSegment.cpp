#include "SharedSegment.h"

#include "ScreenPixels.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace qsnap::x11 {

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
    // Every read copies the whole image out of the segment: map its pages now, not
    // one fault at a time during a grab.
    MapPages(memory, size);
    return std::unique_ptr<SharedSegment>(new SharedSegment(connection, id, memory, size));
}

SharedSegment::SharedSegment(xcb_connection_t *connection, uint32_t id, uint8_t *memory, size_t size)
    : connection_(connection), id_(id), memory_(memory), size_(size)
{
}

SharedSegment::~SharedSegment()
{
    // The server lets go by itself once the connection has closed (Qt closes it
    // before the last desktop service goes at exit).
    if (applicationConnection() == connection_)
        xcb_shm_detach(connection_, id_);
    shmdt(memory_);
}

} // namespace qsnap::x11
