#pragma once
// The GDI device state both players drive: mapping modes, window and viewport,
// the world transform, saved states, the object table, text settings, the path
// bracket and the clipping region. Drawing calls take logical coordinates and
// reach the sink in picture space.
#include "codec/metafile/Dib.h"
#include "codec/metafile/DrawSink.h"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qsnap::codec::metafile {

enum MapMode : uint32_t {
    MmText = 1, MmLoMetric, MmHiMetric, MmLoEnglish, MmHiEnglish, MmTwips, MmIsotropic, MmAnisotropic
};
enum ClipMode : uint32_t { RgnAnd = 1, RgnOr, RgnXor, RgnDiff, RgnCopy };

struct LogPen {
    Pen::Style style = Pen::Style::Solid;
    Pen::Cap cap = Pen::Cap::Round;
    Pen::Join join = Pen::Join::Round;
    double width = 0; // logical units; 0: one device pixel
    Color color;
    // PS_USERSTYLE's dashes and gaps: logical units for a geometric pen, device pixels for a cosmetic one.
    std::vector<double> dashes;
};
struct LogFont {
    int32_t height = 0; // logical units; negative: character height, positive: cell height
    int32_t escapement = 0; // tenths of a degree
    int32_t weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    uint8_t charset = 0;
    std::u16string face;
};
// Palettes, regions and other objects that take a slot but draw nothing here.
struct OtherObject {};
using GdiObject = std::variant<LogPen, Brush, LogFont, OtherObject>;

enum class ArcKind { Arc, ArcTo, Chord, Pie };

// A GDI pen of a PS_* style with its end cap and join bits, and a BS_* brush, as
// both metafile forms store them.
LogPen penFromGdi(uint32_t style, double width, uint32_t colorRef);
Brush brushFromGdi(uint32_t style, uint32_t colorRef, uint32_t hatch);

class DeviceContext {
public:
    // `pictureFromDevice` maps device units to picture space. A Windows metafile
    // has no device of its own: its window maps straight onto `windowsPicture`
    // (the picture's size), starting from `windowsBounds` until it sets a window.
    DeviceContext(DrawSink &sink, const Transform &pictureFromDevice, PointF devicePixelsPerMm);
    DeviceContext(DrawSink &sink, PointF windowsPicture, PointF windowsOrigin, PointF windowsExtent);

    // Mapping.
    void setMapMode(uint32_t mode);
    void setWindowOrg(PointF p);
    void setWindowExt(PointF e);
    void setViewportOrg(PointF p);
    void setViewportExt(PointF e);
    void offsetWindowOrg(PointF d);
    void offsetViewportOrg(PointF d);
    void scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void setWorldTransform(const Transform &t);
    // GDI's MWT_IDENTITY (1), MWT_LEFTMULTIPLY (2), MWT_RIGHTMULTIPLY (3), MWT_SET (4).
    void modifyWorldTransform(const Transform &t, uint32_t mode);
    void save();
    // A positive level restores that saved state; a negative one counts back from the last.
    void restore(int32_t level);

    // Objects: an enhanced metafile names its slots, a Windows one takes the lowest free one.
    void createObject(uint32_t index, GdiObject object);
    void addObject(GdiObject object);
    void selectObject(uint32_t index);
    void deleteObject(uint32_t index);

    void setTextColor(uint32_t ref) { state_.textColor = Color::fromRef(ref); }
    void setBkColor(uint32_t ref) { state_.bkColor = Color::fromRef(ref); }
    void setBkMode(uint32_t mode) { state_.opaqueBackground = mode == 2; }
    void setTextAlign(uint32_t align) { state_.textAlign = align; }
    void setPolyFillMode(uint32_t mode) { state_.fillRule = mode == 2 ? FillRule::Winding : FillRule::Alternate; }
    void setArcDirection(uint32_t direction) { state_.clockwise = direction == 2; }

    // Drawing, in logical coordinates.
    void moveTo(PointF p);
    void lineTo(PointF p);
    void polyline(const std::vector<PointF> &points);
    void polylineTo(const std::vector<PointF> &points);
    void polyBezier(const std::vector<PointF> &points);
    void polyBezierTo(const std::vector<PointF> &points);
    void polygon(const std::vector<PointF> &points);
    void polyPolygon(const std::vector<std::vector<PointF>> &polygons);
    void polyPolyline(const std::vector<std::vector<PointF>> &polylines);
    void rectangle(PointF topLeft, PointF bottomRight);
    void roundRect(PointF topLeft, PointF bottomRight, PointF corner);
    void ellipse(PointF topLeft, PointF bottomRight);
    void arc(ArcKind kind, PointF topLeft, PointF bottomRight, PointF start, PointF end);
    void setPixel(PointF p, uint32_t ref);
    // Fills with the selected brush (PATCOPY), black or white.
    void patBlt(PointF topLeft, PointF size, uint32_t rop);
    // Places the source part of the image (top-down pixel rows) on the logical rectangle.
    void drawImage(Image image, ImagePlacement source, PointF topLeft, PointF size, uint32_t rop);
    // `opaqueRect` is filled with the background colour first (ETO_OPAQUE).
    void textOut(PointF reference, std::u16string text, const std::optional<std::pair<PointF, PointF>> &opaqueRect);
    const LogFont &font() const { return state_.font; }

    // Paths.
    void beginPath();
    void endPath() { inPath_ = false; }
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void selectClipPath(uint32_t mode);

    // Clipping.
    void intersectClipRect(PointF topLeft, PointF bottomRight);
    void excludeClipRect(PointF topLeft, PointF bottomRight);
    // Rectangles in device units; no rectangles with RGN_COPY clears the clipping.
    void selectClipRects(const std::vector<std::pair<PointF, PointF>> &deviceRects, uint32_t mode);

private:
    struct ClipNode {
        ClipStep step;
        std::shared_ptr<const ClipNode> previous;
        size_t depth = 1;
    };
    struct State {
        uint32_t mapMode = MmText;
        PointF windowOrg, windowExt{1, 1}, viewportOrg, viewportExt{1, 1};
        Transform world;
        LogPen pen;
        Brush brush;
        LogFont font;
        Color textColor, bkColor{255, 255, 255};
        bool opaqueBackground = true;
        uint32_t textAlign = 0;
        FillRule fillRule = FillRule::Alternate;
        bool clockwise = false;
        PointF position;
        std::shared_ptr<const ClipNode> clip;
    };

    Transform pageTransform() const;
    void updateTransform();
    PointF map(PointF p) const { return toPicture_.map(p); }
    Pen pictureSpacePen() const;
    // Maps a figure in logical coordinates to picture space and draws it, or adds it to the open path.
    void drawLogical(const Path &figure, bool fill);
    // Draws a figure already in picture space with the selected pen and, if `fill`, brush.
    void drawFigure(const Path &picture, bool fill);
    void addClip(ClipStep::Kind kind, Path area);
    void flushClip();

    DrawSink &sink_;
    bool windowsMapping_ = false;
    Transform pictureFromDevice_;
    PointF devicePixelsPerMm_{96 / 25.4, 96 / 25.4};
    PointF windowsPicture_;
    State state_;
    std::vector<State> saved_;
    std::vector<std::optional<GdiObject>> objects_;
    Transform toPicture_;
    bool inPath_ = false;
    Path path_;
    bool clipDirty_ = false;
};

} // namespace qsnap::codec::metafile
