/*
 * Builds paths as two lists, one of operations and one of the points they consume, and turns them
 * into line segments, bounds or transformed copies. The shape builders all go through moveTo,
 * lineTo, cubicTo and close, which keep the lists in step and make a MoveTo the first operation.
 * flatten depends on both, since it walks the points with a single running index.
 */
#include "codec/metafile/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qsnap::codec::metafile {

void Path::moveTo(PointF p)
{
    ops_.push_back(Op::MoveTo);
    points_.push_back(p);
}

void Path::lineTo(PointF p)
{
    // Without a start, the point itself becomes one, giving a segment of zero length; flatten
    // needs a figure to add to.
    if (ops_.empty())
        moveTo(p);
    ops_.push_back(Op::LineTo);
    points_.push_back(p);
}

void Path::cubicTo(PointF c1, PointF c2, PointF p)
{
    // A curve without a start begins at its first control point.
    if (ops_.empty())
        moveTo(c1);
    ops_.push_back(Op::CubicTo);
    points_.insert(points_.end(), {c1, c2, p});
}

void Path::close()
{
    // Adds no point. An empty path stays empty, and a repeated close is dropped.
    if (!ops_.empty() && ops_.back() != Op::Close)
        ops_.push_back(Op::Close);
}

void Path::append(const Path &other)
{
    ops_.insert(ops_.end(), other.ops_.begin(), other.ops_.end());
    points_.insert(points_.end(), other.points_.begin(), other.points_.end());
}

void Path::addPolygon(const std::vector<PointF> &points, bool closed)
{
    if (points.empty())
        return;
    moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        lineTo(points[i]);
    if (closed)
        close();
}

void Path::addRect(PointF topLeft, PointF bottomRight)
{
    addPolygon({topLeft, {bottomRight.x, topLeft.y}, bottomRight, {topLeft.x, bottomRight.y}}, true);
}

// Splits the sweep into cubic curves of up to a quarter turn, as one cubic follows an ellipse
// closely only over a short angle. A negative sweep makes both step and k negative, so the same
// formulas run clockwise.
void Path::addArc(PointF centre, double rx, double ry, double startAngle, double sweep, bool connect)
{
    // y grows downwards, so a counterclockwise angle subtracts from y.
    auto at = [&](double a) { return PointF{centre.x + rx * std::cos(a), centre.y - ry * std::sin(a)}; };
    const PointF start = at(startAngle);
    if (connect && !ops_.empty())
        lineTo(start);
    else
        moveTo(start);
    // The start point stays in the path even when there is nothing to sweep. A NaN must not reach
    // the int conversion below, where its result would be undefined.
    if (!std::isfinite(sweep) || sweep == 0)
        return;
    // A sweep of 3 radians gives ceil(1.91) = 2 segments of 1.5 each, and a full turn gives 4.
    const int segments = int(std::clamp(std::ceil(std::abs(sweep) / (std::numbers::pi / 2)), 1.0, 4.0));
    const double step = sweep / segments;
    // Length of the control arms relative to the radius, about 0.552 for a quarter turn. c1 lies
    // that far along the tangent at a, c2 as far back along the tangent at b.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = startAngle;
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        const PointF p0 = at(a), p3 = at(b);
        const PointF c1{p0.x - k * rx * std::sin(a), p0.y - k * ry * std::cos(a)};
        const PointF c2{p3.x + k * rx * std::sin(b), p3.y + k * ry * std::cos(b)};
        cubicTo(c1, c2, p3);
        a = b;
    }
}

void Path::addEllipse(PointF topLeft, PointF bottomRight)
{
    const PointF centre{(topLeft.x + bottomRight.x) / 2, (topLeft.y + bottomRight.y) / 2};
    addArc(centre, std::abs(bottomRight.x - topLeft.x) / 2, std::abs(bottomRight.y - topLeft.y) / 2, 0,
           2 * std::numbers::pi, false);
    close();
}

void Path::addRoundRect(PointF topLeft, PointF bottomRight, double cornerWidth, double cornerHeight)
{
    const double left = std::min(topLeft.x, bottomRight.x), right = std::max(topLeft.x, bottomRight.x);
    const double top = std::min(topLeft.y, bottomRight.y), bottom = std::max(topLeft.y, bottomRight.y);
    // Half the side at most, so that opposite corners meet instead of crossing: a corner width of
    // 30 on a box 10 wide gives a radius of 5.
    const double rx = std::min(std::abs(cornerWidth) / 2, (right - left) / 2);
    const double ry = std::min(std::abs(cornerHeight) / 2, (bottom - top) / 2);
    constexpr double quarter = std::numbers::pi / 2;
    // Runs counterclockwise from the top right corner. Connecting each later arc draws the
    // straight side before it, and the final close draws the right side.
    addArc({right - rx, top + ry}, rx, ry, 0, quarter, false);
    addArc({left + rx, top + ry}, rx, ry, quarter, quarter, true);
    addArc({left + rx, bottom - ry}, rx, ry, 2 * quarter, quarter, true);
    addArc({right - rx, bottom - ry}, rx, ry, 3 * quarter, quarter, true);
    close();
}

Path Path::transformed(const Transform &t) const
{
    Path out;
    out.ops_ = ops_;
    out.points_.reserve(points_.size());
    // Mapping the control points is enough, because an affine map of a Bezier curve is the curve
    // of its mapped points.
    for (const PointF &p : points_)
        out.points_.push_back(t.map(p));
    return out;
}

std::vector<Figure> flatten(const Path &path)
{
    std::vector<Figure> figures;
    size_t p = 0;
    const auto &pts = path.points();
    for (Path::Op op : path.ops()) {
        switch (op) {
        case Path::Op::MoveTo:
            figures.push_back({{pts[p++]}, false});
            break;
        case Path::Op::LineTo:
            figures.back().points.push_back(pts[p++]);
            break;
        case Path::Op::CubicTo: {
            const PointF a = figures.back().points.back(), b = pts[p], c = pts[p + 1], d = pts[p + 2];
            p += 3;
            const double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y)
                                  + std::hypot(d.x - c.x, d.y - c.y);
            // The control polygon is never shorter than the curve, so half its length yields steps
            // of two units or less until the cap: 100 gives 50 steps, 300 gives 64.
            const int steps = std::isfinite(length) ? int(std::clamp(length / 2, 1.0, 64.0)) : 1;
            // Starts at 1 because the curve's start is already the figure's last point.
            for (int i = 1; i <= steps; ++i) {
                const double t = double(i) / steps, u = 1 - t;
                figures.back().points.push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                                                 u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
            }
            break;
        }
        case Path::Op::Close:
            figures.back().closed = true;
            break;
        }
    }
    return figures;
}

std::optional<Box> boundsOf(const Path &path)
{
    if (path.points().empty())
        return std::nullopt;
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    // Control points count too, so the box encloses a curve but can be larger than it.
    for (const PointF &p : path.points()) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

bool isRectangle(const Path &path)
{
    const auto &p = path.points();
    // addRect leaves four points and five operations: a move, three lines and a close. An outline
    // left open has only four and fails.
    if (path.ops().size() != 5 || p.size() != 4)
        return false;
    // The comparisons are exact, and the two cases allow the first side to be horizontal or
    // vertical.
    return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x)
           || (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
}

} // namespace qsnap::codec::metafile
