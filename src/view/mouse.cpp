#include "view/mouse.h"

#include "ui/main_state.h"

namespace kolvex {

void cancel_mouse_mode(MainState& st) {
  st.mouse.drag_active = 0;
  st.mouse.mouse_mode = 0;
  st.ui.set_pointer(Pointer::normal);
  st.ui.canvas_set_draw_mode(DrawMode::copy_pen);
}

}  // namespace kolvex
