#pragma once
// The headers that identify and size the two metafile forms. Parsing checks
// everything the player later relies on, so a header that parses can be played.
#include <cstdint>
#include <span>

namespace qsnap::codec::metafile {

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
};

struct EnhancedHeader {
    uint32_t headerSize = 0; // the EMR_HEADER record's own size
    uint32_t totalSize = 0;  // where the records end: nBytes, or the file's end when it is cut before
    Rect bounds;             // device pixels
    Rect frame;              // 0.01 mm; from the bounds when the file's frame is empty
    int32_t deviceWidthPixels = 0, deviceHeightPixels = 0;
    int32_t deviceWidthMm = 0, deviceHeightMm = 0;

    // The reference device's pixels per millimetre across and down; 96 per inch
    // when the header does not say.
    double devicePixelsPerMmX() const { return deviceKnown() ? double(deviceWidthPixels) / deviceWidthMm : 96 / 25.4; }
    double devicePixelsPerMmY() const { return deviceKnown() ? double(deviceHeightPixels) / deviceHeightMm : 96 / 25.4; }

private:
    bool deviceKnown() const
    {
        return deviceWidthPixels > 0 && deviceHeightPixels > 0 && deviceWidthMm > 0 && deviceHeightMm > 0;
    }
};

constexpr uint32_t kEnhancedSignature = 0x464D4520; // " EMF"
constexpr size_t kEnhancedHeaderMinSize = 88;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableHeaderSize = 22;
constexpr size_t kWindowsHeaderSize = 18;
// Units per inch assumed for a placeable header that states 0, as the writer also does.
constexpr uint16_t kDefaultUnitsPerInch = 96;

struct PlaceableHeader {
    Rect bounds; // in metafile units
    uint16_t unitsPerInch = 0;
    size_t recordsOffset = 0; // first record after the Windows metafile header
};

// Both throw EReadError where the file ends inside the header and EInvalidGraphic
// for content that is not that form.
EnhancedHeader parseEnhancedHeader(std::span<const uint8_t> file);
PlaceableHeader parsePlaceableHeader(std::span<const uint8_t> file);

uint16_t placeableChecksum(std::span<const uint8_t> firstTwentyBytes);

} // namespace qsnap::codec::metafile
