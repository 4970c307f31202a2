// The settings and version dialogs as the main window calls them. Without
// the dialogs library the window still works: stand-ins create an empty
// dialog and run the settings dialog's load step on the program.
#pragma once

#ifdef KOLVEX_HAVE_DIALOGS
#include "ui/qt/dialogs/dialogs.h"
#else
class QWidget;
namespace kolvex {
struct MainState;
}
namespace kolvex::qt {
void ensure_settings_dialog(MainState& st, QWidget* owner);
void show_settings_dialog(MainState& st, QWidget* owner);
void destroy_settings_dialog();
void show_about_dialog(MainState& st, QWidget* owner);
void destroy_about_dialog();
}  // namespace kolvex::qt
#endif
