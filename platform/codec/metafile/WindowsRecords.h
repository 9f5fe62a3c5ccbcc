/*
 * Numbers that tag metafile records, listed in ascending order. They are part of the file format,
 * so a changed value would make existing files unreadable. The enum is unscoped: names such as
 * Polygon and Rectangle land directly in this namespace. Its fixed 16-bit type lets a record
 * number without a name here be held as a Meta.
 */
#pragma once
// The Windows metafile record types the player reads and the recorder writes.
#include <cstdint>

namespace qsnap::codec::metafile {

enum Meta : uint16_t {
    Eof = 0x0000, SaveDc = 0x001E, CreatePalette = 0x00F7, SetBkMode = 0x0102, SetMapMode = 0x0103,
    SetPolyFillMode = 0x0106, RestoreDc = 0x0127, SelectObject = 0x012D, SetTextAlign = 0x012E,
    DibCreatePatternBrush = 0x0142, DeleteObject = 0x01F0, CreatePatternBrush = 0x01F9, SetBkColor = 0x0201,
    SetTextColor = 0x0209, SetWindowOrg = 0x020B, SetWindowExt = 0x020C, OffsetWindowOrg = 0x020F,
    LineTo = 0x0213, MoveTo = 0x0214, CreatePenIndirect = 0x02FA, CreateFontIndirect = 0x02FB,
    CreateBrushIndirect = 0x02FC, Polygon = 0x0324, Polyline = 0x0325, ScaleWindowExt = 0x0410,
    ExcludeClipRect = 0x0415, IntersectClipRect = 0x0416, Ellipse = 0x0418, Rectangle = 0x041B,
    SetPixel = 0x041F, TextOut = 0x0521, PolyPolygon = 0x0538, RoundRect = 0x061C, PatBlt = 0x061D,
    CreateRegion = 0x06FF, Arc = 0x0817, Pie = 0x081A, Chord = 0x0830, DibBitBlt = 0x0940,
    ExtTextOut = 0x0A32, DibStretchBlt = 0x0B41, StretchDib = 0x0F43,
};

} // namespace qsnap::codec::metafile
