// PLACEHOLDER: replaced by the picture dialogs with their preview pane.
#include "PictureDialogs.h"
namespace qsnap {
bool TPictureDialog::Execute() { return false; }
}
