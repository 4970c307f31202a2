// The two dialogs of the main window: the settings dialog Form2 and the
// version dialog frmAbout. Both are modeless and exist at most once; the
// main window calls these functions and nothing else of this folder.
#pragma once

class QWidget;

namespace kolvex {
struct MainState;
}

namespace kolvex::qt {

// Creates the settings dialog hidden if it does not exist yet; every
// creation fills it from the settings record and runs its load step (with
// lathe_mode on, absolute_default becomes 1 again).
void ensure_settings_dialog(MainState& st, QWidget* owner);
// Ensures the dialog, shows it modeless and brings it to the front.
void show_settings_dialog(MainState& st, QWidget* owner);
// "閉じる" does this too. The settings keep their values.
void destroy_settings_dialog();
// The current settings dialog, or nullptr.
QWidget* settings_dialog();

// Creates the version dialog if need be, shows it modeless and brings it
// to the front; a second call shows the same dialog.
void show_about_dialog(MainState& st, QWidget* owner);
// "OK", Enter and Esc do this too.
void destroy_about_dialog();
// The current version dialog, or nullptr.
QWidget* about_dialog();

}  // namespace kolvex::qt
