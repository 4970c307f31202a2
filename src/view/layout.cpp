#include "view/layout.h"

#include "ui/main_state.h"

namespace kolvex {

void window_layout(MainState& st) {
  Platform& ui = st.ui;
  const Rect g = ui.window_geometry();
  const double H = g.height, Wd = g.width;
  auto top = [&](Ctl c, double left, double t) {
    ui.set_position(c, static_cast<float>(left), static_cast<float>(t));
  };
  top(Ctl::Frame1, 0, H - 2000);
  top(Ctl::Slider1, 500, H - 2470);
  top(Ctl::Slider2, 120, H - 4980);
  top(Ctl::Command13, 570, H - 4965);
  top(Ctl::Command5, 570, H - 4615);
  top(Ctl::Command6, 570, H - 4265);
  top(Ctl::Command7, 570, H - 3915);
  top(Ctl::Command8, 570, H - 3565);
  top(Ctl::Command9, 570, H - 3215);
  top(Ctl::Command12, 570, H - 2865);
  top(Ctl::Command20, 1635, H - 4095);
  top(Ctl::Command14, 1635, H - 3750);
  top(Ctl::Command15, 1635, H - 3450);
  top(Ctl::Command16, 1635, H - 3150);
  top(Ctl::Command17, 1635, H - 2850);
  top(Ctl::Text1, 2760, H - 2280);
  top(Ctl::Text2, 2280, H - 2680);
  top(Ctl::Text3, 120, H - 5180);
  st.view.canvas_width = Wd - st.view.canvas_left;
  st.view.canvas_height = H - 2000;
}

}  // namespace kolvex
