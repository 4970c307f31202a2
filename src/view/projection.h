// Parallel projection of drawing coordinates onto the canvas, and the rule
// by which the two sliders become view angles.
//
//   h = x cos a1 - y sin a1
//   w = x sin a1 + y cos a1
//   v = w sin a2 + z cos a2       (v upwards; canvas y = offset_y - scale v)
#pragma once

#include "interpreter/interp_state.h"
#include "view/view_state.h"

namespace kolvex {

struct MainState;

// Recomputes the sines and cosines that ViewState keeps of its angles.
void refresh_view_trig(ViewState& view);

// Projected triple: h, v, w in program units. Inline: it runs for every
// chord end of every arc, and the sines and cosines are recomputed only
// after an angle changed.
inline Triple project_point(ViewState& v, double x, double y, double z) {
  if (v.a1 != v.cached_a1 || v.a2 != v.cached_a2) refresh_view_trig(v);
  double h = x * v.cos_a1 - y * v.sin_a1;
  double w = x * v.sin_a1 + y * v.cos_a1;
  double vv = w * v.sin_a2 + z * v.cos_a2;
  return {h, vv, w};
}

// Angles from slider values: a1 = -DEG s1, a2 = DEG (90 - s2).
void set_view_angles(ViewState& view, double slider1, double slider2);

// The slider-change handling: Text2/Text3, the offset correction, the
// new angle, then the axis indicator. Installed as the platform's
// on_slider_change.
void slider1_changed(MainState& st, int s1);
void slider2_changed(MainState& st, int s2);
void install_slider_handling(MainState& st);

// Text1 := "ViewScale : " + 20 * view_scale with two decimals.
void show_view_scale(MainState& st);

}  // namespace kolvex
