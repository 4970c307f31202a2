#include "settings/settings_dialog_logic.h"

#include "common/number_text.h"
#include "interpreter/status.h"
#include "ui/main_state.h"
#include "view/axis_indicator.h"

namespace kolvex {

void lathe_box_changed(MainState& st, int value) {
  // The same file is drawn otherwise on a lathe (other axes, cycles, view).
  if (st.settings.lathe_mode != value) st.extents.renew_at_next_run = true;
  st.settings.lathe_mode = value;
  centerline(st);
  const bool lathe = value == 1;
  for (Ctl c : {Ctl::Command13, Ctl::Command14, Ctl::Command15, Ctl::Command16, Ctl::Command17,
                Ctl::Slider1, Ctl::Slider2})
    st.ui.set_enabled(c, !lathe);
  if (lathe) st.settings.absolute_default = 1;
}

void time_format_chosen(MainState& st, int index) {
  st.settings.time_format = index;
  st.ui.set_caption(Ctl::Label14, time_caption_dialog(index));
  status_draw(st);
}

void settings_dialog_load_step(MainState& st) {
  lathe_box_changed(st, is_lathe(st.settings) ? 1 : 0);
  int tf = round_even(st.settings.time_format);
  if (tf < 0 || tf > 2) tf = 0;
  // At creation the third option is the one selected.
  if (tf != 2) time_format_chosen(st, tf);
}

}  // namespace kolvex
