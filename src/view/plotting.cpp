#include "view/plotting.h"

#include "ui/main_state.h"

namespace kolvex {

void plot_segment(MainState& st, const Triple& p, const Triple& q, Color colour) {
  const ViewState& v = st.view;
  double x1 = v.scale * p[0] + v.offset_x;
  double y1 = v.offset_y - v.scale * p[1];
  double x2 = v.scale * q[0] + v.offset_x;
  double y2 = v.offset_y - v.scale * q[1];
  st.ui.canvas_line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                    static_cast<float>(y2), colour);
  Extents& e = st.extents;
  if (p[0] < e.min_h) e.min_h = p[0];
  if (p[0] > e.max_h) e.max_h = p[0];
  if (q[0] < e.min_h) e.min_h = q[0];
  if (q[0] > e.max_h) e.max_h = q[0];
  if (p[1] < e.min_v) e.min_v = p[1];
  if (p[1] > e.max_v) e.max_v = p[1];
  if (q[1] < e.min_v) e.min_v = q[1];
  if (q[1] > e.max_v) e.max_v = q[1];
  if (st.segment_observer)
    st.segment_observer({p[0], p[1], q[0], q[1], colour, st.pen_style, st.pen_width});
}

void reset_extents(MainState& st) { st.extents = Extents{}; }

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
