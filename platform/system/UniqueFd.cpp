/*
 * Hands a descriptor from one owner to the next, -1 meaning none.
 */
#include "system/UniqueFd.h"

#include <unistd.h>

#include <utility>

namespace qsnap {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    // Without this test a self-move would close the descriptor and keep its number.
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (fd_ >= 0)
        close(fd_);
}

int UniqueFd::release()
{
    return std::exchange(fd_, -1);
}

} // namespace qsnap
