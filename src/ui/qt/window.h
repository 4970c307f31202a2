// The program as a window: Form1, its platform and the program state, and
// the wiring from every control's event to the core procedure it runs.
// Start-up shows the window between the two halves of the core's start-up;
// shutdown ends the program, also from inside a run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/main_state.h"
#include "ui/qt/form1.h"
#include "ui/qt/qt_platform.h"

namespace kolvex::qt {

class Window {
 public:
  explicit Window(std::string settings_path);
  // Applied to the settings right after they are read at start-up (the
  // command line's choices over the settings file's).
  std::function<void(Settings&)> settings_override;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Settings load and everything before the window shows, the window, then
  // the extents and the first drawing of file (empty: no file).
  void start(const std::string& file);
  // The same with the window made width x height pixels before it shows
  // (0: as the settings say); --render draws this way.
  void start(const std::string& file, int width_px, int height_px);

  // The exit button "終　了": saves the settings, then shuts down.
  void exit_clicked();
  // Ends the program; closing the window comes here too (nothing saved).
  // A run in progress stops at its next test; the event loop then ends.
  void shutdown();
  bool is_shut_down() const { return shut_down_; }

  // A click on the canvas with no mouse mode: the block that drew the
  // nearest segment is shown in a tooltip and its segments highlighted.
  void pick_at(float x, float y);
  std::string last_pick_text;  // what the last pick showed
  // The save-picture command of the panel's menu: the canvas as a PNG,
  // without the highlight of a pick.
  void save_picture();
  // False (with *error) when it could not be written; the old file at
  // path then stays as it was.
  bool save_picture_to(const std::string& path, std::string* error = nullptr);

  // What ends the program; by default the application's event loop.
  std::function<void()> end_program;

  Form1& form() { return *form_; }
  QtPlatform& platform() { return platform_; }
  MainState& state() { return st_; }
  const std::string& settings_path() const { return settings_path_; }

 private:
  void wire();

  std::unique_ptr<Form1> form_;
  QtPlatform platform_;
  MainState st_;
  std::string settings_path_;
  bool shut_down_ = false;
  bool pick_pending_ = false;
};

// True when a window can be shown: a display is named, or a Qt platform
// plugin is chosen explicitly (offscreen, for instance).
bool display_available();

}  // namespace kolvex::qt
