#pragma once
// A sink that writes what is drawn as Windows metafile records, for the
// placeable form of a converted enhanced metafile. A logical unit is a fraction
// of a picture pixel; the window covers (0, 0) to the picture's size.
#include "codec/ByteWriter.h"
#include "codec/metafile/DrawSink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qsnap::codec::metafile {

class WindowsRecorder final : public DrawSink {
public:
    WindowsRecorder(int32_t width, int32_t height, int32_t unitsPerPixel);

    void setClip(const std::vector<ClipStep> &steps) override;
    void drawPath(const Path &path, const Pen *pen, const Brush *brush, FillRule rule) override;
    void drawText(const TextRun &run) override;
    void drawImage(const Image &image, const ImagePlacement &placement) override;

    // The Windows metafile header followed by the records and the end record.
    std::vector<uint8_t> finish();

private:
    enum Slot { PenSlot, BrushSlot, FontSlot, SlotCount };

    void record(uint16_t function, const std::vector<int16_t> &words, const std::string &bytes = {});
    void recordRaw(uint16_t function, const std::vector<uint8_t> &params);
    // Creates the object in the lowest free slot as a player will, selects it
    // and deletes the one it replaces.
    void replaceObject(Slot slot, uint16_t createFunction, const std::vector<uint8_t> &params);
    void usePen(const Pen *pen);
    void useBrush(const Brush *brush);
    void setFillRule(FillRule rule);
    void forgetSelection();
    // Picture space to the 16-bit logical units.
    int16_t units(double pixels) const;

    int32_t unitsPerPixel_;
    ByteWriter records_;
    uint32_t maxRecordWords_ = 0;
    std::vector<bool> slotsInUse_;
    std::optional<uint16_t> selected_[SlotCount];
    std::vector<uint8_t> selectedParams_[SlotCount];
    std::optional<FillRule> fillRule_;
    std::optional<uint32_t> textColor_, textAlign_, bkColor_;
    std::optional<bool> opaque_;
    // User-style dashes written one by one so far, as estimated before each drawing.
    double dashesDrawn_ = 0;
};

} // namespace qsnap::codec::metafile
