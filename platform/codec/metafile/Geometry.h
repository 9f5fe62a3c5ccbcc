#pragma once
// Points, affine transforms and paths in double precision, shared by the player
// and its sinks.
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace qsnap::codec::metafile {

struct PointF {
    double x = 0, y = 0;
};

// Row-vector affine map as GDI's XFORM has it: x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
struct Transform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    PointF map(PointF p) const { return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy}; }
    // This map followed by `next`.
    Transform then(const Transform &next) const
    {
        return {m11 * next.m11 + m12 * next.m21, m11 * next.m12 + m12 * next.m22,
                m21 * next.m11 + m22 * next.m21, m21 * next.m12 + m22 * next.m22,
                dx * next.m11 + dy * next.m21 + next.dx, dx * next.m12 + dy * next.m22 + next.dy};
    }
    double xScale() const { return std::hypot(m11, m12); }
    double yScale() const { return std::hypot(m21, m22); }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
};

class Path {
public:
    enum class Op : uint8_t { MoveTo, LineTo, CubicTo, Close };

    void moveTo(PointF p);
    void lineTo(PointF p);
    // A cubic Bezier curve from the current point through two control points to `p`.
    void cubicTo(PointF c1, PointF c2, PointF p);
    void close();
    void append(const Path &other);

    void addPolygon(const std::vector<PointF> &points, bool closed);
    void addRect(PointF topLeft, PointF bottomRight);
    // Counterclockwise on the screen for a positive sweep; angles in radians, the
    // ellipse given by its centre and radii. Starts a new figure unless `connect`.
    void addArc(PointF centre, double rx, double ry, double startAngle, double sweep, bool connect);
    void addEllipse(PointF topLeft, PointF bottomRight);
    void addRoundRect(PointF topLeft, PointF bottomRight, double cornerWidth, double cornerHeight);

    Path transformed(const Transform &t) const;
    bool empty() const { return ops_.empty(); }
    const std::vector<Op> &ops() const { return ops_; }
    const std::vector<PointF> &points() const { return points_; }
    // Where the next segment starts; (0, 0) on an empty path.
    PointF currentPoint() const { return points_.empty() ? PointF{} : points_.back(); }
    bool hasCurrentPoint() const { return !ops_.empty() && ops_.back() != Op::Close; }

private:
    std::vector<Op> ops_;
    std::vector<PointF> points_; // one per MoveTo/LineTo, three per CubicTo, none per Close
};

// A path's figures as point lists, curves flattened to line segments of about two units.
struct Figure {
    std::vector<PointF> points;
    bool closed = false;
};
std::vector<Figure> flatten(const Path &path);

struct Box {
    double left, top, right, bottom;
};
// The box around every point of the path; none for an empty path.
std::optional<Box> boundsOf(const Path &path);
// A path that is one axis-aligned rectangle.
bool isRectangle(const Path &path);

} // namespace qsnap::codec::metafile
