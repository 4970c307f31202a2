// The program runner and run control. A run is one pass over current_file
// from its first line; every drawing of the path is a run, and the run is
// a nested event loop on the user-interface thread: events are pumped once
// per block and continuously while the run waits in step_wait.
#pragma once

namespace kolvex {

struct MainState;

void run_program(MainState& st);
// Clears the canvas and runs the whole file again without per-block
// display or waits; inside a run it only releases the run from waits.
void full_redraw(MainState& st);
// Waits until the user steps, continues or stops.
void step_wait(MainState& st);

// The run buttons: single step, run, stop.
void command11_click(MainState& st);
void command18_click(MainState& st);
void command4_click(MainState& st);

// Enables or disables the view controls as a run starts or ends.
void set_view_controls_enabled(MainState& st, bool on);

}  // namespace kolvex
