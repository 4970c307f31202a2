// The commands that start and stop runs: the run buttons and the full
// redraw that the view commands and the settings ask for. They end any
// mouse mode first, so they live above both the interpreter and the view.
#pragma once

namespace kolvex {

struct MainState;

// Clears the canvas and runs the whole file again without per-block
// display or waits; inside a run it only releases the run from waits.
void full_redraw(MainState& st);

// The run buttons: single step, run, stop.
void command11_click(MainState& st);
void command18_click(MainState& st);
void command4_click(MainState& st);

}  // namespace kolvex
