// Mouse gestures on the canvas: zoom, move and rotate modes.
#pragma once

namespace kolvex {

struct MainState;

// Leaves any mouse mode: no drag, mode 0, default pointer, copy pen.
void cancel_mouse_mode(MainState& st);

}  // namespace kolvex
