// The program as a window: Form1, its platform and the program state, and
// the wiring from every control's event to the core procedure it runs.
// Start-up shows the window between the two halves of the core's start-up;
// shutdown ends the program, also from inside a run.
#pragma once

#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ui/main_state.h"
#include "ui/qt/findings_panel.h"
#include "ui/qt/form1.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/stock_mode.h"
#include "ui/run_worker.h"
#include "view/pick.h"

namespace kolvex::qt {

// Once, before the window is made: large blocks the window frees (a
// run's hand-over chunks, a replay's strokes, a program's copy) stay
// with the process to be used again, rather than going back to the
// system and coming again as fresh pages at every view change.
void keep_freed_memory();

class WindowAdditions;
class LiveSlider;

class Window {
 public:
  explicit Window(std::string settings_path);
  // Applied to the settings right after they are read at start-up (the
  // command line's choices over the settings file's).
  std::function<void(Settings&)> settings_override;
  // Called once the settings are read, before the first run (a stage put
  // in front of the drawing).
  std::function<void(MainState&)> before_first_run;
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
  // The replay runs on a thread of its own, so the window answers all the
  // while; ■, 終　了, closing, another click or a run ends it, and a
  // result that comes after the view or the file changed is dropped.
  void pick_at(float x, float y);
  // Stops the pick in progress and waits for its thread (one block).
  void cancel_pick();
  bool pick_in_progress() const { return pick_running_; }
  std::string last_pick_text;  // what the last pick showed
  // The save-picture command of the panel's menu: the canvas as a PNG,
  // without the highlight of a pick.
  void save_picture();
  // False (with *error) when it could not be written; the old file at
  // path then stays as it was.
  bool save_picture_to(const std::string& path, std::string* error = nullptr);
  // The size of that picture, pixels.
  QSize picture_size();

  // What ends the program; by default the application's event loop.
  std::function<void()> end_program;

  Form1& form() { return *form_; }
  // The findings of the last run: the list and the count.
  FindingsPanel& findings() { return *findings_; }
  QtPlatform& platform() { return platform_; }
  // The platform the state is composed on: runs of a file read it on a
  // thread of their own (run_worker.h) unless it is disabled.
  RunWorker& run_worker() { return worker_; }
  MainState& state() { return st_; }
  const std::string& settings_path() const { return settings_path_; }

 private:
  void wire();

  std::unique_ptr<Form1> form_;
  QtPlatform platform_;
  RunWorker worker_;
  MainState st_;
  std::string settings_path_;
  FindingsPanel* findings_ = nullptr;  // owned by the form
  std::unique_ptr<StockMode> stock_;
  bool shut_down_ = false;
  bool pick_pending_ = false;
  // The pick in progress: its job, its thread and its number (a result
  // of an earlier number is stale).
  std::shared_ptr<PickJob> pick_job_;
  std::thread pick_thread_;
  unsigned pick_number_ = 0;
  bool pick_running_ = false;
  void show_pick(const PickResult& r, unsigned number, const ViewState& view,
                 const std::string& file);
  std::unique_ptr<WindowAdditions> additions_;
  LiveSlider* live_slider_ = nullptr;  // owned by the form

 public:
  WindowAdditions& additions() { return *additions_; }
  // The path following a moving slider (Kolvex/LiveSlider).
  LiveSlider& live_slider() { return *live_slider_; }
};

// Why no window can be shown, or "" when one can: a display is named and
// its server answers (an X server at DISPLAY, a Wayland compositor at
// WAYLAND_DISPLAY), or a Qt platform plugin other than offscreen/minimal
// is chosen. QT_QPA_PLATFORM=offscreen would run an invisible window
// forever, and a DISPLAY without a server makes Qt abort.
std::string display_problem();

}  // namespace kolvex::qt
