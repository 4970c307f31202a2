// Drawing one projected segment on the canvas and recording what has been
// drawn (the extents that the fit command reads).
#pragma once

#include <cmath>

#include "interpreter/interp_state.h"
#include "ui/main_state.h"
#include "ui/platform.h"

namespace kolvex {

// p and q are projected triples; canvas x = scale h + offset_x,
// canvas y = offset_y - scale v. Inline (below), as it is a step of
// every move.
inline void plot_segment(MainState& st, const Triple& p, const Triple& q, Color colour);

// The two halves of plot_segment. draw_segment only hands the line to the
// canvas; widen_extents only records a projected point as drawn.
inline void draw_segment(MainState& st, const Triple& p, const Triple& q, Color colour);

// Canvas coordinates the toolkit is handed lie within this many twips of
// the canvas origin (some 46 km of screen); nothing visible lies beyond.
// clip_to_canvas_reach clips a segment to it in double precision (false:
// nothing left, or a coordinate is not a number).
constexpr double canvas_reach = 1e9;
inline bool within_canvas_reach(double v) {
  return std::fabs(v) <= canvas_reach;
}
bool clip_to_canvas_reach(double& x1, double& y1, double& x2, double& y2);
inline void widen_extents(MainState& st, const Triple& p);  // below

// True when the projection of every point within `reach` of the drawing
// point (x, y, z) lies strictly inside the extents drawn so far, with room
// to spare for the rounding of any way of computing such a point: plotting
// points there cannot change the extents.
bool inside_extents(MainState& st, double x, double y, double z, double reach);
void reset_extents(MainState& st);

// The canvas pen: style and width stay in force until set again.
void set_pen(MainState& st, LineStyle style, int width);

// The same for extents of their own and a view of its own (a drawing
// spread over threads).
inline void widen_extents(Extents& e, const Triple& p) {
  if (p[0] < e.min_h) e.min_h = p[0];
  if (p[0] > e.max_h) e.max_h = p[0];
  if (p[1] < e.min_v) e.min_v = p[1];
  if (p[1] > e.max_v) e.max_v = p[1];
}
bool inside_extents(ViewState& view, const Extents& e, double x, double y, double z, double reach);

inline void widen_extents(MainState& st, const Triple& p) {
  widen_extents(st.extents, p);
}

// The canvas line of a projected segment, handed to line(x1, y1, x2, y2)
// as floats (in canvas twips, within the canvas reach).
template <class Line>
inline void segment_to_canvas(const ViewState& v, const Triple& p, const Triple& q, Line&& line) {
  double x1 = v.scale * p[0] + v.offset_x;
  double y1 = v.offset_y - v.scale * p[1];
  double x2 = v.scale * q[0] + v.offset_x;
  double y2 = v.offset_y - v.scale * q[1];
  if ((within_canvas_reach(x1) && within_canvas_reach(y1) && within_canvas_reach(x2) &&
       within_canvas_reach(y2)) ||
      clip_to_canvas_reach(x1, y1, x2, y2))
    line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
         static_cast<float>(y2));
}

inline void draw_segment(MainState& st, const Triple& p, const Triple& q, Color colour) {
  segment_to_canvas(st.view, p, q, [&](float x1, float y1, float x2, float y2) {
    st.ui.canvas_line(x1, y1, x2, y2, colour);
  });
}

// The segment handed to st.segment_observer (out of line: rarely set).
void observe_segment(MainState& st, const Triple& p, const Triple& q, Color colour);

inline void plot_segment(MainState& st, const Triple& p, const Triple& q, Color colour) {
  draw_segment(st, p, q, colour);
  widen_extents(st, p);
  widen_extents(st, q);
  if (st.segment_observer) observe_segment(st, p, q, colour);
}

}  // namespace kolvex
