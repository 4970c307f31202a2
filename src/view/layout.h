// The main window's layout: on every resize the canvas fills the window,
// the view controls and the bottom panel stay anchored to the bottom edge,
// and the canvas size used for centring follows. Nothing is redrawn and
// the drawing does not move.
#pragma once

namespace kolvex {

struct MainState;

// Window design size, twips.
constexpr double design_width = 14475;
constexpr double design_height = 12270;

void window_layout(MainState& st);

}  // namespace kolvex
