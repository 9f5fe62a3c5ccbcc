// The enhanced metafile records, played into a device context.
#include "codec/metafile/DeviceContext.h"
#include "codec/metafile/EnhancedBitmaps.h"
#include "codec/metafile/EnhancedRecords.h"
#include "codec/metafile/MetafileHeaders.h"
#include "codec/metafile/MetafilePlayer.h"
#include "codec/metafile/RecordReading.h"
#include "codec/metafile/TextCodec.h"

#include <algorithm>

namespace qsnap::codec::metafile {

namespace {

using namespace emr;

// Walks the records of an enhanced metafile and turns each known type into calls on a device
// context. playEnhanced parses the header, builds the mapping from device pixels to the picture,
// then cuts out one record at a time for EnhancedPlayer::play, which dispatches on the type. State
// that lasts between records, such as selected objects and the current position, lives in the
// device context, so records must be played in file order. A read error inside a record ends that
// record alone, while a bad record size ends the walk.
constexpr uint32_t kTextOpaque = 0x2, kTextNoRect = 0x100;
constexpr uint32_t kPenGeometric = 0x10000;
constexpr uint32_t kMaxStyleEntries = 16;
constexpr uint32_t kBrushNull = 1;

// Joins byte pairs with the low byte first. An odd last byte is ignored: 5 bytes give two units.
std::u16string readUtf16(std::span<const uint8_t> bytes)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    return text;
}

// The fields are read in stored order, and those not used must still be skipped to keep the later
// ones in place.
LogFont readLogFont(ByteReader &in)
{
    LogFont font;
    font.height = in.i32();
    in.skip(4); // width
    font.escapement = in.i32();
    in.skip(4); // orientation
    font.weight = in.i32();
    font.italic = in.u8();
    font.underline = in.u8();
    font.strikeOut = in.u8();
    font.charset = in.u8();
    in.skip(4);
    font.face = readUtf16(in.bytes(64));
    // The name fills a fixed field of 32 units and is cut at the first zero. Without a zero, find
    // returns the largest size_t, and min then keeps the full 32.
    font.face.resize(std::min(font.face.find(u'\0'), font.face.size()));
    return font;
}

// Holds no state but a reference to the device context, which must outlive it.
class EnhancedPlayer {
public:
    EnhancedPlayer(DeviceContext &dc) : dc_(dc) {}

    // `record` includes its type and size, because offsets stored in records count from there; the
    // reader starts behind them.
    void play(uint32_t type, std::span<const uint8_t> record)
    {
        ByteReader in(record);
        in.seek(kRecordHeaderSize);
        switch (type) {
        case PolyBezier: case Polygon: case Polyline: case PolyBezierTo: case PolylineTo:
            poly(type, in, false);
            break;
        case PolyBezier16: case Polygon16: case Polyline16: case PolyBezierTo16: case PolylineTo16:
            // Shifts the 16-bit type onto its 32-bit counterpart so that poly needs one switch.
            // This depends on both groups listing their types in the same order at the same
            // spacing.
            poly(type - (PolyBezier16 - PolyBezier), in, true);
            break;
        case PolyPolyline: case PolyPolygon:
            polyPoly(type == PolyPolygon, in, false);
            break;
        case PolyPolyline16: case PolyPolygon16:
            polyPoly(type == PolyPolygon16, in, true);
            break;
        case SetWindowExtEx: dc_.setWindowExt(readPoint32(in)); break;
        case SetWindowOrgEx: dc_.setWindowOrg(readPoint32(in)); break;
        case SetViewportExtEx: dc_.setViewportExt(readPoint32(in)); break;
        case SetViewportOrgEx: dc_.setViewportOrg(readPoint32(in)); break;
        case SetPixelV: {
            // The point is read in its own statement because C++ does not fix the order in which
            // arguments are evaluated. The same holds for the other cases that name a value before
            // the call.
            const PointF p = readPoint32(in);
            dc_.setPixel(p, in.u32());
            break;
        }
        case SetMapMode: dc_.setMapMode(in.u32()); break;
        case SetBkMode: dc_.setBkMode(in.u32()); break;
        case SetPolyFillMode: dc_.setPolyFillMode(in.u32()); break;
        case SetTextAlign: dc_.setTextAlign(in.u32()); break;
        case SetTextColor: dc_.setTextColor(in.u32()); break;
        case SetBkColor: dc_.setBkColor(in.u32()); break;
        case MoveToEx: dc_.moveTo(readPoint32(in)); break;
        case LineTo: dc_.lineTo(readPoint32(in)); break;
        case ExcludeClipRect: case IntersectClipRect: {
            const PointF topLeft = readPoint32(in), bottomRight = readPoint32(in);
            if (type == IntersectClipRect)
                dc_.intersectClipRect(topLeft, bottomRight);
            else
                dc_.excludeClipRect(topLeft, bottomRight);
            break;
        }
        case ScaleViewportExtEx: case ScaleWindowExtEx: {
            const double xNum = in.i32(), xDenom = in.i32(), yNum = in.i32(), yDenom = in.i32();
            if (type == ScaleViewportExtEx)
                dc_.scaleViewportExt(xNum, xDenom, yNum, yDenom);
            else
                dc_.scaleWindowExt(xNum, xDenom, yNum, yDenom);
            break;
        }
        case SaveDc: dc_.save(); break;
        case RestoreDc: dc_.restore(in.i32()); break;
        case SetWorldTransform: dc_.setWorldTransform(readTransform(in)); break;
        case ModifyWorldTransform: {
            const Transform t = readTransform(in);
            dc_.modifyWorldTransform(t, in.u32());
            break;
        }
        case SelectObject: dc_.selectObject(in.u32()); break;
        case DeleteObject: dc_.deleteObject(in.u32()); break;
        case CreatePen: {
            // Declarators in one statement are evaluated from left to right, so the reads follow
            // the order of the fields.
            const uint32_t index = in.u32(), style = in.u32();
            const double width = in.i32();
            // The width is stored as a point; its y is passed over.
            in.skip(4);
            dc_.createObject(index, penFromGdi(style, width, in.u32()));
            break;
        }
        case ExtCreatePen: extCreatePen(in); break;
        case CreateBrushIndirect: {
            const uint32_t index = in.u32(), style = in.u32(), color = in.u32();
            dc_.createObject(index, brushFromGdi(style, color, in.u32()));
            break;
        }
        case CreateMonoBrush: case CreateDibPatternBrushPt: playPatternBrush(record, in, dc_); break;
        // A palette is not used for drawing, but a placeholder takes its index so that the object
        // numbering stays complete.
        case CreatePalette: dc_.createObject(in.u32(), OtherObject{}); break;
        case ExtCreateFontIndirectW: {
            const uint32_t index = in.u32();
            dc_.createObject(index, readLogFont(in));
            break;
        }
        // The three records begin with the same box; only a rounded rectangle goes on with a
        // corner size, so that is read in its own branch.
        case Ellipse: case Rectangle: case RoundRect: {
            const PointF topLeft = readPoint32(in), bottomRight = readPoint32(in);
            if (type == Ellipse)
                dc_.ellipse(topLeft, bottomRight);
            else if (type == Rectangle)
                dc_.rectangle(topLeft, bottomRight);
            else
                dc_.roundRect(topLeft, bottomRight, readPoint32(in));
            break;
        }
        case Arc: case ArcTo: case Chord: case Pie: {
            const PointF topLeft = readPoint32(in), bottomRight = readPoint32(in);
            const PointF start = readPoint32(in), end = readPoint32(in);
            const ArcKind kind = type == Arc ? ArcKind::Arc : type == ArcTo ? ArcKind::ArcTo
                                 : type == Chord ? ArcKind::Chord : ArcKind::Pie;
            dc_.arc(kind, topLeft, bottomRight, start, end);
            break;
        }
        case SetArcDirection: dc_.setArcDirection(in.u32()); break;
        case BeginPath: dc_.beginPath(); break;
        case EndPath: dc_.endPath(); break;
        case AbortPath: dc_.abortPath(); break;
        case CloseFigure: dc_.closeFigure(); break;
        case FillPath: dc_.fillPath(); break;
        case StrokePath: dc_.strokePath(); break;
        case StrokeAndFillPath: dc_.strokeAndFillPath(); break;
        case SelectClipPath: dc_.selectClipPath(in.u32()); break;
        case ExtSelectClipRgn: extSelectClipRgn(in); break;
        case BitBlt: case StretchBlt: playBlt(type == StretchBlt, record, in, dc_); break;
        case StretchDiBits: playStretchDiBits(record, in, dc_); break;
        case ExtTextOutA: case ExtTextOutW: extTextOut(type == ExtTextOutW, record, in); break;
        default: break; // comments, palettes, colour management and the rest draw nothing here
        }
    }

private:
    static Transform readTransform(ByteReader &in)
    {
        Transform t;
        t.m11 = readFloat(in);
        t.m12 = readFloat(in);
        t.m21 = readFloat(in);
        t.m22 = readFloat(in);
        t.dx = readFloat(in);
        t.dy = readFloat(in);
        return t;
    }

    // `type` is the 32-bit form in either case, and `small` tells how the points are stored.
    void poly(uint32_t type, ByteReader &in, bool small)
    {
        in.skip(kBoundsSize);
        const std::vector<PointF> points = readPoints(in, in.u32(), small);
        switch (type) {
        case PolyBezier: dc_.polyBezier(points); break;
        case Polygon: dc_.polygon(points); break;
        case Polyline: dc_.polyline(points); break;
        case PolyBezierTo: dc_.polyBezierTo(points); break;
        case PolylineTo: dc_.polylineTo(points); break;
        }
    }

    void polyPoly(bool polygons, ByteReader &in, bool small)
    {
        in.skip(kBoundsSize);
        const uint32_t count = in.u32();
        const uint32_t total = in.u32();
        // Each size takes four bytes, so with 40 bytes left a count above 10 is impossible.
        // Testing this first keeps a damaged count from growing the list.
        if (count > in.remaining() / 4)
            throw EReadError();
        std::vector<uint32_t> sizes;
        // Summed in 64 bits because sizes such as 0xFFFFFFFF and 2 would wrap to 1 in 32 bits and
        // pass the test against the total. A sum below the total is accepted.
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            sizes.push_back(in.u32());
            sum += sizes.back();
        }
        if (sum > total)
            throw EReadError();
        // The figures are read in full before drawing, so a record that breaks off early draws
        // none of them.
        std::vector<std::vector<PointF>> figures;
        for (uint32_t size : sizes)
            figures.push_back(readPoints(in, size, small));
        if (polygons)
            dc_.polyPolygon(figures);
        else
            dc_.polyPolyline(figures);
    }

    // The pen is stored at the very end, so a read error on the way leaves the index as it was.
    void extCreatePen(ByteReader &in)
    {
        const uint32_t index = in.u32();
        in.skip(16); // the pattern bitmap's place
        const uint32_t style = in.u32();
        const uint32_t width = in.u32();
        const uint32_t brushStyle = in.u32();
        const uint32_t color = in.u32();
        // A cosmetic pen is one device pixel wide whatever its stated width.
        LogPen pen = penFromGdi(style, style & kPenGeometric ? double(width) : 0, color);
        // Must come before the dash test: a null brush replaces the user style, and the dash
        // fields are then not read.
        if (brushStyle == kBrushNull)
            pen.style = Pen::Style::Null;
        // The dash lengths matter to this style alone; for the others the rest of the record is
        // left unread.
        if (pen.style == Pen::Style::UserStyle) {
            in.skip(4); // hatch
            const uint32_t count = in.u32();
            if (count > in.remaining() / 4)
                throw EReadError();
            // GDI takes at most 16 lengths; more only come from a damaged record.
            for (uint32_t i = 0; i < std::min(count, kMaxStyleEntries); ++i)
                pen.dashes.push_back(in.u32());
        }
        dc_.createObject(index, pen);
    }

    void extSelectClipRgn(ByteReader &in)
    {
        const uint32_t dataSize = in.u32();
        const uint32_t mode = in.u32();
        std::vector<std::pair<PointF, PointF>> rects;
        // The region header takes 32 bytes: 8 skipped, 4 for the count and 20 more skipped. With
        // less data the list stays empty and the mode is still passed on.
        if (dataSize >= 32) {
            in.skip(8);
            const uint32_t count = in.u32();
            in.skip(4 + 16);
            // A rectangle takes 16 bytes, so the count is checked against what is left before the
            // loop starts.
            if (count > in.remaining() / 16)
                throw EReadError();
            for (uint32_t i = 0; i < count; ++i) {
                // Read ahead of emplace_back, whose arguments could otherwise be read in either
                // order and swap the corners.
                const PointF topLeft = readPoint32(in);
                rects.emplace_back(topLeft, readPoint32(in));
            }
        }
        dc_.selectClipRects(rects, mode);
    }

    void extTextOut(bool wide, std::span<const uint8_t> record, ByteReader &in)
    {
        in.skip(kBoundsSize + 12); // bounds, graphics mode, scales
        const PointF reference = readPoint32(in);
        const uint32_t count = in.u32();
        const uint32_t offString = in.u32();
        const uint32_t options = in.u32();
        std::optional<std::pair<PointF, PointF>> opaque;
        // The rectangle is present unless the flag says otherwise, but it is passed on only if it
        // is to be painted opaque.
        if (!(options & kTextNoRect)) {
            const PointF topLeft = readPoint32(in), bottomRight = readPoint32(in);
            if (options & kTextOpaque)
                opaque.emplace(topLeft, bottomRight);
        }
        // A character takes at least one byte, so a count above the record's size must be damaged.
        if (count > record.size())
            throw EReadError();
        // The count is widened before doubling: 0x80000000 times 2 would be 0 in 32 bits.
        const auto bytes = slice(record, offString, size_t(count) * (wide ? 2 : 1));
        // Narrow text is decoded by the character set of the font selected at this moment, so the
        // font records before it must have been played.
        dc_.textOut(reference, wide ? readUtf16(bytes) : decodeText(bytes, dc_.font().charset), opaque);
    }

    DeviceContext &dc_;
};

// Device pixels to picture space: through 0.01 mm, from the frame onto the shown size.
Transform pictureFromDevice(const EnhancedHeader &header, const Metafile &metafile, PointF &pixelsPerMm)
{
    // Also handed back to the caller, which passes it to the device context.
    pixelsPerMm = {header.devicePixelsPerMmX(), header.devicePixelsPerMmY()};
    const double sx = double(metafile.width) / double(header.frame.width());
    const double sy = double(metafile.height) / double(header.frame.height());
    // At 4 pixels per mm, device x 400 becomes 10000 hundredths of a mm. A frame starting at 1000
    // leaves 9000, and a frame 18000 wide shown at 900 pixels scales that to 450. The steps must
    // keep this order because the frame is given in hundredths of a mm.
    return Transform::scale(100 / pixelsPerMm.x, 100 / pixelsPerMm.y)
        .then(Transform::translate(-header.frame.left, -header.frame.top))
        .then(Transform::scale(sx, sy));
}

} // namespace

void playEnhanced(const Metafile &metafile, DrawSink &sink)
{
    const std::span<const uint8_t> file(metafile.fileBytes);
    // Parsed outside the try below, so an error in the header reaches the caller and is not
    // skipped like a bad record.
    const EnhancedHeader header = parseEnhancedHeader(file);
    // An empty frame has no shown area, and the mapping divides by both of its sides.
    if (header.frame.width() == 0 || header.frame.height() == 0)
        return;
    PointF pixelsPerMm;
    const Transform toPicture = pictureFromDevice(header, metafile, pixelsPerMm);
    DeviceContext dc(sink, toPicture, pixelsPerMm);
    EnhancedPlayer player(dc);

    const size_t end = header.totalSize;
    size_t position = header.headerSize;
    // The values are unsigned, so position must not pass end or the difference would wrap. The
    // size check in the loop keeps this true from one record to the next.
    while (end - position >= kRecordHeaderSize) {
        ByteReader in(file.subspan(position, kRecordHeaderSize));
        const uint32_t type = in.u32(), size = in.u32();
        // A size of 0 would repeat the same record for ever, and one past the end would read
        // outside the metafile. Without a usable size the next record cannot be found, so playing
        // stops and what has been drawn stays.
        if (size < kRecordHeaderSize || size > end - position)
            break;
        if (type == Eof)
            break;
        try {
            // Calls made before a read error keep their effect, since nothing is rolled back.
            player.play(type, file.subspan(position, size));
        } catch (const EReadError &) {
            // A record whose fields run past its own end: skipped.
        }
        // Advances by the stated size and not by what was read, so unknown types, unread fields
        // and failed records are stepped over alike.
        position += size;
    }
}

} // namespace qsnap::codec::metafile
