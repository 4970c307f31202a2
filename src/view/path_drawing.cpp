#include "view/path_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ui/main_state.h"
#include "view/plotting.h"
#include "view/projection.h"
#include "view/screen_arc.h"

namespace kolvex {

namespace {

Triple project(MainState& st, const Triple& p) {
  return project_point(st.view, p[0], p[1], p[2]);
}

// The arc's point at angle t of a circle, from cos t and sin t, projected.
// Each element is centre + r cos t (or sin t) in this order, so that the
// chord ends are the same doubles whatever the plane.
Triple circle_point(MainState& st, const ArcMove& a, double c, double s) {
  double p[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const unsigned bit = 1u << i;
    p[i] = (a.cos_axes & bit)   ? a.centre[i] + a.radius * c
           : (a.sin_axes & bit) ? a.centre[i] + a.radius * s
                                : a.centre[i];
  }
  return project_point(st.view, p[0], p[1], p[2]);
}

// The same for an arc whose radius changes or that climbs (a spiral, a
// helix): f is how far along the sweep t lies, 0 to 1.
Triple general_point(MainState& st, const ArcMove& a, double t) {
  const double f = a.to > a.from ? (t - a.from) / (a.to - a.from) : 0;
  const double r = a.radius + (a.end_radius - a.radius) * f;
  const double c = std::cos(t), s = std::sin(t);
  double p[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const unsigned bit = 1u << i;
    p[i] = (a.cos_axes & bit)   ? a.centre[i] + r * c
           : (a.sin_axes & bit) ? a.centre[i] + r * s
                                : a.centre[i];
    p[i] += a.lead[i] * f;
  }
  return project_point(st.view, p[0], p[1], p[2]);
}

// An arc for a canvas that only makes pixels, handed over whole
// (Platform::canvas_arc). Its chord ends come by turning the previous one
// through the angle between them, and consecutive chords are merged while
// the merged chord stays within an eighth of a pixel of the arc (an arc of
// radius R pixels needs no more than one chord per 1/sqrt(R) radians for
// that): a small arc on the screen is drawn with a few chords instead of
// hundreds that all fall within the same pixels. The merged chords end at
// every m-th chord end and at the last one, so the arc starts and ends
// where the exact one does. The drawing point at t is base + u cos t +
// v sin t.
void draw_arc_pixels(MainState& st, const Triple& a, const ArcMove& m, double step, Color colour) {
  // The chord ends of the exact loop: t = from, from + step, ... while t
  // stays within to + 1e-7 (the loop adds up the steps; for the screen the
  // product is as good).
  const double from = m.from;
  const double steps = (m.to + 1e-7 - from) / step;
  const long long last = steps >= 1 ? static_cast<long long>(steps) : 0;
  const double radius_px = m.reach * st.view.scale / st.ui.canvas_pixel_twips();
  double merged = radius_px > 0 ? 1 / std::sqrt(radius_px) : PI / 4;
  if (!(merged <= PI / 4)) merged = PI / 4;
  const ViewState& view = st.view;  // its sines and cosines are fresh: a was projected
  ScreenArc arc{};
  for (std::size_t i = 0; i < 3; ++i) {
    const unsigned bit = 1u << i;
    arc.base[i] = m.centre[i];
    arc.u[i] = (m.cos_axes & bit) ? m.radius : 0;
    arc.v[i] = (m.sin_axes & bit) ? m.radius : 0;
  }
  arc.from = from;
  arc.step = step;
  arc.last = last;
  arc.t_last = from + static_cast<double>(last) * step;
  arc.stride = std::max(1LL, static_cast<long long>(merged / step));
  arc.cos1 = view.cos_a1;
  arc.sin1 = view.sin_a1;
  arc.cos2 = view.cos_a2;
  arc.sin2 = view.sin_a2;
  arc.scale = view.scale;
  arc.offset_x = view.offset_x;
  arc.offset_y = view.offset_y;
  arc.start_x = view.scale * a[0] + view.offset_x;
  arc.start_y = view.offset_y - view.scale * a[1];
  st.ui.canvas_arc(arc, colour);
}

// The extents an arc in the XY plane widens, for a canvas that draws
// nothing (and nobody watching the segments): the same chord ends as the
// exact loop (t accumulated step by step up to to + 1e-7), but a group of
// them is left out when every point of the arc between its first and last
// angle lies strictly inside the extents drawn so far, so that none of
// them could move them (the extents only grow). A point at angle t moves
// by at most r |t - mid| from the one at the group's middle angle mid in
// either projected coordinate (the projection is a rotation followed by a
// drop of one axis); the margin adds room for the rounding of the sines,
// cosines and sums, as inside_extents does. Values that are not finite
// fail the test, and their chord ends are computed.
void widen_by_arc_xy(MainState& st, const Triple& a, const ArcMove& m, double step) {
  widen_extents(st, a);
  const double cx = m.centre[0], cy = m.centre[1], z = m.centre[2], r = m.radius;
  const double slack = 1e-9 * (std::fabs(cx) + std::fabs(cy) + std::fabs(z) + r);
  constexpr int group = 8;
  double ts[group];
  double t = m.from;
  while (t <= m.to + 1e-7) {
    int n = 0;
    while (n < group && t <= m.to + 1e-7) {
      ts[n++] = t;
      t += step;
    }
    if (n > 1) {
      const double mid = 0.5 * (ts[0] + ts[n - 1]);
      const double half = 0.5 * (ts[n - 1] - ts[0]) + 1e-12;
      const Triple c = project_point(st.view, cx + r * std::cos(mid), cy + r * std::sin(mid), z);
      const double margin = r * half * (1 + 1e-9) + slack;
      const Extents& e = st.extents;
      if (c[0] - margin > e.min_h && c[0] + margin < e.max_h && c[1] - margin > e.min_v &&
          c[1] + margin < e.max_v)
        continue;
    }
    for (int k = 0; k < n; ++k)
      widen_extents(st,
                    project_point(st.view, cx + r * std::cos(ts[k]), cy + r * std::sin(ts[k]), z));
  }
}

}  // namespace

void PathDrawing::begin_run() {
  st_.ui.canvas_clear();
  if (st_.extents.renew_at_next_run) st_.extents = Extents{};
}

void PathDrawing::message(std::string_view text) {
  st_.ui.message_box(text);
}

void PathDrawing::pen(const Pen& pen) {
  // Most blocks keep the pen of the one before.
  if (pen.style != st_.pen_style || pen.width != st_.pen_width) set_pen(st_, pen.style, pen.width);
  colour_ = pen.colour;
}

void PathDrawing::line(const Triple& from, const Triple& to) {
  plot_segment(st_, project(st_, from), project(st_, to), colour_);
}

// The chords from the projected first point to the points at t = from,
// from + step, ... up to `to`.
//
// Each chord end is computed with its own sine and cosine, since the
// extents, and whatever records the segments, see those exact values. Once
// a circle lies well inside the extents drawn so far, no chord end can
// move them, and only the canvas needs the chords: a canvas that draws
// nothing gets none, and one that only makes pixels gets the arc as the
// screen can show it (see draw_arc_pixels).
void PathDrawing::arc(const ArcMove& m) {
  MainState& st = st_;
  Triple a = project(st, m.first);
  const double step = (m.to - m.from) / m.chords;
  if (!m.circle()) {
    for (double t = m.from; t <= m.to + 1e-7; t += step) {
      Triple b = general_point(st, m, t);
      plot_segment(st, a, b, colour_);
      a = b;
    }
    return;
  }
  const CanvasUse use = st.segment_observer ? CanvasUse::exact : st.ui.canvas_use();
  if (use == CanvasUse::exact ||
      !inside_extents(st, m.centre[0], m.centre[1], m.centre[2], m.reach)) {
    if (use == CanvasUse::none && m.cos_axes == axis_x && m.sin_axes == axis_y) {
      // Nothing to draw: only the extents, and of those only the chord
      // ends that can still move them.
      widen_by_arc_xy(st, a, m, step);
      return;
    }
    if (m.cos_axes == axis_x && m.sin_axes == axis_y) {
      // The plane of nearly every arc, without the tests of the axes.
      const double cx = m.centre[0], cy = m.centre[1], z = m.centre[2], r = m.radius;
      for (double t = m.from; t <= m.to + 1e-7; t += step) {
        Triple b = project_point(st.view, cx + r * std::cos(t), cy + r * std::sin(t), z);
        plot_segment(st, a, b, colour_);
        a = b;
      }
      return;
    }
    for (double t = m.from; t <= m.to + 1e-7; t += step) {
      Triple b = circle_point(st, m, std::cos(t), std::sin(t));
      plot_segment(st, a, b, colour_);
      a = b;
    }
    return;
  }
  // The first chord starts at a programmed point, which need not lie on
  // the circle.
  widen_extents(st, a);
  if (use == CanvasUse::pixels) draw_arc_pixels(st, a, m, step, colour_);
}

}  // namespace kolvex
