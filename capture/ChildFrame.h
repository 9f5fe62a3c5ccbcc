#pragma once
// The capture window's frame, as the form was designed: 290 by 207 outside around a
// picture control of 282 by 180. The frame draws these numbers, and a new window is
// sized to its picture with them, so a picture that fits shows no scroll bars.
#include <QSize>

namespace ChildFrame {

// The border on the left, the right and at the bottom.
inline constexpr int Border = 4;
// The height the frame takes in all: the title bar with the top border, and the
// bottom border.
inline constexpr int Height = 27;
// What the frame adds to the picture: 8 by 27.
inline constexpr QSize Margins(2 * Border, Height);
// The form's own outer size.
inline constexpr QSize DesignSize(290, 207);

} // namespace ChildFrame
