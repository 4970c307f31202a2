#include "ui/run_program.h"

#include <optional>
#include <string>

#include "interpreter/machine_time_stage.h"
#include "interpreter/runner.h"
#include "interpreter/status.h"
#include "ui/main_state.h"
#include "ui/run_worker.h"

namespace kolvex {

namespace {
constexpr Ctl rotation_controls[] = {Ctl::Slider1,   Ctl::Slider2,   Ctl::Command13, Ctl::Command14,
                                     Ctl::Command15, Ctl::Command16, Ctl::Command17};
constexpr Ctl other_view_controls[] = {Ctl::Command5, Ctl::Command6,  Ctl::Command7, Ctl::Command8,
                                       Ctl::Command9, Ctl::Command12, Ctl::Command20};
// The machine time estimate under the machining time, while a machine
// profile is set; in the time format of the machining time.
void show_machine_time(MainState& st) {
  const bool machine = st.settings.machine.present();
  if (!machine && !st.machine_time_shown) return;
  st.ui.set_visible(Ctl::LabelMachineTime, machine);
  st.machine_time_shown = machine;
  if (!machine) return;
  const double tf = st.settings.time_format;
  const double t = st.stats.machine_time;
  const std::string value = t >= 0 ? format_machining_time(t, tf) : " - ";
  st.ui.set_caption(Ctl::LabelMachineTime, "機械時間(推定)" + value +
                                               (tf == 1   ? "秒"
                                                : tf == 2 ? ""
                                                          : "分"));
}

}  // namespace

void set_view_controls_enabled(MainState& st, bool on) {
  if (!on || !is_lathe(st.settings))
    for (Ctl c : rotation_controls) st.ui.set_enabled(c, on);
  for (Ctl c : other_view_controls) st.ui.set_enabled(c, on);
}

void set_view_controls_for_run(MainState& st) {
  if (st.run.paused || !st.run.redraw_mode) {
    set_view_controls_enabled(st, st.run.paused);
    return;
  }
  // A redraw that a later view command supersedes is abandoned for it, so
  // the view controls stay on, but for the mouse modes (their rubber band
  // is drawn in invert mode, which the redraw's lines would take up) and
  // the fit (it needs the whole drawing's extents).
  set_view_controls_enabled(st, true);
  for (Ctl c : {Ctl::Command5, Ctl::Command7, Ctl::Command13, Ctl::Command20})
    st.ui.set_enabled(c, false);
}

void run_program(MainState& st) {
  Platform& ui = st.ui;
  RunFlags& run = st.run;
  for (;;) {
    if (run.current_file.empty()) {
      ui.set_run_picture(RunPicture::play);
      return;
    }
    run.stop_requested = false;
    run.stopped_by_user = false;
    run.restart_requested = false;
    run.running = true;
    set_view_controls_for_run(st);
    // A view change whose file and settings are those of the recorded run
    // hands the recorded moves to the drawing instead of reading the file.
    const bool replaying = st.geometry.can_replay(st);
    PathSink* const sink = st.path;
    if (!replaying) st.path = &st.geometry.record(st, *sink);
    // With a machine profile the moves are timed as the machine makes them
    // (a replay restores the estimate with the rest of the run's end).
    std::optional<MachineTimeStage> timer;
    if (!replaying && st.settings.machine.present()) {
      timer.emplace(*st.path, motion_limits(st.settings.machine, st.settings.rapid_rate,
                                            is_lathe(st.settings)));
      st.path = &*timer;
    }
    std::string block;
    bool replayed_all = false;
    // A file is read on the run's own thread where the window has one (the
    // run worker); a replay of the recorded moves stays here, where the
    // canvas takes them in slices.
    auto the_run = [&] {
      // On the worker the moves are drawn on a thread of their own, behind
      // the interpretation.
      PathSink* const chain = st.path;
      if (st.run_worker) st.path = &st.run_worker->draw_behind(*chain);
      st.path->begin_run();
      start_run(st);
      if (replaying) {
        replayed_all = st.geometry.replay(st, block);
      } else if (!read_program(st, block)) {
        const std::string failed = run.current_file;
        ui.message_box("ファイルを開けません " + failed);
        // The window no longer names a file it cannot show: it is as
        // without one (unless the message box let another file in).
        if (run.current_file == failed) {
          run.current_file.clear();
          ui.set_window_caption(st.title_text);
        }
      }
      st.path->end_run();
      if (st.run_worker) st.run_worker->end_path_thread();
      st.path = chain;
      if (timer) record_machine_time(st, *timer);
    };
    if (st.run_worker && !replaying)
      st.run_worker->run(the_run);
    else
      the_run();
    st.path = sink;
    finish_run(st, block);
    show_machine_time(st);
    st.geometry.after_run(st, replaying, replaying ? replayed_all : true, block);
    ui.set_run_picture(RunPicture::play);
    run.running = false;
    // Where ■ stopped the run, for going on from there.
    run.stopped_after = run.stopped_by_user && !run.restart_requested && !st.stats.open_failed
                            ? st.stats.block_executions
                            : 0;
    // A view command during the catching up starts it again at its view.
    if (!run.restart_requested) run.resume_after = 0;
    set_view_controls_enabled(st, true);
    if (st.run_finished) st.run_finished();
    if (!run.restart_requested) return;
  }
}

}  // namespace kolvex
