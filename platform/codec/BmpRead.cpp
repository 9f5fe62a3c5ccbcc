#include "codec/PictureCodecs.h"

#include "codec/ByteReader.h"
#include "codec/DibFormat.h"
#include "codec/DibHeader.h"
#include "codec/DibPixels.h"
#include "codec/Exceptions.h"

namespace qsnap::codec {

namespace {

// A V5 profile is kept when the file holds it whole; a file cut short loses it.
void keepProfile(Bitmap &bitmap, const DibInfo &info, std::span<const uint8_t> file)
{
    const uint64_t start = dib::kFileHeaderSize + uint64_t(info.profileOffset);
    if (info.profileSize == 0 || start + info.profileSize > file.size())
        return;
    const auto profile = file.subspan(size_t(start), info.profileSize);
    bitmap.profile.assign(profile.begin(), profile.end());
}

// The fourth byte of a 32-bit BI_RGB pixel is unused; in memory it holds 0xFF, as an
// RGB32 image drawn from these very bytes must (drawn onto a surface with alpha, a 0
// there would show the pixel transparent). The writer clears it again.
void fillUnusedBytes(Bitmap &bitmap)
{
    if (bitmap.bitsPerPixel != 32 || bitmap.bitfields)
        return;
    for (int y = 0; y < bitmap.height; ++y) {
        uint8_t *row = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x)
            row[4 * size_t(x) + 3] = 0xFF;
    }
}

} // namespace

Bitmap readBmp(std::span<const uint8_t> file)
{
    if (file.empty())
        return {};
    if (file.size() < dib::kFileHeaderSize)
        throw EReadError();
    ByteReader fileHeader(file.first(dib::kFileHeaderSize));
    if (fileHeader.u16() != dib::kFileSignature)
        throwInvalidBitmap();
    fileHeader.skip(4 + 4); // the file size, which writers get wrong and readers ignore; reserved words
    const uint32_t pixelOffset = fileHeader.u32();

    ByteReader reader(file);
    reader.seek(dib::kFileHeaderSize);

    DibInfo info = readDibHeader(reader, DibPlacement{.iconImage = false, .pixelOffset = pixelOffset});
    // An offset into the headers or the colour table cannot be meant: the rows follow the table.
    const size_t pixelStart = std::max<size_t>(pixelOffset, reader.position());
    decodeDibPixels(info, pixelStart < file.size() ? file.subspan(pixelStart) : std::span<const uint8_t>());
    keepProfile(info.bitmap, info, file);
    fillUnusedBytes(info.bitmap);
    return std::move(info.bitmap);
}

} // namespace qsnap::codec
