#pragma once
// Field values of the icon file layout, and the walk over its directory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qsnap::codec::ico {

constexpr size_t kHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;
constexpr uint16_t kTypeUnspecified = 0;
constexpr uint16_t kTypeIcon = 1;

[[noreturn]] void throwInvalidIcon();

// A directory entry as the file states it.
struct DirectoryEntry {
    uint8_t width = 0, height = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t size = 0, offset = 0;
};

// The directory's entries whose images the file holds whole (not empty, inside
// the file), in directory order. The header's count is a claim: the directory
// ends where the file ends, or where the image of an entry found before begins,
// as what lies there is that image, not more entries. `file` holds the header.
std::vector<DirectoryEntry> wholeEntries(std::span<const uint8_t> file);

} // namespace qsnap::codec::ico
