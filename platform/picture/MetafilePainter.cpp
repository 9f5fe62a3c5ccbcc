// drawMetafile: the metafile player's records drawn with a QPainter.
#include "picture/MetafilePainter.h"

#include "codec/Exceptions.h"

#include "codec/metafile/MetafilePlayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numeric>

namespace qsnap {

namespace {

using namespace codec::metafile;

QColor toQColor(Color c)
{
    return QColor(c.red, c.green, c.blue);
}

bool finite(const PointF &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Ops and points run side by side: MoveTo and LineTo use up one point, CubicTo three, Close none.
// The path must hold as many points as its ops call for, since the index is not checked here.
QPainterPath toQPath(const Path &path, FillRule rule)
{
    QPainterPath out;
    out.setFillRule(rule == FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    const auto &p = path.points();
    size_t i = 0;
    for (Path::Op op : path.ops()) {
        switch (op) {
        case Path::Op::MoveTo: out.moveTo(p[i].x, p[i].y); ++i; break;
        case Path::Op::LineTo: out.lineTo(p[i].x, p[i].y); ++i; break;
        case Path::Op::CubicTo:
            out.cubicTo(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
            i += 3;
            break;
        case Path::Op::Close: out.closeSubpath(); break;
        }
    }
    return out;
}

// One infinite or NaN coordinate rejects the whole path; callers test this before toQPath.
bool finitePath(const Path &path)
{
    return std::all_of(path.points().begin(), path.points().end(), finite);
}

// Qt counts dashes in pen widths, and a cosmetic pen's in device pixels. GDI
// cycles an odd number of lengths with dashes and gaps swapped each time round.
QList<qreal> dashPattern(const Pen &pen, double width, double deviceScale)
{
    QList<qreal> pattern;
    for (double length : pen.dashes)
        pattern.append(width > 0 ? length / width : length * deviceScale);
    // With a width of 2, lengths 6, 2, 2 become 3, 1, 1 and then 3, 1, 1, 3, 1, 1, so the second
    // round starts with a gap of 3.
    if (pattern.size() % 2)
        pattern.append(pattern);
    return pattern;
}

QPen toQPen(const Pen &pen, double deviceScale)
{
    // Indexed by the value of Pen::Style, so the order here must follow that enum.
    static constexpr Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    QPen out(toQColor(pen.color));
    out.setStyle(styles[int(pen.style)]);
    // Like a device, draw nothing thinner than one pixel.
    const double width = pen.width * deviceScale < 1 ? 0 : pen.width;
    // Zero is Qt's cosmetic pen, one pixel wide under any transform. A pen 3 wide at a device
    // scale of 0.25 would cover 0.75 pixels and so becomes 0. The dash pattern must be built from
    // this adjusted width, because its units change with it.
    out.setWidthF(width);
    const QList<qreal> pattern = dashPattern(pen, width, deviceScale);
    // A pattern that is empty or adds up to zero is not set, and the pen keeps the style from the
    // table.
    if (pen.style == Pen::Style::UserStyle && std::accumulate(pattern.begin(), pattern.end(), 0.0) > 0)
        out.setDashPattern(pattern);
    out.setCapStyle(pen.cap == Pen::Cap::Square ? Qt::SquareCap : pen.cap == Pen::Cap::Flat ? Qt::FlatCap
                                                                                            : Qt::RoundCap);
    out.setJoinStyle(pen.join == Pen::Join::Bevel ? Qt::BevelJoin : pen.join == Pen::Join::Miter ? Qt::MiterJoin
                                                                                                  : Qt::RoundJoin);
    return out;
}

QBrush toQBrush(const Brush &brush)
{
    static constexpr Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // A hatch number past the table falls through to a solid brush of the same colour.
    if (brush.style == Brush::Style::Hatched && brush.hatch < std::size(hatches))
        return QBrush(toQColor(brush.color), hatches[brush.hatch]);
    return QBrush(toQColor(brush.color));
}

// Turns the player's drawing calls into QPainter calls. Between calls two saved states lie on the
// painter's stack: setClip pops and renews the inner one, and the destructor pops both, which
// gives the caller's state back. A method that saves for itself must therefore restore before it
// returns. The painter is held by reference and must outlive the sink.
class PainterSink final : public DrawSink {
public:
    PainterSink(QPainter &painter, const QTransform &pictureToTarget, const QRectF &picture)
        : painter_(painter), pictureToTarget_(pictureToTarget), picture_(picture)
    {
        painter_.save();
        painter_.save();
        applyBase();
    }
    ~PainterSink() override
    {
        painter_.restore();
        painter_.restore();
    }

    // Takes the complete list of steps each time, since the clip set before is dropped first. An
    // empty list leaves just the caller's clip.
    void setClip(const std::vector<ClipStep> &steps) override
    {
        // Back to the caller's clipping, then ours within it.
        painter_.restore();
        painter_.save();
        // The restore also took away the mapping and the render hints, so they are set again.
        applyBase();
        if (steps.empty())
            return;
        QPainterPath everything;
        // The starting region reaches one picture size beyond each edge, so that an Exclude as the
        // first step has something to cut from. For a 100x50 picture it runs from (-100, -50) to
        // (200, 100).
        everything.addRect(picture_.adjusted(-picture_.width(), -picture_.height(), picture_.width(), picture_.height()));
        QPainterPath region = everything;
        for (const ClipStep &step : steps) {
            if (!finitePath(*step.area))
                continue;
            const QPainterPath area = toQPath(*step.area, FillRule::Winding);
            // Order matters: each step works on the region left by the one before, and Replace
            // discards what came earlier.
            switch (step.kind) {
            case ClipStep::Kind::Replace: region = area; break;
            case ClipStep::Kind::Intersect: region = region.intersected(area); break;
            case ClipStep::Kind::Unite: region = region.united(area); break;
            case ClipStep::Kind::Exclude: region = region.subtracted(area); break;
            }
        }
        painter_.setClipPath(region, Qt::IntersectClip);
    }

    // A null pen leaves out the outline and a null brush the filling.
    void drawPath(const Path &path, const Pen *pen, const Brush *brush, FillRule rule) override
    {
        if (!finitePath(path))
            return;
        painter_.setPen(pen ? toQPen(*pen, deviceScale()) : QPen(Qt::NoPen));
        painter_.setBrush(brush ? toQBrush(*brush) : QBrush(Qt::NoBrush));
        painter_.drawPath(toQPath(path, rule));
    }

    void drawText(const TextRun &run) override
    {
        // Fonts are laid out at a fixed size and scaled, so fractional heights stay exact.
        constexpr int layoutSize = 64;
        const double height = run.font.height;
        if (!finite(run.origin) || !std::isfinite(height) || height <= 0 || height > 1e5 || !std::isfinite(run.angle))
            return;
        QFont font(QString::fromStdU16String(run.font.face));
        font.setPixelSize(layoutSize);
        // A weight of 0 counts as 400; others are held within 100 to 900.
        font.setWeight(QFont::Weight(std::clamp(run.font.weight ? run.font.weight : 400, 100, 900)));
        font.setItalic(run.font.italic);
        font.setUnderline(run.font.underline);
        font.setStrikeOut(run.font.strikeOut);
        const QString text = QString::fromStdU16String(run.text);
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(text);
        // drawText wants the left end of the baseline, so x and y lead there from the run's
        // origin. They are in layout units, before scaling; top alignment moves the baseline down
        // by the ascent.
        double x = 0, y = 0;
        switch (run.align & AlignHorizontalMask) {
        case AlignRight: x = -width; break;
        case AlignCenter: x = -width / 2; break;
        default: break;
        }
        switch (run.align & AlignVerticalMask) {
        case AlignBaseline: break;
        case AlignBottom: y = -metrics.descent(); break;
        default: y = metrics.ascent(); break;
        }
        painter_.save();
        // Points pass through these in reverse: scaled, then turned, then moved to the origin. A
        // height of 16 gives a scale of 16 / 64 = 0.25, so an advance of 200 takes up 50. Qt turns
        // clockwise for positive angles, hence the minus.
        painter_.translate(run.origin.x, run.origin.y);
        painter_.rotate(-run.angle);
        painter_.scale(height / layoutSize, height / layoutSize);
        // The background goes first, or it would cover the letters.
        if (run.opaque)
            painter_.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), toQColor(run.background));
        painter_.setFont(font);
        painter_.setPen(toQColor(run.color));
        painter_.drawText(QPointF(x, y), text);
        painter_.restore();
    }

    void drawImage(const Image &image, const ImagePlacement &placement) override
    {
        if (!finite(placement.topLeft) || !finite(placement.topRight) || !finite(placement.bottomLeft))
            return;
        // Wraps the pixels without copying them, so it is valid only while the source image lives.
        const QImage whole(reinterpret_cast<const uchar *>(image.pixels.data()), image.width, image.height,
                           qsizetype(image.width) * 4, QImage::Format_ARGB32);
        // Cutting the part out first keeps smoothing from mixing in pixels outside the source
        // rectangle.
        const QImage part = whole.copy(placement.sourceX, placement.sourceY, placement.sourceWidth,
                                       placement.sourceHeight);
        const double w = placement.sourceWidth, h = placement.sourceHeight;
        // Maps the part's corners (0, 0), (w, 0) and (0, h) onto topLeft, topRight and bottomLeft,
        // so mirrored, turned and slanted placements need no special case. With w = 20, topLeft.x
        // = 10 and topRight.x = 50 the horizontal factor is 2, and x = 20 lands on 50.
        const QTransform onto((placement.topRight.x - placement.topLeft.x) / w,
                              (placement.topRight.y - placement.topLeft.y) / w,
                              (placement.bottomLeft.x - placement.topLeft.x) / h,
                              (placement.bottomLeft.y - placement.topLeft.y) / h, placement.topLeft.x,
                              placement.topLeft.y);
        painter_.save();
        painter_.setTransform(onto, true);
        painter_.drawImage(QPointF(0, 0), part);
        painter_.restore();
    }

private:
    // Combines the mapping with the transform already set, so it must run on the caller's restored
    // state; a second run on top of the first would map twice.
    void applyBase()
    {
        painter_.setTransform(pictureToTarget_, true);
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    // Device pixels per picture unit, as the square root of the area factor: scales of 2 across
    // and 8 down give 4. The absolute value covers mirrored mappings, whose determinant is
    // negative.
    double deviceScale() const
    {
        const QTransform t = painter_.deviceTransform();
        return std::sqrt(std::abs(t.determinant()));
    }

    QPainter &painter_;
    QTransform pictureToTarget_;
    QRectF picture_;
};

} // namespace

void drawMetafile(const codec::Metafile &metafile, QPainter &painter, const QRectF &target)
{
    // Also keeps the scale below from dividing by zero.
    if (metafile.width <= 0 || metafile.height <= 0 || target.isEmpty())
        return;
    const QRectF picture(0, 0, metafile.width, metafile.height);
    QTransform pictureToTarget;
    pictureToTarget.translate(target.left(), target.top());
    // Width and height scale separately, so proportions follow the target. A 200x100 picture on a
    // 100x100 target at (10, 0) takes its corner (200, 100) to (110, 100).
    pictureToTarget.scale(target.width() / picture.width(), target.height() / picture.height());
    // Its destructor restores the painter even when playing throws.
    PainterSink sink(painter, pictureToTarget, picture);
    try {
        playMetafile(metafile, sink);
    } catch (const Exception &) {
        // Only a metafile that readMetafile did not make has headers that fail; it draws nothing.
    }
}

} // namespace qsnap
