// The view state: angles, offset and scale of the parallel projection,
// the canvas size used for centring, the drawn extents, the mouse state and
// the one stored view.
#pragma once

#include <cmath>

namespace kolvex {

struct ViewState {
  double a1 = 0, a2 = 0;              // view_angles, radians
  double offset_x = 0, offset_y = 0;  // view_offset, twips
  double scale = 0.05;                // view_scale, twips per program unit
  double canvas_width = 0;            // twips
  double canvas_height = 0;           // twips
  double canvas_left = 0;             // 2000 once start-up has set it
  // Taken from the window's right edge by panels beside the canvas (the
  // program listing); the canvas area is what is left. Twips.
  double side_width = 0;

  // Sines and cosines of the angles, recomputed only when an angle
  // changes; the values are the same doubles as computed per point.
  double cached_a1 = NAN, cached_a2 = NAN;
  double sin_a1 = 0, cos_a1 = 1, sin_a2 = 0, cos_a2 = 1;
};

// drawn_extents, in projected terms (program units), before scale/offset.
struct Extents {
  double min_h = 99999999, max_h = -99999999;
  double min_v = 99999999, max_v = -99999999;
  // A run draws the same program again and so reaches the same extents,
  // unless a setting changed how the program is drawn (the lathe display):
  // the extents then still describe the drawing on the canvas, but the next
  // run starts them afresh, or a fit would cover the old drawing as well.
  bool renew_at_next_run = false;
};

struct MouseState {
  int mouse_mode = 0;  // 0 none, 1 zoom, 2 move, 3 rotate
  int drag_active = 0;
  float drag_start_x = 0, drag_start_y = 0;
  float drag_last_x = 0, drag_last_y = 0;
  int drag_start_angle1 = 0, drag_start_angle2 = 0;
};

struct SavedView {
  int angle1 = 0, angle2 = 0;  // slider values, degrees
  double offset_x = 0, offset_y = 0;
  double scale = 0.05;
};

}  // namespace kolvex
