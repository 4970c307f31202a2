// The pictures of the run buttons, 25 x 19 pixels, black on transparent:
// play (one triangle) and pause (two bars) for Command11, fast forward
// (two triangles) for Command18.
#pragma once

#include <QPixmap>

namespace kolvex::qt {

constexpr int run_picture_width = 25;
constexpr int run_picture_height = 19;

QPixmap play_picture();
QPixmap pause_picture();
QPixmap fast_forward_picture();

}  // namespace kolvex::qt
