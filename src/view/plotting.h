// Drawing one projected segment on the canvas and recording what has been
// drawn (the extents that the fit command reads).
#pragma once

#include "interpreter/interp_state.h"
#include "ui/platform.h"

namespace kolvex {

struct MainState;

// p and q are projected triples; canvas x = scale h + offset_x,
// canvas y = offset_y - scale v.
void plot_segment(MainState& st, const Triple& p, const Triple& q, Color colour);
void reset_extents(MainState& st);

// The canvas pen: style and width stay in force until set again.
void set_pen(MainState& st, LineStyle style, int width);

}  // namespace kolvex
