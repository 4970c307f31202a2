#include "view/plotting.h"

#include <cmath>

#include "common/clip.h"
#include "ui/main_state.h"
#include "view/projection.h"

namespace kolvex {

// The square of canvas_reach: a move to X1E300 is still drawn as far as
// the screen goes, and the canvas never gets a coordinate that is not a
// finite float.
bool clip_to_canvas_reach(double& x1, double& y1, double& x2, double& y2) {
  return clip_segment(x1, y1, x2, y2, -canvas_reach, -canvas_reach, canvas_reach, canvas_reach);
}

void observe_segment(MainState& st, const Triple& p, const Triple& q, Color colour) {
  st.segment_observer({p[0], p[1], q[0], q[1], colour, st.pen_style, st.pen_width});
}

bool inside_extents(MainState& st, double x, double y, double z, double reach) {
  return inside_extents(st.view, st.extents, x, y, z, reach);
}

bool inside_extents(ViewState& view, const Extents& e, double x, double y, double z, double reach) {
  // The projection is a rotation, so a point within `reach` projects within
  // `reach`; the rounding of the point and of its projection is a few units
  // of the last place of the coordinates, far below the 1e-9 allowed.
  const Triple centre = project_point(view, x, y, z);
  const double m = reach + 1e-9 * (std::fabs(x) + std::fabs(y) + std::fabs(z) + reach);
  return centre[0] - m > e.min_h && centre[0] + m < e.max_h && centre[1] - m > e.min_v &&
         centre[1] + m < e.max_v;
}

void reset_extents(MainState& st) {
  st.extents = Extents{};
}

void set_pen(MainState& st, LineStyle style, int width) {
  if (style != st.pen_style) {
    st.pen_style = style;
    st.ui.canvas_set_style(style);
  }
  if (width != st.pen_width) {
    st.pen_width = width;
    st.ui.canvas_set_width(width);
  }
}

}  // namespace kolvex
