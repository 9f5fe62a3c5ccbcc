// The drawing calls of the device context: figures, paths, text and bitmaps.
#include "codec/metafile/DeviceContext.h"

#include <algorithm>
#include <numbers>

namespace qsnap::codec::metafile {

namespace {

// Turns drawing calls in logical coordinates into shapes in picture space and hands them to the
// sink. Figures are mostly built as a logical Path and passed to drawLogical, which maps them and
// either adds them to the open path or paints them through drawFigure. The calls share state_
// (pen, brush, font, current position) and the pair inPath_ and path_, where path_ holds points
// already mapped. beginPath opens that pair, and the fill and stroke calls paint it and empty it.
// flushClip runs ahead of the sink calls that paint, so they are drawn under the current clipping.
constexpr double kDefaultFontHeight = 16;

constexpr uint32_t kRopSrcAnd = 0x8800C6, kRopSrcPaint = 0xEE0086, kRopSrcInvert = 0x660046;
constexpr uint32_t kRopPatCopy = 0xF00021, kRopBlackness = 0x000042, kRopWhiteness = 0xFF0062;
constexpr uint32_t kTextUpdateCurrentPosition = 1;

// Angle of a point on the ellipse, counterclockwise on a y-down plane.
double angleOn(PointF centre, double rx, double ry, PointF p)
{
    // This is the ellipse's parameter angle, not the plain direction to p. Both arguments are
    // scaled by rx * ry instead of being divided by the radii, so a flat ellipse causes no
    // division by zero. With rx 20, ry 10 and p 20 right of and 10 above the centre, atan2(200,
    // 200) gives 45 degrees.
    return std::atan2(-(p.y - centre.y) * rx, (p.x - centre.x) * ry);
}

} // namespace

Pen DeviceContext::pictureSpacePen() const
{
    // A pen has one width, so an uneven mapping is averaged: scales of 2 and 4 turn a width of 5
    // into 15.
    const double scale = (toPicture_.xScale() + toPicture_.yScale()) / 2;
    const LogPen &pen = state_.pen;
    // Dashes of a zero-width pen are measured in device pixels, so they follow the device scale
    // and not the logical mapping.
    const double dashScale = pen.width > 0 ? scale : (pictureFromDevice_.xScale() + pictureFromDevice_.yScale()) / 2;
    std::vector<double> dashes;
    for (double length : pen.dashes)
        dashes.push_back(length * dashScale);
    return {pen.style, pen.cap, pen.join, pen.width * scale, pen.color, std::move(dashes)};
}

// While a path is open the fill flag has no effect: the call that later paints the path decides
// between outline and fill.
void DeviceContext::drawLogical(const Path &figure, bool fill)
{
    const Path picture = figure.transformed(toPicture_);
    if (inPath_)
        path_.append(picture);
    else
        drawFigure(picture, fill);
}

// Expects a figure already in picture space; a logical one must come through drawLogical.
void DeviceContext::drawFigure(const Path &picture, bool fill)
{
    const Pen pen = pictureSpacePen();
    const bool stroke = state_.pen.style != Pen::Style::Null;
    fill = fill && state_.brush.style != Brush::Style::Null;
    if (!stroke && !fill)
        return;
    flushClip();
    sink_.drawPath(picture, stroke ? &pen : nullptr, fill ? &state_.brush : nullptr, state_.fillRule);
}

void DeviceContext::moveTo(PointF p)
{
    // The position stays logical while the path gets the mapped point, so a later change of
    // mapping moves the former but not the latter.
    state_.position = p;
    if (inPath_)
        path_.moveTo(map(p));
}

void DeviceContext::lineTo(PointF p)
{
    polylineTo({p});
}

void DeviceContext::polyline(const std::vector<PointF> &points)
{
    Path figure;
    figure.addPolygon(points, false);
    drawLogical(figure, false);
}

void DeviceContext::polylineTo(const std::vector<PointF> &points)
{
    if (points.empty())
        return;
    // Points are added straight to path_ because drawLogical would append a figure with its own
    // start, breaking the subpath being continued. The current position is used as a start only if
    // the path has no current point.
    if (inPath_) {
        if (!path_.hasCurrentPoint())
            path_.moveTo(map(state_.position));
        for (const PointF &p : points)
            path_.lineTo(map(p));
    } else {
        Path figure;
        figure.moveTo(state_.position);
        for (const PointF &p : points)
            figure.lineTo(p);
        drawLogical(figure, false);
    }
    state_.position = points.back();
}

void DeviceContext::polyBezier(const std::vector<PointF> &points)
{
    if (points.empty())
        return;
    Path figure;
    figure.moveTo(points.front());
    // The first point is the start and each further three make a curve. An incomplete group is
    // dropped: of 6 points, the last two are ignored. The current position is left alone.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        figure.cubicTo(points[i], points[i + 1], points[i + 2]);
    drawLogical(figure, false);
}

void DeviceContext::polyBezierTo(const std::vector<PointF> &points)
{
    if (points.size() < 3)
        return;
    Path figure;
    // Both targets receive mapped points, which is why the end of the method calls drawFigure;
    // drawLogical would map them a second time.
    Path &target = inPath_ ? path_ : figure;
    if (!inPath_ || !path_.hasCurrentPoint())
        target.moveTo(map(state_.position));
    for (size_t i = 0; i + 2 < points.size(); i += 3) {
        target.cubicTo(map(points[i]), map(points[i + 1]), map(points[i + 2]));
        // Moves on with complete curves only: 7 points draw two curves and leave the position at
        // points[5].
        state_.position = points[i + 2];
    }
    if (!inPath_)
        drawFigure(figure, false);
}

void DeviceContext::polygon(const std::vector<PointF> &points)
{
    if (points.size() < 2)
        return;
    Path figure;
    figure.addPolygon(points, true);
    drawLogical(figure, true);
}

void DeviceContext::polyPolygon(const std::vector<std::vector<PointF>> &polygons)
{
    // The polygons share one Path so that the fill rule works across them, letting an inner
    // polygon cut a hole under the alternate rule.
    Path figure;
    for (const auto &points : polygons)
        figure.addPolygon(points, true);
    if (!figure.empty())
        drawLogical(figure, true);
}

void DeviceContext::polyPolyline(const std::vector<std::vector<PointF>> &polylines)
{
    Path figure;
    for (const auto &points : polylines)
        figure.addPolygon(points, false);
    if (!figure.empty())
        drawLogical(figure, false);
}

void DeviceContext::rectangle(PointF topLeft, PointF bottomRight)
{
    Path figure;
    figure.addRect(topLeft, bottomRight);
    drawLogical(figure, true);
}

void DeviceContext::roundRect(PointF topLeft, PointF bottomRight, PointF corner)
{
    Path figure;
    figure.addRoundRect(topLeft, bottomRight, corner.x, corner.y);
    drawLogical(figure, true);
}

void DeviceContext::ellipse(PointF topLeft, PointF bottomRight)
{
    Path figure;
    figure.addEllipse(topLeft, bottomRight);
    drawLogical(figure, true);
}

void DeviceContext::arc(ArcKind kind, PointF topLeft, PointF bottomRight, PointF start, PointF end)
{
    const PointF centre{(topLeft.x + bottomRight.x) / 2, (topLeft.y + bottomRight.y) / 2};
    const double rx = std::abs(bottomRight.x - topLeft.x) / 2, ry = std::abs(bottomRight.y - topLeft.y) / 2;
    const double from = angleOn(centre, rx, ry, start), to = angleOn(centre, rx, ry, end);
    constexpr double turn = 2 * std::numbers::pi;
    // The direction is the one seen on the device, so a flipping mapping reverses it.
    const bool flipped = toPicture_.m11 * toPicture_.m22 - toPicture_.m12 * toPicture_.m21 < 0;
    // Both angles lie within half a turn of zero, so adding two turns keeps the operand of fmod
    // positive. From 90 to 0 degrees this gives 270 counterclockwise; the clockwise case below
    // turns it into -90.
    double sweep = std::fmod(to - from + 2 * turn, turn);
    if (sweep == 0)
        sweep = turn;
    if (state_.clockwise != flipped)
        sweep -= turn;

    Path figure;
    if (kind == ArcKind::Pie)
        figure.moveTo(centre);
    else if (kind == ArcKind::ArcTo)
        figure.moveTo(state_.position);
    // An arc drawn by ArcTo is joined to the current position by a line.
    figure.addArc(centre, rx, ry, from, sweep, kind == ArcKind::Pie || kind == ArcKind::ArcTo);
    if (kind == ArcKind::Chord || kind == ArcKind::Pie)
        figure.close();
    if (kind == ArcKind::ArcTo) {
        // Taken before any mapping, since the current position is kept in logical units.
        state_.position = figure.currentPoint();
        if (inPath_) {
            const Path picture = figure.transformed(toPicture_);
            if (!path_.hasCurrentPoint())
                path_.moveTo(picture.points().front());
            // Relies on the order built above: the old position, the start of the arc, then three
            // points for each curve. They are replayed one by one so that the open subpath goes on
            // instead of a new one starting.
            const auto &p = picture.points();
            path_.lineTo(p[1]);
            for (size_t i = 2; i + 2 < p.size(); i += 3)
                path_.cubicTo(p[i], p[i + 1], p[i + 2]);
            return;
        }
    }
    drawLogical(figure, kind == ArcKind::Chord || kind == ArcKind::Pie);
}

void DeviceContext::setPixel(PointF p, uint32_t ref)
{
    const PointF a = map(p);
    // A dot is never smaller than one picture pixel: a scale of 0.5 gives 1, a scale of 3 gives 3.
    // It is painted at once, even while a path is open.
    const double size = std::max(1.0, toPicture_.xScale());
    Path dot;
    dot.addRect(a, {a.x + size, a.y + size});
    const Brush brush{Brush::Style::Solid, Color::fromRef(ref), 0};
    flushClip();
    sink_.drawPath(dot, nullptr, &brush, FillRule::Winding);
}

void DeviceContext::patBlt(PointF topLeft, PointF size, uint32_t rop)
{
    // Works on a copy, so blackness and whiteness do not disturb the selected brush. Any other
    // operation except a pattern copy paints nothing.
    Brush brush = state_.brush;
    if (rop == kRopBlackness || rop == kRopWhiteness)
        brush = {Brush::Style::Solid, rop == kRopBlackness ? Color{0, 0, 0} : Color{255, 255, 255}, 0};
    else if (rop != kRopPatCopy || brush.style == Brush::Style::Null)
        return;
    Path area;
    area.addRect(topLeft, {topLeft.x + size.x, topLeft.y + size.y});
    flushClip();
    sink_.drawPath(area.transformed(toPicture_), nullptr, &brush, FillRule::Winding);
}

void DeviceContext::drawImage(Image image, ImagePlacement source, PointF topLeft, PointF size, uint32_t rop)
{
    // Masks drawn with AND and the images ORed over them: the white of the one and
    // the black of the other leave the background as it was.
    if (rop == kRopSrcAnd || rop == kRopSrcPaint || rop == kRopSrcInvert) {
        // The comparison includes the alpha byte, so it matches opaque pixels only. Matches become
        // 0, which is fully transparent.
        const uint32_t see = rop == kRopSrcAnd ? 0xFFFFFFFF : 0xFF000000;
        for (uint32_t &p : image.pixels)
            if (p == see)
                p = 0;
    }
    // Three mapped corners describe the parallelogram, so rotation, shear and mirroring carry over
    // to the image.
    source.topLeft = map(topLeft);
    source.topRight = map({topLeft.x + size.x, topLeft.y});
    source.bottomLeft = map({topLeft.x, topLeft.y + size.y});
    flushClip();
    sink_.drawImage(image, source);
}

void DeviceContext::textOut(PointF reference, std::u16string text,
                            const std::optional<std::pair<PointF, PointF>> &opaqueRect)
{
    if (inPath_)
        return;
    flushClip();
    // The rectangle is painted before the test for empty text, so a record without characters can
    // still fill its background.
    if (opaqueRect) {
        Path area;
        area.addRect(opaqueRect->first, opaqueRect->second);
        const Brush background{Brush::Style::Solid, state_.bkColor, 0};
        sink_.drawPath(area.transformed(toPicture_), nullptr, &background, FillRule::Winding);
    }
    if (text.empty())
        return;
    const LogFont &lf = state_.font;
    TextRun run;
    const bool updateCurrent = state_.textAlign & kTextUpdateCurrentPosition;
    run.origin = map(updateCurrent ? state_.position : reference);
    run.text = std::move(text);
    // The sign of the height is dropped and 0 selects the default: -12 at a vertical scale of 2
    // gives 24.
    const double logicalHeight = lf.height ? std::abs(double(lf.height)) : kDefaultFontHeight;
    run.font = {logicalHeight * toPicture_.yScale(), lf.weight, lf.italic, lf.underline, lf.strikeOut, lf.face};
    // Escapement is in tenths of a degree, so 900 adds 90. m12 is negated because y runs downwards
    // while the angle counts counterclockwise.
    run.angle = lf.escapement / 10.0 + std::atan2(-toPicture_.m12, toPicture_.m11) * 180 / std::numbers::pi;
    run.align = state_.textAlign & (AlignHorizontalMask | AlignVerticalMask);
    run.color = state_.textColor;
    run.opaque = state_.opaqueBackground;
    run.background = state_.bkColor;
    sink_.drawText(run);
}

void DeviceContext::beginPath()
{
    inPath_ = true;
    path_ = Path();
}

void DeviceContext::abortPath()
{
    inPath_ = false;
    path_ = Path();
}

void DeviceContext::closeFigure()
{
    if (inPath_)
        path_.close();
}

void DeviceContext::fillPath()
{
    // The path is closed to further drawing and emptied below even if a null brush means nothing
    // is painted.
    inPath_ = false;
    if (state_.brush.style != Brush::Style::Null && !path_.empty()) {
        flushClip();
        sink_.drawPath(path_, nullptr, &state_.brush, state_.fillRule);
    }
    path_ = Path();
}

void DeviceContext::strokePath()
{
    inPath_ = false;
    if (state_.pen.style != Pen::Style::Null && !path_.empty()) {
        const Pen pen = pictureSpacePen();
        flushClip();
        sink_.drawPath(path_, &pen, nullptr, state_.fillRule);
    }
    path_ = Path();
}

void DeviceContext::strokeAndFillPath()
{
    inPath_ = false;
    // path_ is already mapped, so only the pen needs converting. Outline and fill go to the sink
    // in one call.
    const Pen pen = pictureSpacePen();
    const bool stroke = state_.pen.style != Pen::Style::Null;
    const bool fill = state_.brush.style != Brush::Style::Null;
    if ((stroke || fill) && !path_.empty()) {
        flushClip();
        sink_.drawPath(path_, stroke ? &pen : nullptr, fill ? &state_.brush : nullptr, state_.fillRule);
    }
    path_ = Path();
}

} // namespace qsnap::codec::metafile
