// Parallel projection of drawing coordinates onto the canvas, and the rule
// by which the two sliders become view angles.
//
//   h = x cos a1 - y sin a1
//   w = x sin a1 + y cos a1
//   v = w sin a2 + z cos a2       (v upwards; canvas y = offset_y - scale v)
#pragma once

#include "interpreter/interp_state.h"

namespace kolvex {

struct MainState;
struct ViewState;

// Projected triple: h, v, w in program units.
Triple project_point(ViewState& view, double x, double y, double z);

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
