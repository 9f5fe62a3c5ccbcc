#include "Geometry.h"

#include <algorithm>
#include <numbers>

namespace qsnap::codec::metafile {

void Path::moveTo(PointF p)
{
    ops_.push_back(Op::MoveTo);
    points_.push_back(p);
}

void Path::lineTo(PointF p)
{
    if (ops_.empty())
        moveTo(p);
    ops_.push_back(Op::LineTo);
    points_.push_back(p);
}

void Path::cubicTo(PointF c1, PointF c2, PointF p)
{
    if (ops_.empty())
        moveTo(c1);
    ops_.push_back(Op::CubicTo);
    points_.insert(points_.end(), {c1, c2, p});
}

void Path::close()
{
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

void Path::addArc(PointF centre, double rx, double ry, double startAngle, double sweep, bool connect)
{
    // y grows downwards, so a counterclockwise angle subtracts from y.
    auto at = [&](double a) { return PointF{centre.x + rx * std::cos(a), centre.y - ry * std::sin(a)}; };
    const PointF start = at(startAngle);
    if (connect && !ops_.empty())
        lineTo(start);
    else
        moveTo(start);
    if (!std::isfinite(sweep) || sweep == 0)
        return;
    const int segments = int(std::clamp(std::ceil(std::abs(sweep) / (std::numbers::pi / 2)), 1.0, 4.0));
    const double step = sweep / segments;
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
    const double rx = std::min(std::abs(cornerWidth) / 2, (right - left) / 2);
    const double ry = std::min(std::abs(cornerHeight) / 2, (bottom - top) / 2);
    constexpr double quarter = std::numbers::pi / 2;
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
    for (const PointF &p : points_)
        out.points_.push_back(t.map(p));
    return out;
}

} // namespace qsnap::codec::metafile
