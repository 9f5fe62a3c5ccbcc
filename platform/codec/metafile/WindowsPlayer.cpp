// The Windows metafile records of a placeable metafile, played into a device context.
#include "codec/metafile/DeviceContext.h"
#include "codec/metafile/MetafileHeaders.h"
#include "codec/metafile/MetafilePlayer.h"
#include "codec/metafile/RecordReading.h"
#include "codec/metafile/TextCodec.h"
#include "codec/metafile/WindowsRecords.h"

#include <algorithm>

namespace qsnap::codec::metafile {

namespace {

// A 32-bit size and a 16-bit function number.
constexpr size_t kRecordHeaderSize = 6;
constexpr uint16_t kTextOpaque = 0x2, kTextClipped = 0x4;

// Parameters are stored last first: a rectangle as bottom, right, top, left.
std::pair<PointF, PointF> readRectReversed(ByteReader &in)
{
    // Declarators in one declaration are initialised left to right, so these reads keep the stored
    // order; as arguments of one call they would have no fixed order.
    const double bottom = in.i16(), right = in.i16(), top = in.i16(), left = in.i16();
    return {{left, top}, {right, bottom}};
}

PointF readPointReversed(ByteReader &in)
{
    const double y = in.i16();
    return {double(in.i16()), y};
}

// Translates one record at a time into calls on the device context. It keeps no drawing state
// itself: objects, modes and the selected font live in the context, which is why records must be
// played in file order.
class WindowsPlayer {
public:
    explicit WindowsPlayer(DeviceContext &dc) : dc_(dc) {}

    // `params` is the record's body without its header. Each case finishes its reads before it
    // makes its drawing or state call, so a record that throws for being too short leaves no
    // half-applied change.
    void play(uint16_t function, std::span<const uint8_t> params)
    {
        ByteReader in(params);
        switch (function) {
        case SaveDc: dc_.save(); break;
        case RestoreDc: dc_.restore(in.i16()); break;
        case SetBkMode: dc_.setBkMode(in.u16()); break;
        case SetMapMode: dc_.setMapMode(in.u16()); break;
        case SetPolyFillMode: dc_.setPolyFillMode(in.u16()); break;
        case SetTextAlign: dc_.setTextAlign(in.u16()); break;
        case SetBkColor: dc_.setBkColor(in.u32()); break;
        case SetTextColor: dc_.setTextColor(in.u32()); break;
        case SetWindowOrg: dc_.setWindowOrg(readPointReversed(in)); break;
        case SetWindowExt: dc_.setWindowExt(readPointReversed(in)); break;
        case OffsetWindowOrg: dc_.offsetWindowOrg(readPointReversed(in)); break;
        case ScaleWindowExt: {
            // Denominators come before numerators and y before x, while the context takes x first
            // and numerator first.
            const double yDenom = in.i16(), yNum = in.i16(), xDenom = in.i16(), xNum = in.i16();
            dc_.scaleWindowExt(xNum, xDenom, yNum, yDenom);
            break;
        }
        case MoveTo: dc_.moveTo(readPointReversed(in)); break;
        case LineTo: dc_.lineTo(readPointReversed(in)); break;
        case SelectObject: dc_.selectObject(in.u16()); break;
        case DeleteObject: dc_.deleteObject(in.u16()); break;
        case CreatePenIndirect: {
            const uint16_t style = in.u16();
            const double width = in.i16();
            // The width is stored as a point, of which only x counts; its y is stepped over to
            // reach the colour.
            in.skip(2);
            dc_.addObject(penFromGdi(style, std::abs(width), in.u32()));
            break;
        }
        case CreateBrushIndirect: {
            const uint16_t style = in.u16();
            // Read in its own statement, because two reads within one argument list could happen
            // in either order.
            const uint32_t color = in.u32();
            dc_.addObject(brushFromGdi(style, color, in.u16()));
            break;
        }
        case DibCreatePatternBrush: {
            in.skip(2);
            const uint16_t usage = in.u16();
            const auto dib = decodePackedDib(in.upTo(in.remaining()), usage);
            // A pattern is reduced to its average colour. A bitmap that does not decode still adds
            // a brush, a mid-grey one, because later records refer to objects by number.
            dc_.addObject(Brush{Brush::Style::Solid, dib ? averageColor(dib->image) : Color{128, 128, 128}, 0});
            break;
        }
        case CreateFontIndirect: dc_.addObject(readFont(in)); break;
        // These kinds are not drawn, but a placeholder takes their number; without it, later
        // SelectObject and DeleteObject records would hit the wrong objects.
        case CreatePalette: case CreatePatternBrush: case CreateRegion: dc_.addObject(OtherObject{}); break;
        case Polygon: case Polyline: {
            const std::vector<PointF> points = readPoints(in, uint16_t(in.i16()), true);
            if (function == Polygon)
                dc_.polygon(points);
            else
                dc_.polyline(points);
            break;
        }
        case PolyPolygon: {
            const uint16_t count = in.u16();
            // All the counts precede all the points, so they are collected first: with sizes 3 and
            // 4, two count words are followed by seven points.
            std::vector<uint16_t> sizes;
            for (uint16_t i = 0; i < count; ++i)
                sizes.push_back(in.u16());
            std::vector<std::vector<PointF>> polygons;
            for (uint16_t size : sizes)
                polygons.push_back(readPoints(in, size, true));
            dc_.polyPolygon(polygons);
            break;
        }
        case ExcludeClipRect: case IntersectClipRect: {
            const auto [topLeft, bottomRight] = readRectReversed(in);
            if (function == IntersectClipRect)
                dc_.intersectClipRect(topLeft, bottomRight);
            else
                dc_.excludeClipRect(topLeft, bottomRight);
            break;
        }
        case Ellipse: case Rectangle: {
            const auto [topLeft, bottomRight] = readRectReversed(in);
            if (function == Ellipse)
                dc_.ellipse(topLeft, bottomRight);
            else
                dc_.rectangle(topLeft, bottomRight);
            break;
        }
        case RoundRect: {
            // The corner size is stored ahead of the rectangle, and like it with y before x.
            const PointF corner = readPointReversed(in);
            const auto [topLeft, bottomRight] = readRectReversed(in);
            dc_.roundRect(topLeft, bottomRight, corner);
            break;
        }
        case Arc: case Pie: case Chord: {
            // Last parameter first: the end point precedes the start point, and both precede the
            // rectangle.
            const PointF end = readPointReversed(in), start = readPointReversed(in);
            const auto [topLeft, bottomRight] = readRectReversed(in);
            const ArcKind kind = function == Arc ? ArcKind::Arc : function == Pie ? ArcKind::Pie : ArcKind::Chord;
            dc_.arc(kind, topLeft, bottomRight, start, end);
            break;
        }
        case SetPixel: {
            const uint32_t color = in.u32();
            dc_.setPixel(readPointReversed(in), color);
            break;
        }
        case PatBlt: {
            const uint32_t rop = in.u32();
            // The size is stored before the destination, so it has to be read first.
            const PointF size = readPointReversed(in);
            dc_.patBlt(readPointReversed(in), size, rop);
            break;
        }
        case TextOut: {
            const uint16_t count = in.u16();
            const auto bytes = in.bytes(count);
            // Text is padded to a whole 16-bit word: 5 bytes are followed by one filler byte, and
            // only then by the reference point.
            in.skip(count % 2);
            const PointF reference = readPointReversed(in);
            // The record does not name its encoding; the bytes are read in the character set of
            // the font selected at this moment.
            dc_.textOut(reference, decodeText(bytes, dc_.font().charset), std::nullopt);
            break;
        }
        case ExtTextOut: extTextOut(in); break;
        case DibBitBlt: case DibStretchBlt: case StretchDib: bitmap(function, in); break;
        default: break; // palettes, escapes, regions and the rest draw nothing here
        }
    }

private:
    // Reads the 16-bit form of a logical font: 18 bytes of fixed fields, then the face name. The
    // character set has to be read before the name, which is decoded with it.
    static LogFont readFont(ByteReader &in)
    {
        LogFont font;
        font.height = in.i16();
        in.skip(2); // width
        font.escapement = in.i16();
        in.skip(2); // orientation
        font.weight = in.i16();
        font.italic = in.u8();
        font.underline = in.u8();
        font.strikeOut = in.u8();
        font.charset = in.u8();
        // Precision, clipping, quality, and pitch and family.
        in.skip(4);
        const auto face = in.upTo(32);
        // Without a terminating nul the search returns the end, and the whole field is the name.
        const auto nul = std::find(face.begin(), face.end(), uint8_t(0));
        font.face = decodeText(face.first(size_t(nul - face.begin())), font.charset);
        return font;
    }

    void extTextOut(ByteReader &in)
    {
        const PointF reference = readPointReversed(in);
        const uint16_t count = in.u16();
        const uint16_t options = in.u16();
        std::optional<std::pair<PointF, PointF>> opaque;
        // Either flag means that a rectangle is present, so it is read even when only clipping is
        // asked for; otherwise its 8 bytes would be taken as text. Unlike the other rectangles it
        // is stored left, top, right, bottom. Only an opaque one is passed on.
        if (options & (kTextOpaque | kTextClipped)) {
            const double left = in.i16(), top = in.i16(), right = in.i16(), bottom = in.i16();
            if (options & kTextOpaque)
                opaque.emplace(PointF{left, top}, PointF{right, bottom});
        }
        const auto bytes = in.bytes(count);
        dc_.textOut(reference, decodeText(bytes, dc_.font().charset), opaque);
    }

    // The three bitmap records. Without a bitmap (a short record) they fill with the brush.
    void bitmap(uint16_t function, ByteReader &in)
    {
        const uint32_t rop = in.u32();
        // The function's high byte is the parameter count in words of the form without a bitmap; 4
        // bytes are already gone for the raster operation. DibBitBlt counts 9 words: 18 - 4 = 14
        // bytes left. The test must come before any further read.
        const bool withoutBitmap = in.remaining() == size_t(function >> 8) * 2 - 4;
        uint16_t usage = kDibRgbColors;
        if (function == StretchDib)
            usage = in.u16();
        else if (withoutBitmap)
            in.skip(2);
        int32_t srcHeight = 0, srcWidth = 0;
        if (function != DibBitBlt) {
            srcHeight = in.i16();
            srcWidth = in.i16();
        }
        const int32_t ySrc = in.i16(), xSrc = in.i16();
        const PointF size = readPointReversed(in);
        const PointF dest = readPointReversed(in);
        // This record stores no source size, as it copies without scaling; the destination's size
        // serves for both.
        if (function == DibBitBlt) {
            srcWidth = int32_t(size.x);
            srcHeight = int32_t(size.y);
        }
        // StretchDib has no short form, so it always goes on to the decoding.
        if (withoutBitmap && function != StretchDib) {
            dc_.patBlt(dest, size, rop);
            return;
        }
        auto dib = decodePackedDib(in.upTo(in.remaining()), usage);
        if (!dib)
            return;
        // StretchDIBits counts a bottom-up bitmap's source rows from the bottom; the
        // blits see the bitmap as a device shows it.
        const int64_t top = function == StretchDib && dib->bottomUp ? int64_t(dib->image.height) - ySrc - srcHeight
                                                                     : ySrc;
        // For a bottom-up image 100 rows high, ySrc 10 and srcHeight 20 give top 100 - 10 - 20 =
        // 70. The sum is done in 64 bits and clamped, so extreme heights cannot overflow.
        ImagePlacement source{xSrc, int32_t(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)), srcWidth, srcHeight,
                              {}, {}, {}};
        if (!clampToImage(dib->image, source))
            return;
        dc_.drawImage(std::move(dib->image), source, dest, size, rop);
    }

    // Not owned; it must outlive the player.
    DeviceContext &dc_;
};

} // namespace

// Plays the records in file order through a single context, so state set by one record holds for
// those after it. The context starts with the header's bounds as its window and the picture's size
// as its target.
void playWindows(const Metafile &metafile, DrawSink &sink)
{
    const std::span<const uint8_t> file(metafile.fileBytes);
    const PlaceableHeader header = parsePlaceableHeader(file);
    const Rect &box = header.bounds;
    DeviceContext dc(sink, {double(metafile.width), double(metafile.height)},
                     {double(box.left), double(box.top)}, {double(box.width()), double(box.height())});
    WindowsPlayer player(dc);

    size_t position = header.recordsOffset;
    // Subtracting avoids overflow in `position`, but needs it to stay within the file: the
    // header's offset must start there, and the size check below keeps it there.
    while (file.size() - position >= kRecordHeaderSize) {
        ByteReader in(file.subspan(position, kRecordHeaderSize));
        // Sizes count 16-bit words and include the header, so 3 words are 6 bytes and mean no
        // parameters. Doubling in 64 bits cannot overflow.
        const uint64_t size = uint64_t(in.u32()) * 2;
        const uint16_t function = in.u16();
        // A size below the header's would make the parameter length wrap, and zero would never
        // advance. Playing stops here, and what is already drawn stays.
        if (size < kRecordHeaderSize || size > file.size() - position || function == Eof)
            break;
        try {
            player.play(function, file.subspan(position + kRecordHeaderSize, size - kRecordHeaderSize));
        } catch (const EReadError &) {
            // A record whose fields run past its own end: skipped.
        }
        // Advances by the stated size, however much of the record was read and even if it threw,
        // so the next one starts in the right place.
        position += size;
    }
}

} // namespace qsnap::codec::metafile
