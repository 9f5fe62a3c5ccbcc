// Writing metafiles: an enhanced one as read, and the placeable form with the
// header built from the picture's size.
#include "CodecTest.h"
#include "MetafileBuilder.h"
#include "codec/PictureCodecs.h"
#include "codec/metafile/WindowsRecorder.h"
#include "codec/metafile/WindowsRecords.h"

#include <cmath>

namespace qsnap::codec::test {

namespace {

uint16_t le16(const std::vector<uint8_t> &b, size_t offset)
{
    return uint16_t(b[offset] | b[offset + 1] << 8);
}

std::vector<uint8_t> written(const Metafile &m, bool asPlaceable)
{
    VectorSink sink;
    writeMetafile(m, asPlaceable, sink);
    return sink.buffer;
}

// The placeable header's fields, with its checksum checked.
void checkPlaceableHeader(const std::vector<uint8_t> &out, int16_t right, int16_t bottom, uint16_t unitsPerInch,
                          const std::string &what)
{
    check(out.size() > 40, what + ": has a header");
    if (out.size() <= 40)
        return;
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= le16(out, i);
    check(le16(out, 0) == 0xCDD7 && le16(out, 2) == 0x9AC6, what + ": key");
    check(le16(out, 4) == 0 && le16(out, 6) == 0 && le16(out, 8) == 0, what + ": handle 0, box from (0, 0)");
    check(int16_t(le16(out, 10)) == right && int16_t(le16(out, 12)) == bottom,
          what + ": box to " + std::to_string(int16_t(le16(out, 10))) + "," + std::to_string(int16_t(le16(out, 12))));
    check(le16(out, 14) == unitsPerInch, what + ": units per inch " + std::to_string(le16(out, 14)));
    check(le16(out, 16) == 0 && le16(out, 18) == 0, what + ": reserved 0");
    check(le16(out, 20) == sum, what + ": checksum");
}

// What a recorder wrote, shape by shape: each line or polygon with the style of
// the pen it was drawn with (the pen created last, as the recorder selects each
// pen it creates), its points back in pixels.
struct RecordedShape {
    uint16_t function = 0;
    uint16_t penStyle = 0;
    std::vector<metafile::PointF> points;
};

std::vector<RecordedShape> shapesOf(const std::vector<uint8_t> &windows, double unitsPerPixel)
{
    std::vector<RecordedShape> shapes;
    uint16_t penStyle = 0;
    for (size_t at = 18; at + 6 <= windows.size();) {
        const uint32_t words = uint32_t(le16(windows, at)) | uint32_t(le16(windows, at + 2)) << 16;
        const uint16_t function = le16(windows, at + 4);
        const size_t params = at + 6;
        if (words < 3 || at + size_t(words) * 2 > windows.size())
            break;
        if (function == metafile::CreatePenIndirect)
            penStyle = le16(windows, params);
        if (function == metafile::Polyline || function == metafile::Polygon) {
            RecordedShape shape{function, penStyle, {}};
            for (uint16_t i = 0; i < le16(windows, params); ++i)
                shape.points.push_back({int16_t(le16(windows, params + 2 + 4 * i)) / unitsPerPixel,
                                        int16_t(le16(windows, params + 4 + 4 * i)) / unitsPerPixel});
            shapes.push_back(shape);
        }
        at += size_t(words) * 2;
    }
    return shapes;
}

} // namespace

// A pen with its own dash pattern written to a Windows metafile, whose pens
// cannot hold one: the dashes become lines of the pen made solid, where our
// player and Qt put them (the pattern from each figure's start, an odd count of
// lengths run twice with dashes and gaps swapped, a dash turning a corner kept
// whole); a pattern too fine to draw dash by dash is drawn solid, and so is any
// beyond the picture's budget of dashes, so that a small file cannot become a huge one.
CODEC_TEST(userStyleDashesWrittenAsTheirOwnLines)
{
    using metafile::PointF;
    using Dash = std::vector<PointF>;
    constexpr uint16_t kSolidFlat = 0x200, kNull = 5;
    auto across = [](double from, double to) { return Dash{{from, 50}, {to, 50}}; };
    auto along = [&](std::initializer_list<std::pair<double, double>> spans) {
        std::vector<Dash> dashes;
        for (auto [from, to] : spans)
            dashes.push_back(across(from, to));
        return dashes;
    };
    const Dash line = across(10, 90);
    const struct {
        const char *name;
        std::vector<PointF> figure;
        std::vector<double> pattern;
        std::vector<Dash> expected;
    } cases[] = {
        {"dashes and gaps of 4", line, {4, 4},
         along({{10, 14}, {18, 22}, {26, 30}, {34, 38}, {42, 46}, {50, 54}, {58, 62}, {66, 70}, {74, 78}, {82, 86}})},
        {"one length: dash and gap alike", line, {4},
         along({{10, 14}, {18, 22}, {26, 30}, {34, 38}, {42, 46}, {50, 54}, {58, 62}, {66, 70}, {74, 78}, {82, 86}})},
        {"three lengths: swapped the second time round", line, {4, 2, 6},
         along({{10, 14}, {16, 22}, {26, 28}, {34, 38}, {40, 46}, {50, 52}, {58, 62}, {64, 70}, {74, 76}, {82, 86},
                {88, 90}})},
        {"a dash turning a corner", {{10, 50}, {50, 50}, {50, 90}}, {50, 10}, {{{10, 50}, {50, 50}, {50, 60}}, {{50, 70}, {50, 90}}}},
        {"too fine for one line a dash", line, {1e-4, 1e-4}, {line}},
        {"lengths of nothing", line, {0, 0}, {line}},
    };
    for (const auto &c : cases) {
        metafile::Path path;
        path.addPolygon(c.figure, false);
        metafile::Pen pen;
        pen.style = metafile::Pen::Style::UserStyle;
        pen.cap = metafile::Pen::Cap::Flat;
        pen.width = 15;
        pen.dashes = c.pattern;
        metafile::WindowsRecorder recorder(96, 96, 16);
        recorder.drawPath(path, &pen, nullptr, metafile::FillRule::Alternate);
        const std::vector<RecordedShape> shapes = shapesOf(recorder.finish(), 16);
        std::string got;
        bool same = shapes.size() == c.expected.size();
        for (size_t i = 0; i < shapes.size(); ++i) {
            got += " [";
            for (const PointF &p : shapes[i].points)
                got += " " + std::to_string(p.x).substr(0, 5) + "," + std::to_string(p.y).substr(0, 5);
            got += " ]";
            check(shapes[i].function == metafile::Polyline && shapes[i].penStyle == kSolidFlat,
                  std::string(c.name) + ": a line of the solid pen with flat ends");
            same = same && shapes[i].points.size() == c.expected[i].size();
            for (size_t j = 0; same && j < shapes[i].points.size(); ++j)
                same = std::abs(shapes[i].points[j].x - c.expected[i][j].x) < 0.1
                       && std::abs(shapes[i].points[j].y - c.expected[i][j].y) < 0.1;
        }
        check(same, std::string(c.name) + ": got" + got);
    }

    // Five lines of 60,000 dashes each: the picture's budget of dashes written one
    // by one holds four, and the fifth is drawn solid.
    {
        metafile::Pen fine;
        fine.style = metafile::Pen::Style::UserStyle;
        fine.cap = metafile::Pen::Cap::Flat;
        fine.dashes = {1 / 1500.0, 1 / 1500.0};
        metafile::Path path;
        path.addPolygon(line, false);
        metafile::WindowsRecorder recorder(96, 96, 16);
        for (int i = 0; i < 5; ++i)
            recorder.drawPath(path, &fine, nullptr, metafile::FillRule::Alternate);
        const std::vector<RecordedShape> shapes = shapesOf(recorder.finish(), 16);
        check(shapes.size() >= 4 * 59999 + 1 && shapes.size() <= 4 * 60001 + 1,
              "four lines dashed, got " + std::to_string(shapes.size()) + " lines in all");
        check(!shapes.empty() && shapes.back().points.size() == 2 && shapes.back().points[0].x == 10
                  && shapes.back().points[1].x == 90,
              "the fifth line solid");
    }

    // A filled square: the fill first, without a pen, then the dashes all round it.
    metafile::Path square;
    square.addPolygon({{10, 10}, {50, 10}, {50, 50}, {10, 50}}, true);
    metafile::Pen pen;
    pen.style = metafile::Pen::Style::UserStyle;
    pen.cap = metafile::Pen::Cap::Flat;
    pen.width = 3;
    pen.dashes = {10, 10};
    const metafile::Brush brush;
    metafile::WindowsRecorder recorder(96, 96, 16);
    recorder.drawPath(square, &pen, &brush, metafile::FillRule::Alternate);
    const std::vector<RecordedShape> shapes = shapesOf(recorder.finish(), 16);
    check(shapes.size() == 9 && shapes[0].function == metafile::Polygon && shapes[0].penStyle == kNull,
          "filled square: the polygon first, with the null pen, then 8 dashes, got " + std::to_string(shapes.size()));
    for (size_t i = 1; i < shapes.size(); ++i)
        check(shapes[i].function == metafile::Polyline && shapes[i].penStyle == kSolidFlat,
              "filled square: dash " + std::to_string(i) + " a line of the solid pen");
}

CODEC_TEST(enhancedWrittenAsReadUnlessPlaceable)
{
    std::vector<uint8_t> bytes = EmfBuilder().record(43, {0, 0, 100, 100}).bytes();
    bytes.resize(bytes.size() + 6, 0xAB); // bytes after the stated total are kept too
    const Metafile m = readMetafile(bytes);
    check(written(m, false) == bytes, "enhanced metafile written byte for byte");

    // 16 logical units to the pixel: 96 pixels at 1536 units per inch.
    const std::vector<uint8_t> placeable = written(m, true);
    checkPlaceableHeader(placeable, 1536, 1536, 1536, "enhanced as placeable");
    const Metafile again = readMetafile(placeable);
    check(again.kind == Metafile::Kind::Placeable && again.width == 96 && again.height == 96,
          "converted metafile reads back at the same size");
}

CODEC_TEST(placeableWrittenPlaceableUnderAnyName)
{
    struct Case {
        const char *name;
        WmfBuilder source;
        int16_t right, bottom;
        uint16_t unitsPerInch;
    };
    Case cases[] = {
        {"units kept", WmfBuilder(), 1000, 1000, 1000},
        {"box moved to the origin", WmfBuilder().bounds(-500, 250, 500, 1250, 1000), 1000, 1000, 1000},
        {"0 units per inch written as 96", WmfBuilder().bounds(0, 0, 192, 96, 0), 192, 96, 96},
    };
    for (Case &c : cases) {
        const std::vector<uint8_t> bytes = c.source.bytes();
        const Metafile m = readMetafile(bytes);
        for (bool asPlaceable : {false, true}) {
            const std::vector<uint8_t> out = written(m, asPlaceable);
            const std::string what = std::string(c.name) + (asPlaceable ? " (.wmf)" : " (other name)");
            checkPlaceableHeader(out, c.right, c.bottom, c.unitsPerInch, what);
            check(std::equal(out.begin() + 22, out.end(), bytes.begin() + 22, bytes.end()), what + ": records kept");
        }
    }
}

CODEC_SAMPLE_TEST(corpusMetafilesWrittenBack)
{
    const auto dir = corpusDir();
    for (const char *folder : {"emf", "wmf"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir / folder)) {
            const std::vector<uint8_t> bytes = readFile(entry.path());
            Metafile m;
            try {
                m = readMetafile(bytes);
            } catch (const Exception &) {
                continue; // the refused files are covered by the outcome table
            }
            const std::string name = entry.path().filename().string();
            if (m.kind == Metafile::Kind::Enhanced)
                check(written(m, false) == bytes, name + ": written byte for byte");
            const Metafile placeable = readMetafile(written(m, true));
            check(placeable.kind == Metafile::Kind::Placeable, name + ": placeable form reads back");
            check(std::abs(placeable.width - m.width) <= 1 && std::abs(placeable.height - m.height) <= 1,
                  name + ": placeable form keeps the shown size");
        }
    }
}

} // namespace qsnap::codec::test
