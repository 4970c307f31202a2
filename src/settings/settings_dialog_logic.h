// What the settings dialog does to the rest of the program, apart from its
// own controls: the lathe switch, the time format, and the load step that
// runs each time the dialog is created.
#pragma once

namespace kolvex {

struct MainState;

// The lathe box: lathe_mode, the axis indicator, the main window's
// rotation controls, and absolute_default := 1 when ticked.
void lathe_box_changed(MainState& st, int value);

// A time-format option: time_format, Label14, the time shown again.
void time_format_chosen(MainState& st, int index);

// Effects of the dialog's load step on the program: the lathe-box handling
// and, unless the third option is already the one selected, the time-format
// handling. The dialog itself fills its controls.
void settings_dialog_load_step(MainState& st);

}  // namespace kolvex
