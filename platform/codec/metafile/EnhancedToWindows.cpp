#include "codec/metafile/EnhancedToWindows.h"

#include "codec/metafile/MetafilePlayer.h"
#include "codec/metafile/WindowsRecorder.h"

#include <algorithm>

namespace qsnap::codec::metafile {

namespace {

constexpr int32_t kFinestUnitsPerPixel = 16;
// A fifth of the 16-bit range: the picture and twice its size on either side.
constexpr int32_t kPictureUnits = 32767 / 5;

} // namespace

int32_t windowsUnitsPerPixel(const Metafile &enhanced)
{
    const int32_t side = std::max({enhanced.width, enhanced.height, 1});
    return std::clamp(kPictureUnits / side, 1, kFinestUnitsPerPixel);
}

std::vector<uint8_t> enhancedToWindows(const Metafile &enhanced)
{
    WindowsRecorder recorder(enhanced.width, enhanced.height, windowsUnitsPerPixel(enhanced));
    playEnhanced(enhanced, recorder);
    return recorder.finish();
}

} // namespace qsnap::codec::metafile
