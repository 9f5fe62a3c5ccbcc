#pragma once
// The system clipboard as the program uses it: one picture at a time, as a bitmap.
#include "codec/Exceptions.h"

namespace qsnap {

// The clipboard could not be taken.
class EClipboardError : public Exception {
public:
    EClipboardError();
};

class TPicture;

class TClipboard {
public:
    // Replaces what the clipboard holds with the picture as a bitmap, its pixels
    // exactly: a bitmap as it is, with its palette; an icon or a metafile in its
    // bitmap form, the picture itself unchanged. Offered as image/bmp, image/png and
    // every other image type Qt writes. An empty picture only empties the clipboard.
    // Throws EClipboardError when the clipboard cannot be taken. When the picture
    // has no bitmap form (a damaged icon), it throws before the clipboard changes.
    void Assign(const TPicture &picture);
};

TClipboard &Clipboard();

} // namespace qsnap
