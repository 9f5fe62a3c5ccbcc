#include "codec/metafile/WindowsRecorder.h"
#include "codec/metafile/WindowsRecords.h"

#include "codec/ByteWriter.h"
#include "codec/metafile/MetafileHeaders.h"
#include "codec/metafile/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qsnap::codec::metafile {

namespace {

constexpr uint16_t kMapAnisotropic = 8;
constexpr int16_t kTransparent = 1, kOpaque = 2;
constexpr uint32_t kRopSrcCopy = 0xCC0020, kRopSrcAnd = 0x8800C6;
constexpr size_t kMaxPolygonPoints = 32767;
constexpr size_t kMaxTextBytes = 32767;
// Dashes drawn one by one in one drawing, and in the whole picture, at most: a
// pattern that would need more (finer than any reader shows, or figures far
// longer than the picture) is drawn solid, so that a small file cannot become a
// huge one.
constexpr double kMaxDashesInDrawing = 65536;
constexpr double kMaxDashesInPicture = 262144;

int16_t toInt16(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

uint32_t colorRef(Color c)
{
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
}

// Every n-th point where a figure has more than one record can hold.
std::vector<PointF> thinned(const std::vector<PointF> &points)
{
    if (points.size() <= kMaxPolygonPoints)
        return points;
    const size_t step = points.size() / kMaxPolygonPoints + 1;
    std::vector<PointF> out;
    for (size_t i = 0; i < points.size(); i += step)
        out.push_back(points[i]);
    return out;
}

// The dashes and gaps as a player draws them: an odd number of lengths runs
// twice, dashes and gaps swapped the second time. Empty where nothing is dashed.
std::vector<double> dashCycle(const Pen &pen)
{
    if (pen.style != Pen::Style::UserStyle)
        return {};
    std::vector<double> cycle;
    double total = 0;
    for (double length : pen.dashes) {
        if (!std::isfinite(length) || length < 0)
            return {};
        cycle.push_back(length);
        total += length;
    }
    if (!(total > 0) || !std::isfinite(total))
        return {};
    if (cycle.size() % 2)
        cycle.insert(cycle.end(), cycle.begin(), cycle.end());
    return cycle;
}

double lengthOf(const std::vector<PointF> &points)
{
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return length;
}

// The dashes of one figure, the pattern starting afresh at its first point.
// A dash that turns a corner keeps the corner, to be joined as the pen joins.
std::vector<std::vector<PointF>> dashesOf(const std::vector<PointF> &points, const std::vector<double> &cycle)
{
    std::vector<std::vector<PointF>> dashes;
    if (points.empty())
        return dashes;
    size_t index = 0;
    double left = cycle[0];
    bool on = true;
    std::vector<PointF> current{points[0]};
    for (size_t i = 1; i < points.size(); ++i) {
        const PointF a = points[i - 1], b = points[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        double done = 0;
        while (length - done > left) {
            done += left;
            const PointF at{a.x + (b.x - a.x) * done / length, a.y + (b.y - a.y) * done / length};
            if (on) {
                current.push_back(at);
                dashes.push_back(std::move(current));
                current.clear();
            } else {
                current = {at};
            }
            on = !on;
            index = (index + 1) % cycle.size();
            left = cycle[index];
        }
        left -= length - done;
        if (on)
            current.push_back(b);
    }
    // A dash that would start just where the figure ends is not drawn.
    if (on && lengthOf(current) > 0)
        dashes.push_back(std::move(current));
    return dashes;
}

} // namespace

WindowsRecorder::WindowsRecorder(int32_t width, int32_t height, int32_t unitsPerPixel) : unitsPerPixel_(unitsPerPixel)
{
    record(SetMapMode, {kMapAnisotropic});
    record(SetWindowOrg, {0, 0});
    // A window of at least one unit, which every reader can divide by.
    record(SetWindowExt, {std::max<int16_t>(units(height), 1), std::max<int16_t>(units(width), 1)});
    record(SetBkMode, {kTransparent});
    opaque_ = false;
    // The state every clipping change returns to.
    record(SaveDc, {});
}

int16_t WindowsRecorder::units(double pixels) const
{
    return toInt16(pixels * unitsPerPixel_);
}

void WindowsRecorder::record(uint16_t function, const std::vector<int16_t> &words, const std::string &bytes)
{
    ByteWriter params;
    for (int16_t w : words)
        params.i16(w);
    params.bytes({reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()});
    recordRaw(function, params.data());
}

void WindowsRecorder::recordRaw(uint16_t function, const std::vector<uint8_t> &params)
{
    const size_t padded = params.size() + params.size() % 2;
    const uint32_t words = uint32_t(3 + padded / 2);
    records_.u32(words);
    records_.u16(function);
    records_.bytes(params);
    records_.zeros(params.size() % 2);
    maxRecordWords_ = std::max(maxRecordWords_, words);
}

void WindowsRecorder::replaceObject(Slot slot, uint16_t createFunction, const std::vector<uint8_t> &params)
{
    if (selected_[slot] && selectedParams_[slot] == params)
        return;
    const auto free = std::find(slotsInUse_.begin(), slotsInUse_.end(), false);
    const uint16_t index = uint16_t(free - slotsInUse_.begin());
    if (free == slotsInUse_.end())
        slotsInUse_.push_back(true);
    else
        *free = true;
    recordRaw(createFunction, params);
    record(SelectObject, {int16_t(index)});
    if (selected_[slot]) {
        record(DeleteObject, {int16_t(*selected_[slot])});
        slotsInUse_[*selected_[slot]] = false;
    }
    selected_[slot] = index;
    selectedParams_[slot] = params;
}

void WindowsRecorder::usePen(const Pen *pen)
{
    ByteWriter params;
    uint16_t style = 5; // PS_NULL
    if (pen) {
        // A user style's dashes are drawn one by one (drawPath), each with the solid pen.
        style = uint16_t(pen->style == Pen::Style::UserStyle ? Pen::Style::Solid : pen->style);
        style |= pen->cap == Pen::Cap::Square ? 0x100 : pen->cap == Pen::Cap::Flat ? 0x200 : 0;
        style |= pen->join == Pen::Join::Bevel ? 0x1000 : pen->join == Pen::Join::Miter ? 0x2000 : 0;
    }
    params.u16(style);
    params.u16(uint16_t(pen ? std::max<int16_t>(units(pen->width), 0) : 0));
    params.u16(0);
    params.u32(pen ? colorRef(pen->color) : 0);
    replaceObject(PenSlot, CreatePenIndirect, params.data());
}

void WindowsRecorder::useBrush(const Brush *brush)
{
    ByteWriter params;
    params.u16(uint16_t(!brush ? 1 : brush->style == Brush::Style::Hatched ? 2 : 0));
    params.u32(brush ? colorRef(brush->color) : 0);
    params.u16(uint16_t(brush ? brush->hatch : 0));
    replaceObject(BrushSlot, CreateBrushIndirect, params.data());
}

void WindowsRecorder::setFillRule(FillRule rule)
{
    if (fillRule_ == rule)
        return;
    record(SetPolyFillMode, {int16_t(rule == FillRule::Winding ? 2 : 1)});
    fillRule_ = rule;
}

void WindowsRecorder::forgetSelection()
{
    // After RestoreDC our objects are no longer selected: delete them while that is allowed.
    for (auto &slot : selected_) {
        if (slot) {
            record(DeleteObject, {int16_t(*slot)});
            slotsInUse_[*slot] = false;
        }
        slot.reset();
    }
    fillRule_.reset();
    textColor_.reset();
    textAlign_.reset();
    bkColor_.reset();
    opaque_ = false;
}

void WindowsRecorder::setClip(const std::vector<ClipStep> &steps)
{
    record(RestoreDc, {-1});
    record(SaveDc, {});
    forgetSelection();
    // Windows metafile clipping is rectangles: every area is taken by its bounding
    // box, and only exact rectangles are cut out.
    std::optional<Box> clip;
    bool clipped = false;
    std::vector<Box> excluded;
    for (const ClipStep &step : steps) {
        const std::optional<Box> box = boundsOf(*step.area);
        const Box area = box.value_or(Box{0, 0, 0, 0});
        switch (step.kind) {
        case ClipStep::Kind::Replace:
            clip = area;
            clipped = true;
            excluded.clear();
            break;
        case ClipStep::Kind::Intersect:
            clip = clipped ? Box{std::max(clip->left, area.left), std::max(clip->top, area.top),
                                 std::min(clip->right, area.right), std::min(clip->bottom, area.bottom)}
                           : area;
            clipped = true;
            break;
        case ClipStep::Kind::Unite:
            if (clipped)
                clip = Box{std::min(clip->left, area.left), std::min(clip->top, area.top),
                           std::max(clip->right, area.right), std::max(clip->bottom, area.bottom)};
            break;
        case ClipStep::Kind::Exclude:
            if (box && isRectangle(*step.area))
                excluded.push_back(*box);
            break;
        }
    }
    if (clipped)
        record(IntersectClipRect, {units(clip->bottom), units(clip->right), units(clip->top), units(clip->left)});
    for (const Box &b : excluded)
        record(ExcludeClipRect, {units(b.bottom), units(b.right), units(b.top), units(b.left)});
}

void WindowsRecorder::drawPath(const Path &path, const Pen *pen, const Brush *brush, FillRule rule)
{
    const std::vector<Figure> figures = flatten(path);
    if (figures.empty())
        return;
    auto pointWords = [this](std::vector<int16_t> &words, const std::vector<PointF> &points) {
        for (const PointF &p : points) {
            words.push_back(units(p.x));
            words.push_back(units(p.y));
        }
    };
    auto polyline = [&](const std::vector<PointF> &line) {
        const std::vector<PointF> points = thinned(line);
        if (points.size() < 2)
            return;
        std::vector<int16_t> words{int16_t(points.size())};
        pointWords(words, points);
        record(Polyline, words);
    };
    // A filled figure's outline is closed, as the polygon draws it.
    auto outline = [brush](const Figure &f) {
        std::vector<PointF> points = f.points;
        if ((f.closed || brush) && !points.empty())
            points.push_back(points.front());
        return points;
    };

    // A Windows metafile pen has no dash pattern of its own: a user style is
    // drawn as its dashes, each a line of the pen made solid.
    std::vector<double> cycle = pen ? dashCycle(*pen) : std::vector<double>();
    if (!cycle.empty()) {
        double length = 0;
        for (const Figure &f : figures)
            length += lengthOf(outline(f));
        const double period = std::accumulate(cycle.begin(), cycle.end(), 0.0);
        const double dashes = length / period * double(cycle.size()) / 2 + double(figures.size());
        if (dashes <= kMaxDashesInDrawing && dashes <= kMaxDashesInPicture - dashesDrawn_)
            dashesDrawn_ += dashes;
        else
            cycle.clear();
    }
    if (brush) {
        usePen(cycle.empty() ? pen : nullptr);
        useBrush(brush);
        setFillRule(rule);
        std::vector<std::vector<PointF>> polygons;
        for (const Figure &f : figures)
            if (f.points.size() >= 2 && polygons.size() < kMaxPolygonPoints)
                polygons.push_back(thinned(f.points));
        if (polygons.size() == 1) {
            std::vector<int16_t> words{int16_t(polygons.front().size())};
            pointWords(words, polygons.front());
            record(Polygon, words);
        } else if (!polygons.empty()) {
            std::vector<int16_t> words{int16_t(polygons.size())};
            for (const auto &p : polygons)
                words.push_back(int16_t(p.size()));
            for (const auto &p : polygons)
                pointWords(words, p);
            record(PolyPolygon, words);
        }
        if (cycle.empty())
            return;
    }
    usePen(pen);
    for (const Figure &f : figures) {
        if (cycle.empty()) {
            polyline(outline(f));
            continue;
        }
        for (std::vector<PointF> &dash : dashesOf(outline(f), cycle)) {
            // A dash of no length is a dot where the pen's ends reach out, and nothing where they are flat.
            if (dash.size() == 2 && dash[0].x == dash[1].x && dash[0].y == dash[1].y && pen->cap == Pen::Cap::Flat)
                continue;
            polyline(dash);
        }
    }
}

void WindowsRecorder::drawText(const TextRun &run)
{
    const uint8_t charset = charsetFor(run.font.face + run.text);
    std::string text = encodeText(run.text, charset);
    text.resize(std::min(text.size(), kMaxTextBytes));
    std::string face = encodeText(run.font.face, charset);
    face.resize(std::min<size_t>(face.size(), 31));
    face.resize(32, '\0');

    ByteWriter font;
    const int16_t escapement = toInt16(std::fmod(std::fmod(run.angle, 360) + 360, 360) * 10);
    font.i16(int16_t(-std::max<int16_t>(units(run.font.height), 1)));
    font.i16(0);
    font.i16(escapement);
    font.i16(escapement);
    font.i16(int16_t(std::clamp(run.font.weight, 0, 1000)));
    for (uint8_t b : {uint8_t(run.font.italic), uint8_t(run.font.underline), uint8_t(run.font.strikeOut), charset})
        font.u8(b);
    font.zeros(4); // precision, clipping, quality, pitch and family: the defaults
    font.bytes({reinterpret_cast<const uint8_t *>(face.data()), face.size()});
    replaceObject(FontSlot, CreateFontIndirect, font.data());

    if (textColor_ != colorRef(run.color)) {
        textColor_ = colorRef(run.color);
        record(SetTextColor, {int16_t(*textColor_ & 0xFFFF), int16_t(*textColor_ >> 16)});
    }
    if (textAlign_ != run.align) {
        textAlign_ = run.align;
        record(SetTextAlign, {int16_t(run.align)});
    }
    if (opaque_ != run.opaque) {
        opaque_ = run.opaque;
        record(SetBkMode, {run.opaque ? kOpaque : kTransparent});
    }
    if (run.opaque && bkColor_ != colorRef(run.background)) {
        bkColor_ = colorRef(run.background);
        record(SetBkColor, {int16_t(*bkColor_ & 0xFFFF), int16_t(*bkColor_ >> 16)});
    }
    record(ExtTextOut, {units(run.origin.y), units(run.origin.x), int16_t(text.size()), 0}, text);
}

void WindowsRecorder::drawImage(const Image &image, const ImagePlacement &placement)
{
    // A 24-bit bottom-up DIB of the part drawn. Transparent pixels become white
    // and are ANDed onto what is below, which keeps that where it is white.
    const int32_t w = placement.sourceWidth, h = placement.sourceHeight;
    if (w > INT16_MAX || h > INT16_MAX)
        return;
    bool transparent = false;
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    ByteWriter params;
    params.u32(0); // rop, set below
    params.u16(0); // DIB_RGB_COLORS
    for (int16_t v : {int16_t(h), int16_t(w), int16_t(0), int16_t(0),
                      units(placement.bottomLeft.y - placement.topLeft.y),
                      units(placement.topRight.x - placement.topLeft.x),
                      units(placement.topLeft.y), units(placement.topLeft.x)})
        params.i16(v);
    for (uint32_t v : {40u, uint32_t(w), uint32_t(h)})
        params.u32(v);
    params.u16(1);
    params.u16(24);
    for (uint32_t v : {0u, uint32_t(stride * size_t(h)), 0u, 0u, 0u, 0u})
        params.u32(v);
    for (int32_t y = h - 1; y >= 0; --y) {
        const uint32_t *row = image.pixels.data() + size_t(placement.sourceY + y) * size_t(image.width) + placement.sourceX;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = row[x];
            if (!(p >> 24)) {
                transparent = true;
                p = 0xFFFFFF;
            }
            params.u16(uint16_t(p));
            params.u8(uint8_t(p >> 16));
        }
        params.zeros(stride - size_t(w) * 3);
    }
    params.u32At(0, transparent ? kRopSrcAnd : kRopSrcCopy);
    recordRaw(StretchDib, params.data());
}

std::vector<uint8_t> WindowsRecorder::finish()
{
    record(RestoreDc, {-1});
    record(Eof, {});
    constexpr uint16_t headerWords = kWindowsHeaderSize / 2;
    ByteWriter out;
    out.u16(1); // in memory
    out.u16(headerWords);
    out.u16(0x300);
    out.u32(uint32_t(headerWords + records_.size() / 2));
    out.u16(uint16_t(std::max<size_t>(slotsInUse_.size(), 1)));
    out.u32(maxRecordWords_);
    out.u16(0);
    out.bytes(records_.data());
    return out.take();
}

} // namespace qsnap::codec::metafile
