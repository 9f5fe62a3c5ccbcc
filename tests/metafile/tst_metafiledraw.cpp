// Small metafiles made here, drawn with the painter and, for enhanced ones, also
// after conversion to the placeable form: each fills known quarters of the
// picture red, so mapping, transforms, clipping, paths, arcs and bitmaps are
// checked pixel by pixel.
// The device context after Qt's QObject, whose macros (emit, signals, slots) no
// name of it may collide with.
#include <QObject>
#include "codec/metafile/DeviceContext.h"

#include "BmpBytes.h"
#include "DrawnMetafile.h"
#include "MetafileBuilder.h"
#include "TestApplication.h"
#include "codec/PictureCodecs.h"
#include "picture/BitmapImage.h"

#include <QPainter>
#include <QTest>

#include <bit>

using namespace qsnap;
using namespace qsnap::codec;
using codec::test::EmfBuilder;
using codec::test::WmfBuilder;

// Lets a byte vector be the type of a test data column, which is how the metafiles reach the
// tests.
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// The bit values follow the order of the sample points in redQuarters: point i sets bit 1 << i.
enum Quarter { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, All = 15 };

// Metafile colours keep red in the lowest byte, the reverse of Qt's QRgb.
constexpr uint32_t kRed = 0x0000FF;
// The high bit marks a stock object, which can be selected without having been created.
constexpr uint32_t kNullPen = 0x80000008, kNullBrush = 0x80000005;

// Record fields are 32-bit integers, so a transform's floats are passed by their bit pattern:
// f(.5) gives 0x3F000000, where a plain conversion would give 0.
uint32_t f(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// A red brush and no pen selected, then the case's records.
EmfBuilder emf()
{
    EmfBuilder b;
    // The brush takes slot 1, so cases that add a pen of their own create it in slot 2. The null
    // pen keeps outlines from adding ink around the filled shapes.
    b.record(39, {1, 0, kRed, 0}).record(37, {1}).record(37, {kNullPen});
    return b;
}

// Create records in this format don't name a slot; an object gets the lowest free one. After these
// two, a case's next object lands in slot 2.
WmfBuilder wmf()
{
    WmfBuilder b;
    b.record(0x02FC, {0, 0x00FF, 0, 0}).record(0x012D, {0}); // red brush in slot 0
    b.record(0x02FA, {5, 0, 0, 0, 0}).record(0x012D, {1});   // null pen in slot 1
    return b;
}

// Appends x, y pairs as one word each, x in the low half, and returns the number of points: {0,
// 63, 254, 63} appends 0x003F0000 and 0x003F00FE and returns 2. The casts to uint16_t keep the
// sign bits of a negative x from spilling into y.
uint32_t points16(std::initializer_list<int16_t> values, std::vector<uint32_t> &out)
{
    std::vector<int16_t> v(values);
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        out.push_back(uint16_t(v[i]) | uint32_t(uint16_t(v[i + 1])) << 16);
    return uint32_t(v.size() / 2);
}

// A 2 by 2 bitmap, 24 bits, bottom-up: the top left pixel red, the rest white.
std::vector<uint8_t> dibInfo()
{
    std::vector<uint8_t> info;
    for (uint32_t v : {40u, 2u, 2u})
        test::putLe(info, v, 4);
    test::putLe(info, 1, 2);
    test::putLe(info, 24, 2);
    // Completes the header to the 40 bytes its first field states: 12 + 4 + 24. Zero here also
    // means uncompressed and no colour table.
    for (int i = 0; i < 6; ++i)
        test::putLe(info, 0, 4);
    return info;
}

// Pixels are stored blue, green, red, and a row is padded to a multiple of 4 bytes: 2 * 3 = 6, so
// two zeros follow.
std::vector<uint8_t> dibBits()
{
    return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, // bottom row: white, white
            0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};      // top row: red, white
}

// STRETCHDIBITS of the bitmap's part from (0, ySrc), srcSize square, onto the whole picture.
std::vector<uint8_t> stretchDiBits(int32_t ySrc, int32_t srcSize, const std::vector<uint8_t> &info = dibInfo(),
                                   const std::vector<uint8_t> &bits = dibBits())
{
    std::vector<uint8_t> p;
    // Offsets count from the start of the record, including its 8 bytes of type and size. The 18
    // fields take 72 bytes, so the header lies at 80 and, with the default 40-byte header, the
    // pixels at 120. Adding a field here means moving both offsets.
    for (uint32_t v : {0u, 0u, 254u, 254u, 0u, 0u, 0u, uint32_t(ySrc), uint32_t(srcSize), uint32_t(srcSize),
                       80u, uint32_t(info.size()), uint32_t(80 + info.size()), uint32_t(bits.size()), 0u,
                       0xCC0020u, 254u, 254u})
        test::putLe(p, v, 4);
    p.insert(p.end(), info.begin(), info.end());
    p.insert(p.end(), bits.begin(), bits.end());
    return p;
}

std::vector<uint8_t> wmfStretchDib()
{
    // Unlike the enhanced record, this one carries no offsets: the bitmap header must follow the
    // fields directly, and the pixels the header. The 1000 by 1000 target is the whole window.
    std::vector<uint8_t> p;
    test::putLe(p, 0xCC0020, 4);
    for (int16_t v : {0, 2, 2, 0, 0, 1000, 1000, 0, 0}) // usage, source h, w, y, x, dest h, w, y, x
        test::putLe(p, uint16_t(v), 2);
    const std::vector<uint8_t> info = dibInfo(), bits = dibBits();
    p.insert(p.end(), info.begin(), info.end());
    p.insert(p.end(), bits.begin(), bits.end());
    return p;
}

QImage draw(const Metafile &m)
{
    return test::drawnOnWhite(m);
}

// Looks only at the centre of each quarter of a 96 by 96 picture, so soft edges and shapes that
// don't reach the corners, such as ellipses, don't matter. Red at (72, 24) alone gives 1 << 1 = 2,
// TopRight. The limits on green and blue rule out white, whose red is high too.
int redQuarters(const QImage &image)
{
    int mask = 0;
    const QPoint centres[] = {{24, 24}, {72, 24}, {24, 72}, {72, 72}};
    for (int i = 0; i < 4; ++i) {
        const QColor c = image.pixelColor(centres[i]);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
            mask |= 1 << i;
    }
    return mask;
}

} // namespace

// The `_data` slots build metafiles in memory and state what should be red; the slots they belong
// to read, draw and measure them. No state is kept between the tests.
class TestMetafileDraw : public QObject {
    Q_OBJECT

private slots:
    void enhancedRecords_data();
    void enhancedRecords();
    void windowsRecords_data();
    void windowsRecords();
    void textIsDrawnWhereItIsPlaced_data();
    void textIsDrawnWhereItIsPlaced();
    void damagedRecordsAreSkipped();
    void penDashesAndCaps_data();
    void penDashesAndCaps();
    void conversionKeepsPlacesFinerThanAPixel();
    void deviceContextBesideQt();
    void sixteenBitColourIsTheSameInAFileAndAMetafile();
};

void TestMetafileDraw::enhancedRecords_data()
{
    QTest::addColumn<std::vector<uint8_t>>("file");
    // Holds int, and QTest checks the type of each streamed value, hence the int(...) around the
    // enumerators in the rows.
    QTest::addColumn<int>("quarters");
    // The picture is 254 device units of 0.1 mm wide, which is one inch or 96 pixels, so 127 units
    // reach the middle.
    const uint32_t full[] = {0, 0, 254, 254};
    // Takes the builder by value and adds the rectangle last, so that the clip or transform set by
    // the case is already in force.
    auto fullRect = [&](EmfBuilder b) { return b.record(43, {full[0], full[1], full[2], full[3]}).bytes(); };

    // No mapping mode is set, so the coordinates are device units with y pointing down.
    QTest::newRow("MM_TEXT") << emf().record(43, {0, 0, 127, 127}).bytes() << int(TopLeft);
    // Units of 0.1 mm, the same scale as the device, but y points up: the lower edge of the top
    // half is at -127.
    QTest::newRow("MM_LOMETRIC, y up") << emf().record(17, {2}).record(43, {127, 0, 254, uint32_t(-127)}).bytes()
                                       << int(TopRight);
    // Units of 0.01 mm: 1270 is 12.7 mm, half the picture.
    QTest::newRow("MM_HIMETRIC") << emf().record(17, {3}).record(43, {0, 0, 1270, uint32_t(-1270)}).bytes()
                                 << int(TopLeft);
    // Units of 0.01 inch: from -50 to -100 is the lower half inch.
    QTest::newRow("MM_LOENGLISH") << emf().record(17, {4}).record(43, {0, uint32_t(-50), 50, uint32_t(-100)}).bytes()
                                  << int(BottomLeft);
    // Units of 0.001 inch, so the second half inch runs from 500 to 1000 in both directions.
    QTest::newRow("MM_HIENGLISH")
        << emf().record(17, {5}).record(43, {500, uint32_t(-500), 1000, uint32_t(-1000)}).bytes() << int(BottomRight);
    // 1440 units to the inch: 720 is half the picture.
    QTest::newRow("MM_TWIPS") << emf().record(17, {6}).record(43, {0, 0, 720, uint32_t(-720)}).bytes()
                              << int(TopLeft);
    // A window of 10 units is stretched over a viewport of 127, so the small rectangle grows to a
    // quarter.
    QTest::newRow("MM_ANISOTROPIC") << emf().record(17, {8}).record(9, {10, 10}).record(11, {127, 127})
                                           .record(43, {0, 0, 10, 10}).bytes()
                                    << int(TopLeft);
    // The extents ask for 12.7 device units per unit across and 6.35 down; the smaller scale
    // applies to both, so 20 units give 127. With separate scales the rectangle would be 254 wide
    // and reach the top right as well.
    QTest::newRow("MM_ISOTROPIC keeps the aspect")
        << emf().record(17, {7}).record(9, {10, 20}).record(11, {127, 127}).record(43, {0, 0, 20, 20}).bytes()
        << int(TopLeft);
    QTest::newRow("viewport origin") << emf().record(12, {127, 127}).record(43, {0, 0, 127, 127}).bytes()
                                     << int(BottomRight);
    // The window origin is subtracted: x = 0 lands at 0 - (-127) = 127.
    QTest::newRow("window origin") << emf().record(10, {uint32_t(-127), 0}).record(43, {0, 0, 127, 127}).bytes()
                                   << int(TopRight);
    QTest::newRow("world transform") << fullRect(emf().record(35, {f(.5), 0, 0, f(.5), 0, 0})) << int(TopLeft);
    // Multiplied from the left, the new matrix acts before the one already set: y moves by 254
    // first and is then halved, a shift of 127.
    QTest::newRow("world transform, left multiplied")
        << fullRect(emf().record(35, {f(.5), 0, 0, f(.5), 0, 0}).record(36, {f(1), 0, 0, f(1), 0, f(254), 2}))
        << int(BottomLeft);
    // Multiplied from the right, the shift acts after the halving and keeps its full size, so 127
    // is enough here.
    QTest::newRow("world transform, right multiplied")
        << fullRect(emf().record(35, {f(.5), 0, 0, f(.5), 0, 0}).record(36, {f(1), 0, 0, f(1), f(127), 0, 3}))
        << int(TopRight);
    // Mode 1 goes back to the identity and ignores the matrix in the record, which is all zeros
    // here and would collapse the drawing.
    QTest::newRow("world transform reset") << fullRect(emf().record(35, {f(.5), 0, 0, f(.5), 0, 0})
                                                           .record(36, {0, 0, 0, 0, 0, 0, 1}))
                                           << int(All);
    // The argument -1 restores the state saved last. Were the shifted origin kept, the rectangle
    // would land at the bottom right.
    QTest::newRow("restore brings back the mapping")
        << emf().record(33, {}).record(12, {127, 127}).record(34, {uint32_t(-1)}).record(43, {0, 0, 127, 127}).bytes()
        << int(TopLeft);
    QTest::newRow("intersect clip") << fullRect(emf().record(30, {0, 0, 127, 254})) << int(TopLeft | BottomLeft);
    QTest::newRow("exclude clip") << fullRect(emf().record(29, {0, 0, 127, 254})) << int(TopRight | BottomRight);
    QTest::newRow("restore drops the clip")
        << fullRect(emf().record(33, {}).record(30, {0, 0, 127, 127}).record(34, {uint32_t(-1)})) << int(All);
    // A region of 0 bytes with the copy mode, 5, removes the clip rather than clipping everything
    // away.
    QTest::newRow("clip region reset") << fullRect(emf().record(30, {0, 0, 127, 127}).record(75, {0, 5}))
                                       << int(All);
    // The rectangle between the path's begin and end records only shapes the path; the red comes
    // from the full rectangle drawn through the clip afterwards.
    QTest::newRow("clip path") << fullRect(emf().record(59, {}).record(43, {127, 127, 254, 254}).record(60, {})
                                               .record(67, {5}))
                               << int(BottomRight);
    QTest::newRow("filled path of lines")
        << emf().record(59, {}).record(27, {0, 0}).record(54, {254, 0}).record(54, {254, 127}).record(54, {0, 127})
               .record(61, {}).record(60, {}).record(62, {0, 0, 0, 0}).bytes()
        << int(TopLeft | TopRight);
    {
        std::vector<uint32_t> fields{0, 0, 0, 0, 0};
        // Three curves of three points each, starting at the current position (127, 127). Both
        // control points lie on the end point, so the curves are straight edges of the bottom
        // right quarter, and closing the figure adds the left one. The right side of an assignment
        // is evaluated first since C++17, so fields[4] is looked up only after points16 has grown
        // the vector.
        fields[4] = points16({254, 127, 254, 127, 254, 127, 254, 254, 254, 254, 254, 254, 127, 254, 127, 254,
                              127, 254},
                             fields);
        EmfBuilder b = emf();
        b.record(59, {}).record(27, {127, 127});
        std::vector<uint8_t> payload;
        for (uint32_t v : fields)
            test::putLe(payload, v, 4);
        b.raw(88, payload).record(61, {}).record(60, {}).record(62, {0, 0, 0, 0});
        QTest::newRow("path of Bezier curves") << b.bytes() << int(BottomRight);
    }
    for (const auto &[name, mode, quarters] :
         {std::tuple{"polypolygon, alternate fill leaves the hole", 1, int(TopLeft | TopRight | BottomLeft)},
          std::tuple{"polypolygon, winding fill", 2, int(All)}}) {
        // After the bounds come the number of polygons, the total of points and the points of
        // each: 2, 10, 5 and 5. Both polygons turn the same way, so the bottom right quarter is
        // enclosed twice: an even count leaves it open in alternate mode, while a winding number
        // of 2 fills it.
        std::vector<uint32_t> fields{0, 0, 0, 0, 2, 10, 5, 5};
        points16({0, 0, 254, 0, 254, 254, 0, 254, 0, 0, 127, 127, 254, 127, 254, 254, 127, 254, 127, 127}, fields);
        std::vector<uint8_t> payload;
        for (uint32_t v : fields)
            test::putLe(payload, v, 4);
        QTest::newRow(name) << emf().record(19, {uint32_t(mode)}).raw(91, payload).bytes() << quarters;
    }
    // The arc runs counterclockwise from the right, (254, 127), to the top, (127, 0). The line
    // that joins it to the centre and the closing line make it a quarter pie; without the joining
    // line only a thin segment would be filled.
    QTest::newRow("arc to, in a path, joined from the current position")
        << emf().record(59, {}).record(27, {127, 127}).record(55, {0, 0, 254, 254, 254, 127, 127, 0})
               .record(61, {}).record(60, {}).record(62, {0, 0, 0, 0}).bytes()
        << int(TopRight);
    {
        // A red pen 60 units wide along y = 63: the top two quarters.
        auto thickPen = [] { return emf().record(38, {2, 0, 60, 0, kRed}).record(37, {2}).record(37, {kNullBrush}); };
        // 60 units around y = 63 cover 33 to 93, about pixels 12 to 35: the sample row at 24 is
        // hit and the one at 72 is not.
        std::vector<uint32_t> line{0, 0, 0, 0, 0};
        line[4] = points16({0, 63, 254, 63}, line);
        std::vector<uint8_t> payload;
        for (uint32_t v : line)
            test::putLe(payload, v, 4);
        QTest::newRow("polyline, 16-bit") << thickPen().raw(87, payload).bytes() << int(TopLeft | TopRight);
        std::vector<uint32_t> to{0, 0, 0, 0, 0};
        to[4] = points16({254, 63}, to);
        // The vector can be reused, as the row above has already built its own file from it.
        payload.clear();
        for (uint32_t v : to)
            test::putLe(payload, v, 4);
        // The record holds only the end point; the start comes from the move to (0, 63) before it.
        QTest::newRow("polyline to, from the current position")
            << thickPen().record(27, {0, 63}).raw(89, payload).bytes() << int(TopLeft | TopRight);
        QTest::newRow("line to") << thickPen().record(27, {0, 63}).record(54, {254, 63}).bytes()
                                 << int(TopLeft | TopRight);
        QTest::newRow("geometric pen of EXTCREATEPEN")
            << emf().record(95, {2, 0, 0, 0, 0, 0x10000, 60, 0, kRed, 0, 0}).record(37, {2}).record(37, {kNullBrush})
                   .record(27, {0, 63}).record(54, {254, 63}).bytes()
            << int(TopLeft | TopRight);
    }
    QTest::newRow("ellipse") << emf().record(42, {0, 0, 127, 127}).bytes() << int(TopLeft);
    // From the right to the top, counterclockwise by default, is the short way round: one quarter.
    QTest::newRow("pie, counterclockwise") << emf().record(47, {0, 0, 254, 254, 254, 127, 127, 0}).bytes()
                                           << int(TopRight);
    // The same end points as above, but clockwise, so the pie covers the other three quarters.
    QTest::newRow("pie, clockwise") << emf().record(57, {2}).record(47, {0, 0, 254, 254, 254, 127, 127, 0}).bytes()
                                    << int(TopLeft | BottomLeft | BottomRight);
    // Counterclockwise from the right end to the left end of the middle line gives the upper half
    // of the circle, which covers both upper sample points.
    QTest::newRow("chord") << emf().record(46, {0, 0, 254, 254, 254, 127, 0, 127}).bytes()
                           << int(TopLeft | TopRight);
    QTest::newRow("round rectangle") << emf().record(44, {0, 0, 127, 127, 20, 20}).bytes() << int(TopLeft);
    QTest::newRow("null brush") << fullRect(emf().record(37, {kNullBrush})) << 0;
    // The null brush is selected before slot 1 is deleted. Selecting the empty slot must change
    // nothing, so the rectangle stays unfilled.
    QTest::newRow("deleted brush slot no longer selectable")
        << fullRect(emf().record(37, {kNullBrush}).record(40, {1}).record(37, {1})) << 0;
    // Rows are stored bottom row first, so the red pixel, which is in the second stored row,
    // appears at the top.
    QTest::newRow("bitmap, bottom-up rows") << emf().raw(81, stretchDiBits(0, 2)).bytes() << int(TopLeft);
    // Row 1 counted from the bottom is the top row, whose red pixel then fills the picture.
    // Counted from the top it would be a white row and the result 0.
    QTest::newRow("bitmap part counted from the bottom") << emf().raw(81, stretchDiBits(1, 1)).bytes() << int(All);
    // The raster operation copies the pattern, that is the selected brush, and so needs no source
    // bitmap.
    QTest::newRow("blit without a bitmap fills with the brush")
        << emf().record(76, {0, 0, 0, 0, 0, 0, 127, 127, 0xF00021, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
               .bytes()
        << int(TopLeft);
    // Files other programs write.
    QTest::newRow("record size not a multiple of 4")
        << emf().unpadded(70, {1, 0, 0, 0, 9}).record(43, {0, 0, 127, 127}).bytes() << int(TopLeft);
    {
        std::vector<uint8_t> cut = emf().record(43, {0, 0, 127, 127}).record(43, {127, 127, 254, 254}).bytes();
        // The rectangle's record takes 8 + 16 = 24 bytes. Its remaining half can't be drawn, but
        // the complete rectangle before it must be.
        cut.resize(cut.size() - 20 - 12); // the end record and half of the second rectangle
        QTest::newRow("file ending before its stated total") << cut << int(TopLeft);
    }
    // A frame of no size gives the picture no extent, so the size has to come from the bounds.
    QTest::newRow("empty frame: the bounds") << emf().frame(0, 0, 0, 0).record(43, {0, 0, 127, 127}).bytes()
                                             << int(TopLeft);
}

void TestMetafileDraw::enhancedRecords()
{
    QFETCH(std::vector<uint8_t>, file);
    QFETCH(int, quarters);
    const Metafile m = readMetafile(file);
    // The enhanced form is checked before the conversion, so a failure here points to reading or
    // drawing, not to the writer.
    QCOMPARE(redQuarters(draw(m)), quarters);

    VectorSink placeable;
    writeMetafile(m, true, placeable);
    const Metafile converted = readMetafile(placeable.buffer);
    // redQuarters samples fixed pixels, so its result for the converted file means something only
    // if the size has stayed at 96.
    QCOMPARE(converted.width, 96);
    QCOMPARE(redQuarters(draw(converted)), quarters);
}

void TestMetafileDraw::windowsRecords_data()
{
    QTest::addColumn<std::vector<uint8_t>>("file");
    QTest::addColumn<int>("quarters");
    // Windows records list their parameters backwards: bottom, right, top, left. The picture is a
    // window of 1000 units, so 500 is the middle.
    auto fullRect = [](WmfBuilder b) { return b.record(0x041B, {1000, 1000, 0, 0}).bytes(); };
    QTest::newRow("rectangle") << wmf().record(0x041B, {500, 500, 0, 0}).bytes() << int(TopLeft);
    // The origin is given as y, x: subtracting -500 moves the rectangle into the right half.
    QTest::newRow("window origin") << wmf().record(0x020B, {0, -500}).record(0x041B, {500, 500, 0, 0}).bytes()
                                   << int(TopRight);
    // With a window of 2000 units the rectangle of 1000 covers only half of each direction.
    QTest::newRow("window extent") << fullRect(wmf().record(0x020C, {2000, 2000})) << int(TopLeft);
    // Points are the exception to the reversed order: after the count they are stored as x, y.
    QTest::newRow("polygon") << wmf().record(0x0324, {4, 500, 500, 1000, 500, 1000, 1000, 500, 1000}).bytes()
                             << int(BottomRight);
    // Deleting the red brush frees slot 0, and the null brush created next takes it. Selecting
    // slot 0 therefore paints nothing.
    QTest::newRow("lowest free slot reused")
        << fullRect(wmf().record(0x01F0, {0}).record(0x02FC, {1, 0, 0, 0}).record(0x02FC, {0, 0xFF, 0, 0})
                        .record(0x012D, {0}))
        << 0;
    // Slot 0 is taken again and slot 1 holds the pen, so the second new brush, the red one, gets
    // slot 2.
    QTest::newRow("new object after the reused slot")
        << fullRect(wmf().record(0x01F0, {0}).record(0x02FC, {1, 0, 0, 0}).record(0x02FC, {0, 0xFF, 0, 0})
                        .record(0x012D, {2}))
        << int(All);
    QTest::newRow("intersect clip") << fullRect(wmf().record(0x0416, {1000, 500, 0, 0})) << int(TopLeft | BottomLeft);
    QTest::newRow("exclude clip") << fullRect(wmf().record(0x0415, {1000, 500, 0, 0})) << int(TopRight | BottomRight);
    // Reversed, this reads: box 0, 0 to 1000, 1000, start (1000, 500), end (500, 0), which is
    // counterclockwise from the right to the top.
    QTest::newRow("pie") << wmf().record(0x081A, {0, 500, 500, 1000, 1000, 1000, 0, 0}).bytes() << int(TopRight);
    QTest::newRow("bitmap") << wmf().raw(0x0F43, wmfStretchDib()).bytes() << int(TopLeft);
    // A 32-bit value is stored low word first: 0x21, 0xF0 is the raster operation 0xF00021.
    QTest::newRow("blit without a bitmap fills with the brush")
        << wmf().record(0x0940, {0x21, 0xF0, 0, 0, 0, 500, 500, 0, 0}).bytes() << int(TopLeft);
}

void TestMetafileDraw::windowsRecords()
{
    QFETCH(std::vector<uint8_t>, file);
    QFETCH(int, quarters);
    QCOMPARE(redQuarters(draw(readMetafile(file))), quarters);
}

void TestMetafileDraw::textIsDrawnWhereItIsPlaced_data()
{
    QTest::addColumn<std::vector<uint8_t>>("file");
    // A 40-unit font, "WW" at the top left of the picture.
    std::vector<uint8_t> font;
    // A negative height measures the characters themselves rather than the line cell; 40 units are
    // about 15 pixels, so two letters stay inside the quarter.
    for (uint32_t v : {1u, uint32_t(-40), 0u, 0u, 0u, 700u})
        test::putLe(font, v, 4);
    // Eight single-byte fields and room for a face name of 32 characters of 2 bytes, all zero.
    font.resize(font.size() + 8 + 64, 0);
    std::vector<uint8_t> text;
    // 13 fields of 4 bytes and the record's 8 bytes of type and size put the string at offset 60.
    // Its two UTF-16 characters end at 64, the offset stated for the spacing values, of which
    // there are none. Option 0x100 says that the clipping rectangle is left out of the record.
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u, 0u, 10u, 10u, 2u, 60u, 0x100u, 64u})
        test::putLe(text, v, 4);
    text.insert(text.end(), {'W', 0, 'W', 0});
    // Starts from a bare builder instead of emf(), which leaves slot 1 free for the font.
    QTest::newRow("EXTTEXTOUTW") << EmfBuilder().raw(82, font).record(37, {1}).raw(84, text).bytes();

    std::vector<uint8_t> wfont;
    for (int16_t v : {-200, 0, 0, 0, 700})
        test::putLe(wfont, uint16_t(v), 2);
    // The fourth byte is the character set: 128 is Shift_JIS and decides how the bytes of the text
    // are decoded.
    wfont.insert(wfont.end(), {0, 0, 0, 128, 0, 0, 0, 0});
    std::vector<uint8_t> wtext;
    // The length counts bytes, not characters: two characters of two bytes each.
    test::putLe(wtext, 4, 2);
    wtext.insert(wtext.end(), {0x81, 0xA1, 0x81, 0xA1}); // "■■" in Shift_JIS
    // The position comes after the string here, y before x.
    for (int16_t v : {50, 50})
        test::putLe(wtext, uint16_t(v), 2);
    QTest::newRow("Shift_JIS TEXTOUT") << WmfBuilder().raw(0x02FB, wfont).record(0x012D, {0}).raw(0x0521, wtext).bytes();
}

void TestMetafileDraw::textIsDrawnWhereItIsPlaced()
{
    QFETCH(std::vector<uint8_t>, file);
    const Metafile m = readMetafile(file);
    // Runs the checks twice: on the metafile as read and on the placeable form that the lambda,
    // called on the spot, writes and reads back.
    for (const Metafile &shown : {m, [&] {
             VectorSink sink;
             writeMetafile(m, true, sink);
             return readMetafile(sink.buffer);
         }()}) {
        const QImage image = draw(shown);
        int inTopLeft = 0, elsewhere = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++(x < 48 && y < 48 ? inTopLeft : elsewhere);
        // A low bar on purpose, as the glyphs depend on the fonts installed; it only shows that
        // letters were drawn.
        QVERIFY2(inTopLeft > 20, qPrintable(QString("%1 dark pixels at the top left").arg(inTopLeft)));
        QCOMPARE(elsewhere, 0);
    }
}

void TestMetafileDraw::damagedRecordsAreSkipped()
{
    // A polygon claiming more points than its record holds is skipped; the
    // rectangle after it is drawn.
    const Metafile m = readMetafile(
        emf().record(3, {0, 0, 0, 0, 1000000, 0, 0}).record(43, {0, 0, 127, 127}).bytes());
    // A million points of 8 bytes would need 8,000,000 bytes, while the record has 8 left after
    // the count. Reading must go on at the next record, not stop or run past the end.
    QCOMPARE(redQuarters(draw(m)), int(TopLeft));
}

namespace {

// Separate red runs along the row, and whether the pixel at `beyond` is red.
std::pair<int, bool> redRuns(const QImage &image, int y, QPoint beyond)
{
    auto red = [&](int x, int row) {
        const QColor c = image.pixelColor(x, row);
        return c.red() > 200 && c.green() < 100 && c.blue() < 100;
    };
    // A run is counted at its first pixel, a red one whose left neighbour is not red. The test for
    // x == 0 comes first so that x - 1 is never read outside the image.
    int runs = 0;
    for (int x = 0; x < image.width(); ++x)
        if (red(x, y) && (x == 0 || !red(x - 1, y)))
            ++runs;
    return {runs, red(beyond.x(), beyond.y())};
}

} // namespace

void TestMetafileDraw::penDashesAndCaps_data()
{
    QTest::addColumn<std::vector<uint8_t>>("file");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("capBeyondTheEnd");
    QTest::addColumn<bool>("alsoConverted");
    // A red line 40 units (15 pixels) wide from x = 64 to 190 units (24 to 72 pixels)
    // at mid height; 5 pixels before its start, a cap that reaches out is red.
    constexpr uint32_t geometric = 0x10000, userStyle = 7, flat = 0x200;
    // The pen of each case is created in slot 2 and selected here, in place of the null pen that
    // emf() selects.
    auto line = [](EmfBuilder b) { return b.record(37, {2}).record(27, {64, 127}).record(54, {190, 127}).bytes(); };
    // A round cap reaches out by half the width, 7.5 pixels: from 24 back to 16.5, which covers
    // the sampled pixel at 19.
    QTest::newRow("EMF round caps") << line(emf().record(95, {2, 0, 0, 0, 0, geometric, 40, 0, kRed, 0, 0})) << 1
                                    << true << true;
    // A flat cap ends with the line at pixel 24, so pixel 19 stays white.
    QTest::newRow("EMF flat caps") << line(emf().record(95, {2, 0, 0, 0, 0, geometric | flat, 40, 0, kRed, 0, 0}))
                                   << 1 << false << true;
    // Dashes and gaps of 20 units: 64-84, 104-124, 144-164, 184-190.
    QTest::newRow("EMF user style dashes")
        << line(emf().record(95, {2, 0, 0, 0, 0, geometric | flat | userStyle, 40, 0, kRed, 0, 2, 20, 20})) << 4
        << false << true;
    // A single entry serves as dash and gap in turn, so one 20 gives the same four dashes as the
    // pair 20, 20.
    QTest::newRow("EMF user style, odd count swaps dashes and gaps")
        << line(emf().record(95, {2, 0, 0, 0, 0, geometric | flat | userStyle, 40, 0, kRed, 0, 1, 20})) << 4 << false
        << true;
    // The same line in a Windows metafile: 250 to 750 units of 1000, 150 wide.
    auto wmfLine = [](int16_t style) {
        // Positions are stored as y, x. Half the width of 150 units is about 7 pixels, so a cap
        // that reaches out still covers pixel 19.
        return wmf().record(0x02FA, {style, 150, 0, 0x00FF, 0}).record(0x012D, {2}).record(0x0214, {500, 250})
            .record(0x0213, {500, 750}).bytes();
    };
    QTest::newRow("WMF round caps") << wmfLine(0) << 1 << true << false;
    QTest::newRow("WMF flat caps") << wmfLine(0x200) << 1 << false << false;
    QTest::newRow("WMF square caps") << wmfLine(0x100) << 1 << true << false;
}

void TestMetafileDraw::penDashesAndCaps()
{
    QFETCH(std::vector<uint8_t>, file);
    QFETCH(int, runs);
    QFETCH(bool, capBeyondTheEnd);
    QFETCH(bool, alsoConverted);
    const Metafile m = readMetafile(file);
    // Row 48 is the middle of the line, 127 of 254 units, and (19, 48) lies 5 pixels before its
    // start.
    const auto [gotRuns, gotCap] = redRuns(draw(m), 48, {19, 48});
    QCOMPARE(gotRuns, runs);
    QCOMPARE(gotCap, capBeyondTheEnd);
    // The Windows rows stop here: they are in that format already, and the conversion under test
    // starts from an enhanced metafile.
    if (!alsoConverted)
        return;
    VectorSink placeable;
    writeMetafile(m, true, placeable);
    const auto [convertedRuns, convertedCap] = redRuns(draw(readMetafile(placeable.buffer)), 48, {19, 48});
    QCOMPARE(convertedRuns, runs);
    QCOMPARE(convertedCap, capBeyondTheEnd);
}

// A picture of 19 by 19 pixels whose shapes start and end inside pixels: the
// placeable form made from it draws them where the enhanced one does.
void TestMetafileDraw::conversionKeepsPlacesFinerThanAPixel()
{
    EmfBuilder b = emf();
    // 503 hundredths of a millimetre: 19 pixels; device units are 0.1 mm, 2.65 to the pixel.
    b.frame(0, 0, 503, 503);
    // The edges fall between pixels: 5 units are 5 / 2.65 = 1.9 pixels and 21 are 7.9. A
    // conversion that rounded to whole pixels would move them and change the shaded edge pixels, a
    // large part of so small a picture.
    b.record(43, {5, 5, 21, 13}).record(42, {23, 9, 47, 41}).record(44, {3, 30, 19, 47, 6, 6});
    const Metafile m = readMetafile(b.bytes());
    QCOMPARE(m.width, 19);
    VectorSink placeable;
    writeMetafile(m, true, placeable);
    // Compares the two drawings as a whole, as single edge pixels may differ slightly through
    // rounding.
    const double mean = test::meanDifference(draw(m), draw(readMetafile(placeable.buffer)));
    QVERIFY2(mean < 2, qPrintable(QString("mean difference %1").arg(mean)));
}

namespace {

// Stands in for a painter: it keeps the paths it is given and ignores clip, text, images, pen and
// brush, so the geometry can be checked without drawing.
class RecordingSink final : public metafile::DrawSink {
public:
    void setClip(const std::vector<metafile::ClipStep> &) override {}
    void drawPath(const metafile::Path &path, const metafile::Pen *, const metafile::Brush *, metafile::FillRule) override
    {
        // Stored as a copy, so the path can still be examined after the drawing call has returned.
        paths.push_back(path);
    }
    void drawText(const metafile::TextRun &) override {}
    void drawImage(const metafile::Image &, const metafile::ImagePlacement &) override {}
    std::vector<metafile::Path> paths;
};

} // namespace

// Built in a file that includes Qt first, the device context maps a rectangle of
// a window of 1000 units onto a picture of 96 pixels.
void TestMetafileDraw::deviceContextBesideQt()
{
    RecordingSink sink;
    // The sink is declared first and so outlives the device context that draws into it.
    metafile::DeviceContext dc(sink, {96, 96}, {0, 0}, {1000, 1000});
    dc.rectangle({0, 0}, {500, 250});
    QCOMPARE(sink.paths.size(), size_t(1));
    const auto &points = sink.paths.front().points();
    // Four corners, without the first one repeated to close the shape.
    QCOMPARE(points.size(), size_t(4));
    // Point 2 is the corner opposite the first: 500 * 96 / 1000 = 48 and 250 * 96 / 1000 = 24.
    QCOMPARE(points[2].x, 48.0);
    QCOMPARE(points[2].y, 24.0);
}

// One 16-bit pixel whose 5-bit red is 16: a bitmap file and a metafile's bitmap
// go through the same decoder and show it as the same red, 16 * 255 / 31 rounded.
void TestMetafileDraw::sixteenBitColourIsTheSameInAFileAndAMetafile()
{
    test::BmpFields f;
    f.width = f.height = 1;
    f.bitsPerPixel = 16;
    // Low byte first this is 0x4000, and 0x4000 >> 10 = 16 is the red field. Two zero bytes pad
    // the row to 4.
    f.pixels = {0x00, 0x40, 0, 0};
    const std::vector<uint8_t> file = test::bmpFile(f);
    const QRgb fromFile = bitmapImage(readBmp(file), nullptr).pixel(0, 0);

    // A bitmap file is a 14-byte file header, the information header and the pixels. Cutting off
    // the first 14 and the last 4 bytes, the single padded row, leaves the header a metafile
    // record needs.
    const std::vector<uint8_t> info(file.begin() + 14, file.end() - 4), bits(file.end() - 4, file.end());
    // The one pixel is stretched over the whole picture and read in the middle, away from the
    // edges.
    const QRgb fromMetafile = draw(readMetafile(emf().raw(81, stretchDiBits(0, 1, info, bits)).bytes())).pixel(48, 48);
    // 16 * 255 / 31 = 131.6, so 132; a plain shift left by 3 would give 128.
    QCOMPARE(qRed(fromFile), 132);
    QCOMPARE(qRed(fromMetafile), qRed(fromFile));
    QCOMPARE(qGreen(fromMetafile), qGreen(fromFile));
}

QSNAP_TEST_MAIN(TestMetafileDraw)
#include "tst_metafiledraw.moc"
