#pragma once
// What the metafile player draws into. The player resolves the device state
// (mapping modes, transforms, selected objects, clipping) so that a sink sees
// finished shapes in picture space: pixels of the picture's shown size, (0, 0)
// at its top left, y downwards.
#include "codec/metafile/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qsnap::codec::metafile {

struct Color {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Color &) const = default;
    // From a COLORREF (0x00BBGGRR).
    static Color fromRef(uint32_t ref) { return {uint8_t(ref), uint8_t(ref >> 8), uint8_t(ref >> 16)}; }
};

struct Pen {
    enum class Style { Solid, Dash, Dot, DashDot, DashDotDot, Null, UserStyle };
    enum class Cap { Round, Square, Flat };
    enum class Join { Round, Bevel, Miter };
    Style style = Style::Solid;
    Cap cap = Cap::Round;
    Join join = Join::Round;
    // In picture space; 0 is the thinnest line the device draws.
    double width = 0;
    Color color;
    // UserStyle: the lengths of dashes and gaps in picture space, from a dash.
    std::vector<double> dashes;
    bool operator==(const Pen &) const = default;
};

struct Brush {
    enum class Style { Solid, Null, Hatched };
    Style style = Style::Solid;
    Color color{255, 255, 255};
    // HS_HORIZONTAL .. HS_DIAGCROSS for a hatched brush.
    uint32_t hatch = 0;
    bool operator==(const Brush &) const = default;
};

enum class FillRule { Alternate, Winding };

struct Font {
    // The height of the characters in picture space.
    double height = 0;
    int32_t weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    std::u16string face;
    bool operator==(const Font &) const = default;
};

// GDI's TA_* alignment of text about its reference point.
enum TextAlign : uint32_t {
    AlignLeft = 0, AlignRight = 2, AlignCenter = 6, AlignHorizontalMask = 6,
    AlignTop = 0, AlignBottom = 8, AlignBaseline = 24, AlignVerticalMask = 24,
};

struct TextRun {
    PointF origin;
    std::u16string text;
    Font font;
    // Counterclockwise on the screen, in degrees.
    double angle = 0;
    uint32_t align = AlignLeft | AlignTop;
    Color color;
    // With an opaque background the text cell is first filled with `background`.
    bool opaque = false;
    Color background{255, 255, 255};
};

// A decoded device-independent bitmap, rows top-down, pixels 0xAARRGGBB.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Part of an image placed on a parallelogram in picture space.
struct ImagePlacement {
    int32_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0; // in image pixels, y downwards
    PointF topLeft, topRight, bottomLeft;
};

struct ClipStep {
    enum class Kind { Replace, Intersect, Unite, Exclude };
    Kind kind = Kind::Replace;
    std::shared_ptr<const Path> area; // picture space
};

class DrawSink {
public:
    virtual ~DrawSink() = default;
    // The clipping region is the steps applied in order to "everything"; none means no clipping.
    virtual void setClip(const std::vector<ClipStep> &steps) = 0;
    // A null pen draws no outline, a null brush no fill.
    virtual void drawPath(const Path &path, const Pen *pen, const Brush *brush, FillRule rule) = 0;
    virtual void drawText(const TextRun &run) = 0;
    virtual void drawImage(const Image &image, const ImagePlacement &placement) = 0;
};

} // namespace qsnap::codec::metafile
