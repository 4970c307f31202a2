#include "view/projection.h"

#include <cmath>

#include "common/number_text.h"
#include "ui/main_state.h"
#include "view/axis_indicator.h"

namespace kolvex {

void refresh_view_trig(ViewState& v) {
  v.sin_a1 = std::sin(v.a1);
  v.cos_a1 = std::cos(v.a1);
  v.sin_a2 = std::sin(v.a2);
  v.cos_a2 = std::cos(v.a2);
  v.cached_a1 = v.a1;
  v.cached_a2 = v.a2;
}

void set_view_angles(ViewState& view, double slider1, double slider2) {
  view.a1 = -DEG * slider1;
  view.a2 = DEG * (90 - slider2);
}

void slider1_changed(MainState& st, int s1) {
  ViewState& v = st.view;
  st.ui.set_caption(Ctl::Text2, std::to_string(s1));
  // Keep the origin's distance from the canvas's middle, divided by
  // cos a1, across the turn.
  if (std::fabs(v.a1) != PI / 2) {
    double k = (v.canvas_width / 2 - v.offset_x) / std::cos(v.a1);
    v.offset_x = v.canvas_width / 2 - k * std::cos(DEG * s1);
  }
  v.a1 = -DEG * s1;
  centerline(st);
}

void slider2_changed(MainState& st, int s2) {
  ViewState& v = st.view;
  st.ui.set_caption(Ctl::Text3, std::to_string(s2));
  double d = PI / 2 - v.a2;
  if (d > 0) {
    double k = (v.canvas_height / 2 - v.offset_y) / std::sin(d);
    v.offset_y = v.canvas_height / 2 - k * std::sin(DEG * s2);
  }
  v.a2 = DEG * (90 - s2);
  centerline(st);
}

void install_slider_handling(MainState& st) {
  st.ui.on_slider_change = [&st](Ctl c, int value) {
    if (c == Ctl::Slider1)
      slider1_changed(st, value);
    else if (c == Ctl::Slider2)
      slider2_changed(st, value);
  };
}

void show_view_scale(MainState& st) {
  st.ui.set_caption(Ctl::Text1, "ViewScale : " + format_fixed(20 * st.view.scale, 2));
}

}  // namespace kolvex
