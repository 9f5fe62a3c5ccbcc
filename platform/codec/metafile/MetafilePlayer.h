#pragma once
// Plays a metafile's records into a sink, in picture space: the metafile's shown
// size in pixels. Records that are damaged are skipped; a record whose size
// leaves the file ends the play.
#include "codec/Metafile.h"
#include "codec/metafile/DrawSink.h"

namespace qsnap::codec::metafile {

void playEnhanced(const Metafile &metafile, DrawSink &sink);
void playWindows(const Metafile &metafile, DrawSink &sink);

inline void playMetafile(const Metafile &metafile, DrawSink &sink)
{
    if (metafile.kind == Metafile::Kind::Enhanced)
        playEnhanced(metafile, sink);
    else
        playWindows(metafile, sink);
}

} // namespace qsnap::codec::metafile
