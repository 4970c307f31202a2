// The state object of the main window: every record the program keeps for
// its whole life, and the platform it shows itself through. Procedures of
// the view and the window take it and use what they need; a run gets only
// its RunContext. Nothing here includes a toolkit header.
#pragma once

#include <functional>
#include <string>

#include "interpreter/block_reader.h"
#include "interpreter/checks.h"
#include "interpreter/findings.h"
#include "interpreter/interp_state.h"
#include "interpreter/lathe_state.h"
#include "interpreter/path_sink.h"
#include "interpreter/run_context.h"
#include "interpreter/run_records.h"
#include "settings/settings_record.h"
#include "ui/geometry_cache.h"
#include "ui/platform.h"
#include "ui/window_run_host.h"
#include "version.h"
#include "view/path_drawing.h"
#include "view/view_state.h"

namespace kolvex {

// Observer of every plot_segment call (the trace). h/v are projected terms.
struct SegmentRecord {
  double h1, v1, h2, v2;
  Color color;
  LineStyle style;
  int width;
};

class RunWorker;

struct MainState {
  explicit MainState(Platform& p);
  MainState(const MainState&) = delete;
  MainState& operator=(const MainState&) = delete;

  Platform& ui;
  Settings settings;
  RunFlags run;
  InterpState interp;
  // The standard reading's own state on a lathe.
  LatheStandardState lathe_standard;
  // The macro variables and compiled macro lines of the last run.
  MacroRunState macro;
  // What the drawing of the moves writes (the view's cached sines, the
  // extents, the sink and the pen below) lies on cache lines apart from
  // what the interpretation writes: the two may run on threads of their
  // own (ui/path_thread.h), and a line both write would move between
  // their cores at every block.
  alignas(64) ViewState view;
  Extents extents;
  alignas(64) MouseState mouse;
  SavedView saved_view;

  ProgramFile file;
  RunStats stats;
  // The machine time estimate is shown (a machine profile was set at the
  // end of the last run).
  bool machine_time_shown = false;
  // What the last run found, by line (cleared at the start of every run).
  Findings findings;
  CheckState checks;
  // Called when a run has ended (after its findings are numbered), so a
  // list of them can follow every drawing.
  std::function<void()> run_finished;
  RunLimits limits;
  using CallFrame = kolvex::CallFrame;
  CallStack call_stack;

  // Where the interpreter hands its moves: the view's drawing, or a stage
  // in front of it (the trace's printer).
  alignas(64) PathDrawing drawing{*this};
  alignas(64) PathSink* path = &drawing;
  // The moves and end state of the last run in redraw mode, which the next
  // view change replays while the file and settings stay as they were.
  alignas(64) GeometryCache geometry;

  // The pen as last set on the canvas (the canvas keeps it between calls).
  alignas(64) LineStyle pen_style = LineStyle::solid;
  int pen_width = 1;

  // Set by the trace; null when nothing is printed, so the hot path pays
  // one test per segment.
  std::function<void(const SegmentRecord&)> segment_observer;

  // Shows a file filter learned from an opened file in the settings
  // dialog, when there is one; set by the dialog's side.
  alignas(64) std::function<void()> file_filter_learned;

  // Creates the settings dialog hidden and runs its load step. The window
  // sets it; without a window only the load step's effects are applied.
  std::function<void()> create_settings_dialog;

  // The platform above, when it is a run worker: a run of a file then
  // reads it on a thread of its own (run_worker.h). Null: every run is made
  // on the caller's thread.
  RunWorker* run_worker = nullptr;

  // A run sees the window through its host and the records above through
  // its context; procedures of the interpreter take the context, and a
  // MainState stands for its own.
  WindowRunHost host{ui};
  // The tool offsets of the last run of the standard reading.
  ToolOffsetTable tool_table;
  RunContext run_context{settings, run,  interp,     lathe_standard, macro, stats, findings,
                         checks,   file, call_stack, limits,         path,  host,  tool_table};
  operator RunContext&() { return run_context; }
  operator const RunContext&() const { return run_context; }

  // Build information.
  std::string title_text = "Kolvex " + std::to_string(KOLVEX_VERSION_MAJOR) + "." +
                           std::to_string(KOLVEX_VERSION_MINOR) + "." +
                           std::to_string(KOLVEX_VERSION_PATCH);
};

// The check boxes of the bottom panel that a run reads: 高速表示, Tool STOP,
// ﾂｰﾙ交換で色変更, M98 STOP.
constexpr Ctl run_check_boxes[] = {Ctl::Check2, Ctl::Check3, Ctl::Check4, Ctl::Check5};

// Copies everything that decides what a run draws from one state to
// another, whose run then draws the same (a pick replays the last run in
// a copy): the settings, the view and the extents, the interpreter state a
// run leaves for the next, the limits, the file, the pen and the run's
// check boxes. A
// field added to the records that a run reads belongs here.
void copy_run_inputs(const MainState& from, MainState& to);

}  // namespace kolvex
