/*
 * Numbers the player compares with the type field that opens a record, plus the sizes of the fixed
 * parts at a record's start. The first constant covers the type and size pair that lets a reader
 * step from one record to the next, and the second the rectangle that follows it in drawing
 * records.
 */
#pragma once
// The enhanced metafile record types the player reads, and the layout every
// record shares.
#include <cstddef>
#include <cstdint>

namespace qsnap::codec::metafile {

namespace emr {

// These values are fixed by the file format, so renumbering one makes existing files play wrongly.
// The enum is unscoped with a uint32_t base, so a raw type field compares with it without a cast.
// The seven names ending in 16 each sit 83 above their 32-bit forms, as Polygon 3 and Polygon16
// 86.
enum Emr : uint32_t {
    PolyBezier = 2, Polygon = 3, Polyline = 4, PolyBezierTo = 5, PolylineTo = 6, PolyPolyline = 7,
    PolyPolygon = 8, SetWindowExtEx = 9, SetWindowOrgEx = 10, SetViewportExtEx = 11, SetViewportOrgEx = 12,
    Eof = 14, SetPixelV = 15, SetMapMode = 17, SetBkMode = 18, SetPolyFillMode = 19, SetTextAlign = 22,
    SetTextColor = 24, SetBkColor = 25, MoveToEx = 27, ExcludeClipRect = 29, IntersectClipRect = 30,
    ScaleViewportExtEx = 31, ScaleWindowExtEx = 32, SaveDc = 33, RestoreDc = 34, SetWorldTransform = 35,
    ModifyWorldTransform = 36, SelectObject = 37, CreatePen = 38, CreateBrushIndirect = 39, DeleteObject = 40,
    Ellipse = 42, Rectangle = 43, RoundRect = 44, Arc = 45, Chord = 46, Pie = 47, CreatePalette = 49,
    LineTo = 54, ArcTo = 55, SetArcDirection = 57, BeginPath = 59, EndPath = 60, CloseFigure = 61,
    FillPath = 62, StrokeAndFillPath = 63, StrokePath = 64, SelectClipPath = 67, AbortPath = 68,
    ExtSelectClipRgn = 75, BitBlt = 76, StretchBlt = 77, StretchDiBits = 81, ExtCreateFontIndirectW = 82,
    ExtTextOutA = 83, ExtTextOutW = 84, PolyBezier16 = 85, Polygon16 = 86, Polyline16 = 87,
    PolyBezierTo16 = 88, PolylineTo16 = 89, PolyPolyline16 = 90, PolyPolygon16 = 91, CreateMonoBrush = 93,
    CreateDibPatternBrushPt = 94, ExtCreatePen = 95,
};

} // namespace emr

// Type and size.
constexpr size_t kRecordHeaderSize = 8;
// The bounds rectangle that drawing records start with.
constexpr size_t kBoundsSize = 16;

} // namespace qsnap::codec::metafile
