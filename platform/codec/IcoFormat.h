#pragma once
// Field values of the icon file layout.
#include <cstddef>
#include <cstdint>

namespace qsnap::codec::ico {

constexpr size_t kHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;
// Where a directory entry's image size sits; its offset in the file follows.
constexpr size_t kEntrySizeOffset = 8;
constexpr uint16_t kTypeUnspecified = 0;
constexpr uint16_t kTypeIcon = 1;

[[noreturn]] void throwInvalidIcon();

} // namespace qsnap::codec::ico
