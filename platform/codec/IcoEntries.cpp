/*
 * Finds the images in an icon file's bytes, ranks them for a wanted size and decodes the bitmap
 * ones. The directory walk drops entries whose data do not fit in the file; the rest get a span of
 * their data, and their size and depth are then corrected from the image's own header. The chosen
 * index leads back to an entry, whose bytes go to the bitmap decoder unless it is marked as PNG.
 * Those spans point into the Icon's `fileBytes`, so the Icon must outlive the entries and stay
 * unchanged.
 */
#include "codec/IcoEntries.h"

#include "codec/ByteReader.h"
#include "codec/DibFormat.h"
#include "codec/DibHeader.h"
#include "codec/DibPixels.h"
#include "codec/Exceptions.h"
#include "codec/IcoFormat.h"

#include <algorithm>
#include <cstring>

namespace qsnap::codec {

namespace ico {

void throwInvalidIcon()
{
    throw EInvalidGraphic::invalidIcon();
}

std::vector<DirectoryEntry> wholeEntries(std::span<const uint8_t> file)
{
    ByteReader reader(file);
    ByteReader header(reader.bytes(kHeaderSize));
    header.skip(4);
    const uint16_t count = header.u16();
    size_t directoryEnd = file.size();
    std::vector<DirectoryEntry> entries;
    // `directoryEnd` can shrink during the walk. With a count of 3 and a first image at offset 22,
    // the position after one entry is 6 + 16 = 22, so the loop stops there instead of reading
    // pixels as entries.
    for (uint16_t i = 0; i < count && reader.position() + kDirectoryEntrySize <= directoryEnd; ++i) {
        ByteReader fields(reader.bytes(kDirectoryEntrySize));
        DirectoryEntry entry;
        entry.width = fields.u8();
        entry.height = fields.u8();
        fields.skip(4); // colour count, reserved, planes
        entry.bitsPerPixel = fields.u16();
        entry.size = fields.u32();
        entry.offset = fields.u32();
        // The offset is tested before the subtraction, which would otherwise wrap; adding offset
        // and size in 32 bits could wrap too.
        if (entry.size == 0 || entry.offset > file.size() || entry.size > file.size() - entry.offset)
            continue;
        // An offset that points back into what was already read does not move the end, as that
        // would stop the walk at once.
        if (entry.offset >= reader.position())
            directoryEnd = std::min<size_t>(directoryEnd, entry.offset);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace ico

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The caller must make sure that `at` + 4 bytes are present.
uint32_t bigEndian32(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Size and depth from the image's own header, where it holds one that can be read.
void takeImageHeader(IconEntry &entry)
{
    const auto b = entry.bytes;
    if (entry.png) {
        // IHDR comes first in a PNG, with the width at byte 16 and the height at 20. Shorter data
        // keep the directory's size, and the cap at 65536 keeps the conversion to int positive.
        if (b.size() >= 24) {
            entry.width = int(std::min<uint32_t>(bigEndian32(b, 16), 1u << 16));
            entry.height = int(std::min<uint32_t>(bigEndian32(b, 20), 1u << 16));
        }
        // The PNG's real colour type is not looked at; 32 lets it win over a shallower image of
        // the same size.
        entry.bitsPerPixel = 32;
        return;
    }
    ByteReader reader(b);
    if (!reader.has(16))
        return;
    const uint32_t headerSize = reader.u32();
    if (headerSize == uint32_t(DibHeader::Core)) {
        entry.width = reader.u16();
        // An icon's DIB height counts the colour rows and the mask rows together, so 64 means an
        // image 32 high.
        entry.height = reader.u16() / 2;
        reader.skip(2);
    } else {
        // Negative sizes become 0; the height's limit is doubled because it is halved afterwards.
        entry.width = int(std::clamp(reader.i32(), 0, 1 << 16));
        entry.height = int(std::clamp(reader.i32(), 0, 1 << 17) / 2);
        reader.skip(2);
    }
    entry.bitsPerPixel = reader.u16();
}

// Ordered so that a larger key is a better choice for `size`.
auto choiceKey(const IconEntry &e, int size)
{
    const int side = std::max(e.width, e.height);
    // For size 32, images of 48 and 256 both get rank 1, and -48 beats -256; with just 16 and 24
    // both get rank 0, and 24 wins. A 32 by 16 image is not exact and gets rank 0.
    const int rank = e.width == size && e.height == size ? 2 : side > size ? 1 : 0;
    const int closeness = rank == 1 ? -side : side;
    return std::tuple(rank, closeness, e.bitsPerPixel);
}

} // namespace

std::vector<IconEntry> iconEntries(const Icon &icon)
{
    const std::span<const uint8_t> file(icon.fileBytes);
    std::vector<IconEntry> entries;
    for (const ico::DirectoryEntry &stated : ico::wholeEntries(file)) {
        IconEntry entry;
        // The directory stores a side in one byte, where 0 means 256.
        entry.width = stated.width ? stated.width : 256;
        entry.height = stated.height ? stated.height : 256;
        entry.bitsPerPixel = stated.bitsPerPixel;
        entry.bytes = file.subspan(stated.offset, stated.size);
        entry.png = entry.bytes.size() >= sizeof kPngSignature
                    && std::memcmp(entry.bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
        // Needs `bytes` and `png` set, and overwrites the directory's values just assigned.
        takeImageHeader(entry);
        entries.push_back(entry);
    }
    return entries;
}

std::optional<size_t> bestIconEntry(const std::vector<IconEntry> &entries, int size)
{
    if (entries.empty())
        return std::nullopt;
    // On equal keys max_element keeps the first, so directory order breaks ties.
    const auto best = std::max_element(entries.begin(), entries.end(), [size](const auto &a, const auto &b) {
        return choiceKey(a, size) < choiceKey(b, size);
    });
    return size_t(best - entries.begin());
}

IconBitmap decodeIconBitmap(std::span<const uint8_t> bytes)
{
    ByteReader reader(bytes);
    DibInfo info = readDibHeader(reader, DibPlacement{.iconImage = true, .pixelOffset = 0});
    const auto data = bytes.subspan(reader.position());
    const bool compressed = info.compression == dib::Rle4 || info.compression == dib::Rle8;
    // Measured before `info.bitmap` is moved away; this is also where the mask starts in
    // uncompressed data.
    const size_t rows = dibRowsSize(info.bitmap);
    // Run-length data may be shorter than the rows they decode to, so they are exempt from this
    // test.
    if (!compressed && data.size() < rows)
        throw EReadError();
    decodeDibPixels(info, data);

    IconBitmap icon;
    icon.colour = std::move(info.bitmap);
    const Bitmap &c = icon.colour;
    const size_t height = size_t(c.height);
    icon.maskStride = Bitmap::strideFor(c.width, 1);
    icon.mask.assign(icon.maskStride * height, 0);
    // The mask's position is not known after run-length data, so such an image keeps its zeroed
    // mask and is opaque.
    const auto maskData = compressed ? std::span<const uint8_t>() : data.subspan(rows);
    for (size_t i = 0; i < height; ++i) {
        const size_t offset = i * icon.maskStride;
        if (offset >= maskData.size())
            break;
        // The file's mask rows run bottom-up: with 32 rows of 4 bytes, the first lands at byte
        // 124. A row cut short by the end of the data is copied as far as it goes.
        const size_t present = std::min(icon.maskStride, maskData.size() - offset);
        std::memcpy(icon.mask.data() + (height - 1 - i) * icon.maskStride, maskData.data() + offset, present);
    }
    // The scan stops at the first nonzero fourth byte; an image with `bitfields` set is not
    // scanned.
    if (c.bitsPerPixel == 32 && !c.bitfields) {
        for (size_t y = 0; y < height && !icon.alphaChannel; ++y)
            for (int x = 0; x < c.width && !icon.alphaChannel; ++x)
                icon.alphaChannel = c.row(int(y))[size_t(x) * 4 + 3] != 0;
    }
    return icon;
}

} // namespace qsnap::codec
