/*
 * Keeps the drawing state that metafile records change, and derives from it one transform to
 * picture space and one list of clip steps. Mapping setters write `state_` and then rebuild
 * `toPicture_`, so the two must not be changed apart. Selecting an object copies it from the table
 * into the state, and saving copies the whole state onto a stack. Clip changes build a chain of
 * shared nodes and set `clipDirty_`; the sink learns of them when flushClip runs.
 */
#include "codec/metafile/DeviceContext.h"

#include <algorithm>
#include <numbers>

namespace qsnap::codec::metafile {

namespace {

// Bounds on what a damaged file can make us keep: object slots, saved states and
// clipping steps beyond these are ignored.
constexpr size_t kMaxObjects = 65536;
constexpr size_t kMaxSavedStates = 1024;
constexpr size_t kMaxClipSteps = 256;
// The top bit of an object index marks a stock object; the remaining bits are its number.
constexpr uint32_t kStockObject = 0x80000000;

// Numbers 0 to 5 are brushes, 6 to 8 pens, and the listed ones from 10 up fonts, which share the
// default LogFont. Others, such as 9, give nothing.
std::optional<GdiObject> stockObject(uint32_t index)
{
    auto brush = [](uint8_t level) { return Brush{Brush::Style::Solid, {level, level, level}, 0}; };
    switch (index) {
    case 0: return brush(255);
    case 1: return brush(192);
    case 2: return brush(128);
    case 3: return brush(64);
    case 4: return brush(0);
    case 5: return Brush{Brush::Style::Null, {}, 0};
    case 6: return penFromGdi(0, 0, 0xFFFFFF);
    case 7: return LogPen{};
    case 8: return penFromGdi(5, 0, 0);
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: return LogFont{};
    default: return std::nullopt;
    }
}

// RGN_XOR is taken as a union.
ClipStep::Kind clipKindFor(uint32_t mode)
{
    // Indexed by `mode` - 1, so callers must check that the mode lies between RgnAnd and RgnCopy;
    // RgnDiff, 4, picks Exclude.
    static constexpr ClipStep::Kind kinds[] = {ClipStep::Kind::Intersect, ClipStep::Kind::Unite,
                                               ClipStep::Kind::Unite, ClipStep::Kind::Exclude,
                                               ClipStep::Kind::Replace};
    return kinds[mode - RgnAnd];
}

} // namespace

LogPen penFromGdi(uint32_t style, double width, uint32_t colorRef)
{
    LogPen pen;
    // The style packs three fields: 0x1201 is a dashed line with flat caps and bevelled joins.
    // `dashes` stays empty here, even for UserStyle.
    switch (style & 0xF) {
    case 1: pen.style = Pen::Style::Dash; break;
    case 2: case 8: pen.style = Pen::Style::Dot; break; // PS_DOT, PS_ALTERNATE
    case 3: pen.style = Pen::Style::DashDot; break;
    case 4: pen.style = Pen::Style::DashDotDot; break;
    case 5: pen.style = Pen::Style::Null; break;
    case 7: pen.style = Pen::Style::UserStyle; break;
    default: pen.style = Pen::Style::Solid; break; // PS_SOLID, PS_INSIDEFRAME
    }
    switch (style & 0xF00) {
    case 0x100: pen.cap = Pen::Cap::Square; break;
    case 0x200: pen.cap = Pen::Cap::Flat; break;
    default: pen.cap = Pen::Cap::Round; break;
    }
    switch (style & 0xF000) {
    case 0x1000: pen.join = Pen::Join::Bevel; break;
    case 0x2000: pen.join = Pen::Join::Miter; break;
    default: pen.join = Pen::Join::Round; break;
    }
    pen.width = width;
    pen.color = Color::fromRef(colorRef);
    return pen;
}

Brush brushFromGdi(uint32_t style, uint32_t colorRef, uint32_t hatch)
{
    // Styles other than 1 and 2, pattern brushes included, become solid in the given colour.
    const Brush::Style kind = style == 1 ? Brush::Style::Null : style == 2 ? Brush::Style::Hatched : Brush::Style::Solid;
    return {kind, Color::fromRef(colorRef), hatch};
}

DeviceContext::DeviceContext(DrawSink &sink, const Transform &pictureFromDevice, PointF devicePixelsPerMm)
    : sink_(sink), pictureFromDevice_(pictureFromDevice), devicePixelsPerMm_(devicePixelsPerMm)
{
    updateTransform();
}

DeviceContext::DeviceContext(DrawSink &sink, PointF windowsPicture, PointF windowsOrigin, PointF windowsExtent)
    : sink_(sink), windowsMapping_(true), windowsPicture_(windowsPicture)
{
    state_.mapMode = MmAnisotropic;
    state_.windowOrg = windowsOrigin;
    state_.windowExt = windowsExtent;
    // The extent given here has not passed setWindowExt's zero test; pageTransform's `ratio` turns
    // a zero side into a scale of 1.
    updateTransform();
}

Transform DeviceContext::pageTransform() const
{
    auto ratio = [](double a, double b) { return b == 0 ? 1.0 : a / b; };
    const Transform toWindow = Transform::translate(-state_.windowOrg.x, -state_.windowOrg.y);
    // The viewport and map mode play no part here. With a picture of 600 by 400, a window origin
    // of (100, 100) and an extent of (300, 200), the point (250, 200) maps to (300, 200).
    if (windowsMapping_)
        return toWindow.then(Transform::scale(ratio(windowsPicture_.x, state_.windowExt.x),
                                              ratio(windowsPicture_.y, state_.windowExt.y)));
    double sx = 1, sy = 1;
    auto metric = [&](double mmPerUnit) {
        sx = devicePixelsPerMm_.x * mmPerUnit;
        // Metric modes have y pointing up, hence the minus. At 96 pixels per inch, 254 units of
        // MmLoMetric are 25.4 mm: 96 pixels right for x, 96 up for y.
        sy = -devicePixelsPerMm_.y * mmPerUnit;
    };
    switch (state_.mapMode) {
    case MmLoMetric: metric(0.1); break;
    case MmHiMetric: metric(0.01); break;
    case MmLoEnglish: metric(0.254); break;
    case MmHiEnglish: metric(0.0254); break;
    case MmTwips: metric(25.4 / 1440); break;
    case MmIsotropic:
    case MmAnisotropic:
        sx = ratio(state_.viewportExt.x, state_.windowExt.x);
        sy = ratio(state_.viewportExt.y, state_.windowExt.y);
        if (state_.mapMode == MmIsotropic) {
            // The smaller scale serves both axes so shapes keep their proportions, while each axis
            // keeps its direction: 2 and -0.5 become 0.5 and -0.5.
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    default: break;
    }
    return toWindow.then(Transform::scale(sx, sy)).then(Transform::translate(state_.viewportOrg.x, state_.viewportOrg.y));
}

void DeviceContext::updateTransform()
{
    // `then` applies its left side first: world, then page, then device to picture. Changing the
    // order would scale or shift by the wrong units.
    toPicture_ = state_.world.then(pageTransform()).then(pictureFromDevice_);
}

void DeviceContext::setMapMode(uint32_t mode)
{
    if (mode < MmText || mode > MmAnisotropic)
        return;
    state_.mapMode = mode;
    updateTransform();
}

void DeviceContext::setWindowOrg(PointF p)
{
    state_.windowOrg = p;
    updateTransform();
}

void DeviceContext::setWindowExt(PointF e)
{
    // A zero side is refused as a whole, keeping the previous extent, since the extent is a
    // divisor in pageTransform.
    if (e.x == 0 || e.y == 0)
        return;
    state_.windowExt = e;
    updateTransform();
}

void DeviceContext::setViewportOrg(PointF p)
{
    state_.viewportOrg = p;
    updateTransform();
}

void DeviceContext::setViewportExt(PointF e)
{
    if (e.x == 0 || e.y == 0)
        return;
    state_.viewportExt = e;
    updateTransform();
}

void DeviceContext::offsetWindowOrg(PointF d)
{
    setWindowOrg({state_.windowOrg.x + d.x, state_.windowOrg.y + d.y});
}

void DeviceContext::offsetViewportOrg(PointF d)
{
    setViewportOrg({state_.viewportOrg.x + d.x, state_.viewportOrg.y + d.y});
}

void DeviceContext::scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom)
{
    // A zero denominator drops the call for both axes; a zero numerator gives a zero extent, which
    // setWindowExt refuses.
    if (xDenom != 0 && yDenom != 0)
        setWindowExt({state_.windowExt.x * xNum / xDenom, state_.windowExt.y * yNum / yDenom});
}

void DeviceContext::scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom)
{
    if (xDenom != 0 && yDenom != 0)
        setViewportExt({state_.viewportExt.x * xNum / xDenom, state_.viewportExt.y * yNum / yDenom});
}

void DeviceContext::setWorldTransform(const Transform &t)
{
    state_.world = t;
    updateTransform();
}

void DeviceContext::modifyWorldTransform(const Transform &t, uint32_t mode)
{
    switch (mode) {
    case 1: state_.world = Transform(); break;
    // Mode 2 applies `t` before the present world, mode 3 after it. With a world that doubles and
    // a `t` that adds 10, x = 1 becomes 22 in mode 2 and 12 in mode 3.
    case 2: state_.world = t.then(state_.world); break;
    case 3: state_.world = state_.world.then(t); break;
    case 4: state_.world = t; break;
    default: return;
    }
    updateTransform();
}

void DeviceContext::save()
{
    // The clip is copied as a pointer to its shared chain. The object table and the open path are
    // not part of the state.
    if (saved_.size() < kMaxSavedStates)
        saved_.push_back(state_);
}

void DeviceContext::restore(int32_t level)
{
    // With three states saved, -1 gives 3, the latest, and -2 gives 2. Level 0 fails the range
    // test and changes nothing. The 64-bit sum cannot overflow.
    const int64_t target = level < 0 ? int64_t(saved_.size()) + level + 1 : level;
    if (target < 1 || target > int64_t(saved_.size()))
        return;
    state_ = saved_[size_t(target - 1)];
    // Drops the restored state as well as those saved after it, so it cannot be restored twice.
    saved_.resize(size_t(target - 1));
    // The sink may still hold the clip of the state just left.
    clipDirty_ = true;
    updateTransform();
}

void DeviceContext::createObject(uint32_t index, GdiObject object)
{
    // Checked before the resize, so a huge index from the file cannot force a huge table.
    if (index >= kMaxObjects)
        return;
    if (index >= objects_.size())
        objects_.resize(index + 1);
    objects_[index] = std::move(object);
}

void DeviceContext::addObject(GdiObject object)
{
    // Reusing the lowest gap keeps the numbering that later records rely on: after slot 1 of 0 to
    // 2 is deleted, the next object becomes 1.
    const auto free = std::find_if(objects_.begin(), objects_.end(), [](const auto &o) { return !o; });
    if (free != objects_.end())
        *free = std::move(object);
    else if (objects_.size() < kMaxObjects)
        objects_.push_back(std::move(object));
}

void DeviceContext::selectObject(uint32_t index)
{
    std::optional<GdiObject> object;
    if (index & kStockObject && !windowsMapping_)
        object = stockObject(index & ~kStockObject);
    else if (index < objects_.size())
        object = objects_[index];
    // An empty slot or unknown stock number leaves the current selection in place, as does an
    // OtherObject below.
    if (!object)
        return;
    if (const auto *pen = std::get_if<LogPen>(&*object))
        state_.pen = *pen;
    else if (const auto *brush = std::get_if<Brush>(&*object))
        state_.brush = *brush;
    else if (const auto *font = std::get_if<LogFont>(&*object))
        state_.font = *font;
}

void DeviceContext::deleteObject(uint32_t index)
{
    // The slot is emptied, not erased, so other indexes stay valid; a selected object lives on as
    // the state's own copy.
    if (index < objects_.size())
        objects_[index].reset();
}

void DeviceContext::selectClipPath(uint32_t mode)
{
    inPath_ = false;
    // The path is passed without a transform because it is gathered in picture space. It is used
    // up even when the mode is out of range.
    if (mode >= RgnAnd && mode <= RgnCopy)
        addClip(clipKindFor(mode), std::move(path_));
    path_ = Path();
}

void DeviceContext::intersectClipRect(PointF topLeft, PointF bottomRight)
{
    Path area;
    area.addRect(topLeft, bottomRight);
    // Mapped now, so later mapping changes do not move the clip.
    addClip(ClipStep::Kind::Intersect, area.transformed(toPicture_));
}

void DeviceContext::excludeClipRect(PointF topLeft, PointF bottomRight)
{
    Path area;
    area.addRect(topLeft, bottomRight);
    addClip(ClipStep::Kind::Exclude, area.transformed(toPicture_));
}

void DeviceContext::selectClipRects(const std::vector<std::pair<PointF, PointF>> &deviceRects, uint32_t mode)
{
    if (mode == RgnCopy && deviceRects.empty()) {
        state_.clip.reset();
        clipDirty_ = true;
        return;
    }
    Path area;
    for (const auto &[topLeft, bottomRight] : deviceRects)
        area.addRect(topLeft, bottomRight);
    // These are device units, so the world and page transforms are left out. RgnAnd without
    // rectangles still adds a step, with an empty area.
    if (mode >= RgnAnd && mode <= RgnCopy)
        addClip(clipKindFor(mode), area.transformed(pictureFromDevice_));
}

void DeviceContext::addClip(ClipStep::Kind kind, Path area)
{
    // A Replace starts a new chain at depth 1, so it is accepted even when the limit has been
    // reached.
    const size_t depth = kind == ClipStep::Kind::Replace || !state_.clip ? 1 : state_.clip->depth + 1;
    if (depth > kMaxClipSteps)
        return;
    auto node = std::make_shared<ClipNode>();
    node->step = {kind, std::make_shared<const Path>(std::move(area))};
    // The new node points at the old chain without altering it, so saved states that share the
    // chain keep their clip.
    node->previous = kind == ClipStep::Kind::Replace ? nullptr : state_.clip;
    node->depth = depth;
    state_.clip = std::move(node);
    clipDirty_ = true;
}

void DeviceContext::flushClip()
{
    if (!clipDirty_)
        return;
    clipDirty_ = false;
    std::vector<ClipStep> steps;
    for (const ClipNode *node = state_.clip.get(); node; node = node->previous.get())
        steps.push_back(node->step);
    // The chain runs from newest to oldest, but the steps must be applied in the order they were
    // made. Without a clip the sink gets an empty list.
    std::reverse(steps.begin(), steps.end());
    sink_.setClip(steps);
}

} // namespace qsnap::codec::metafile
