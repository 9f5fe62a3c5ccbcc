#include "EnhancedToWindows.h"

#include "MetafilePlayer.h"
#include "WindowsRecorder.h"

namespace qsnap::codec::metafile {

std::vector<uint8_t> enhancedToWindows(const Metafile &enhanced)
{
    WindowsRecorder recorder(enhanced.width, enhanced.height);
    playEnhanced(enhanced, recorder);
    return recorder.finish();
}

} // namespace qsnap::codec::metafile
