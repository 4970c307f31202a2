#include "view/axis_indicator.h"

#include <cmath>

#include "ui/main_state.h"

namespace kolvex {

void centerline(MainState& st) {
  Platform& ui = st.ui;
  const double L = axis_length;
  if (is_lathe(st.settings)) {
    // The lathe view is fixed: h = y, v = -x. Each actual slider change
    // runs the slider handling, which calls back into this procedure.
    ui.set_slider_value(Ctl::Slider1, 90);
    ui.set_slider_value(Ctl::Slider2, 0);
    const double ox = st.view.offset_x, oy = st.view.offset_y;
    ui.set_caption(Ctl::Text4, "X");
    ui.set_caption(Ctl::Text5, "Z");
    ui.set_visible(Ctl::Text6, false);
    ui.set_visible(Ctl::Line3, false);
    ui.set_line_points(Ctl::Line1, static_cast<float>(ox), static_cast<float>(oy),
                       static_cast<float>(ox), static_cast<float>(oy - 600));
    ui.set_position(Ctl::Text4, static_cast<float>(ox), static_cast<float>(oy - 800));
    ui.set_line_points(Ctl::Line2, static_cast<float>(ox), static_cast<float>(oy),
                       static_cast<float>(ox + 700), static_cast<float>(oy));
    ui.set_position(Ctl::Text5, static_cast<float>(ox + 800), static_cast<float>(oy - 100));
    return;
  }
  const double ox = st.view.offset_x, oy = st.view.offset_y;
  const double a1 = st.view.a1, a2 = st.view.a2;
  const Color back = st.settings.colors[color_background];
  ui.set_caption(Ctl::Text4, "X");
  ui.set_caption(Ctl::Text5, "Y");
  ui.set_caption(Ctl::Text6, "Z");
  ui.set_visible(Ctl::Text6, true);
  ui.set_visible(Ctl::Line3, true);

  double e1 = L * std::cos(a1);
  double e3 = L * std::sin(a1);
  double e2 = e3 * std::sin(a2);
  ui.set_line_points(Ctl::Line1, static_cast<float>(ox), static_cast<float>(oy),
                     static_cast<float>(ox + e1), static_cast<float>(oy - e2));
  ui.set_position(Ctl::Text4, static_cast<float>(ox + e1), static_cast<float>(oy - e2 - 100));

  e1 = -L * std::sin(a1);
  e3 = L * std::cos(a1);
  e2 = e3 * std::sin(a2);
  ui.set_line_points(Ctl::Line2, static_cast<float>(ox), static_cast<float>(oy),
                     static_cast<float>(ox + e1), static_cast<float>(oy - e2));
  ui.set_position(Ctl::Text5, static_cast<float>(ox + e1), static_cast<float>(oy - e2 - 100));
  ui.set_back_color(Ctl::Text5, back);

  double t = L * std::sin(PI / 2 - a2);
  ui.set_line_points(Ctl::Line3, static_cast<float>(ox), static_cast<float>(oy),
                     static_cast<float>(ox), static_cast<float>(oy - t));
  ui.set_position(Ctl::Text6, static_cast<float>(ox - 50), static_cast<float>(oy - t - 150));
  ui.set_back_color(Ctl::Text6, back);
}

}  // namespace kolvex
