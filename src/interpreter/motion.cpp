#include "interpreter/motion.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "interpreter/status.h"
#include "ui/main_state.h"
#include "view/plotting.h"
#include "view/projection.h"
#include "view/screen_arc.h"

namespace kolvex {

Color choose_pen(MainState& st, const Block& block) {
  const InterpState& s = st.interp;
  const auto& colors = st.settings.colors;
  LineStyle style = LineStyle::solid;
  int width = 1;
  Color colour =
      s.tool_color_index < 0 ? colors[0] : colors[static_cast<std::size_t>(s.tool_color_index)];
  if (s.motion_mode == 0 && s.cycle_mode == 80) {
    colour = colors[color_rapid];
    if (st.settings.lathe_mode != 0 && block.has(Block::Code::G32)) {
      style = LineStyle::dashdotdot;  // a thread cut
      width = 2;
    } else {
      style = LineStyle::dot;
    }
  } else if (s.current_feed >= st.settings.fast_feed_threshold) {
    colour = colors[color_fast_feed];
  }
  set_pen(st, style, width);
  return colour;
}

std::optional<double> arc_cos(MainState& st, double x) {
  if (x == 1) return 0.0;
  if (x > 1) {
    st.stats.address_error_offsets.push_back(st.stats.current_block_offset);
    st.ui.message_box("Address Error!");
    return std::nullopt;
  }
  return std::atan(-x / std::sqrt(1 - x * x)) + 2 * std::atan(1.0);
}

double vector_angle(double dx, double dy) {
  if (dx == 0 && dy == 0) return 2 * PI;
  if (dy == 0) return dx > 0 ? 0 : PI;
  if (dx == 0) return dy > 0 ? PI / 2 : PI + PI / 2;
  double a = std::atan(dy / dx);
  if (dx < 0) a += PI;
  return a;
}

namespace {

double distance(const Triple& a, const Triple& b) {
  double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                       (a[2] - b[2]) * (a[2] - b[2]));
  // The squares of distances past 1E154 overflow; hypot does not.
  if (std::isinf(d)) d = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  return d;
}

// sqrt(a^2 + b^2) for any finite a and b (an arc's chord or radius of
// 1E300 is finite, and its R test must see that).
double length2(double a, double b) {
  double d = std::sqrt(a * a + b * b);
  if (std::isinf(d)) d = std::hypot(a, b);
  return d;
}

Triple project(MainState& st, const Triple& p) {
  return project_point(st.view, p[0], p[1], p[2]);
}

// An arc the rules cannot draw (no chord at all, or values that are not
// finite) is drawn as one straight chord from start to end.
double straight_chord(MainState& st, const Triple& ws, const Triple& we, Color colour) {
  plot_segment(st, project(st, ws), project(st, we), colour);
  return distance(ws, we);
}

bool finite(double v) {
  return std::isfinite(v);
}

void normalise(double& from, double& to, bool strict) {
  if (from < 0) from += 2 * PI;
  if (to < 0) to += 2 * PI;
  if (strict ? from > to : from >= to) to += 2 * PI;
}

// Number of chords for a sweep, 0 when it cannot be drawn as chords.
int chord_count(double from, double to, double chord_angle) {
  double n = std::fabs(to - from) / chord_angle;
  if (!(n >= 0.5) || !finite(n)) return 0;
  return round_even(n);
}

// Half the angle the chord c subtends at the centre of an arc of radius r,
// signed so that the centre lies on the side the direction and the sign of
// R ask for. An impossible chord (longer than 2r) shows "Address Error!"
// and gives 0.
double half_angle(MainState& st, double r, double c, bool flip, bool negative_r) {
  double x = (((r * r + c * c) - r * r) / 2 / r) / c;  // c / 2r, in this order
  double half = arc_cos(st, x).value_or(0.0);
  if (flip) half = -half;
  if (negative_r) half = -half;
  return half;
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
void draw_arc_pixels(MainState& st, const Triple& a, double from, double to, double step,
                     double reach, const Triple& base, const Triple& u, const Triple& v,
                     Color colour) {
  // The chord ends of the exact loop: t = from, from + step, ... while t
  // stays within to + 1e-7 (the loop adds up the steps; for the screen the
  // product is as good).
  const double steps = (to + 1e-7 - from) / step;
  const long long last = steps >= 1 ? static_cast<long long>(steps) : 0;
  const double radius_px = reach * st.view.scale / st.ui.canvas_pixel_twips();
  double merged = radius_px > 0 ? 1 / std::sqrt(radius_px) : PI / 4;
  if (!(merged <= PI / 4)) merged = PI / 4;
  const ViewState& view = st.view;  // its sines and cosines are fresh: a was projected
  ScreenArc arc{};
  for (std::size_t i = 0; i < 3; ++i) {
    arc.base[i] = base[i];
    arc.u[i] = u[i];
    arc.v[i] = v[i];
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

// The chord loop of both kinds of arc: chords from the projected point `a`
// to the points at t = from, from + step, ... up to `to`; point(cos t, sin t)
// projects the chord end at angle t. Every chord end lies within `reach` of
// `centre` (drawing coordinates).
//
// Each chord end is computed with its own sine and cosine, since the
// extents, and whatever records the segments, see those exact values. Once
// the arc lies well inside the extents drawn so far, no chord end can move
// them, and only the canvas needs the chords: a canvas that draws nothing
// gets none, and one that only makes pixels gets the arc as the screen can
// show it (see draw_arc_pixels).
template <class Point>
void draw_chords(MainState& st, Triple a, double from, double to, double step, const Triple& centre,
                 double reach, const Point& point, const Triple& u, const Triple& v, Color colour) {
  const CanvasUse use = st.segment_observer ? CanvasUse::exact : st.ui.canvas_use();
  if (use == CanvasUse::exact || !inside_extents(st, centre[0], centre[1], centre[2], reach)) {
    for (double t = from; t <= to + 1e-7; t += step) {
      Triple b = point(std::cos(t), std::sin(t));
      plot_segment(st, a, b, colour);
      a = b;
    }
    return;
  }
  // The first chord starts at a programmed point, which need not lie on
  // the circle.
  widen_extents(st, a);
  if (use == CanvasUse::pixels) draw_arc_pixels(st, a, from, to, step, reach, centre, u, v, colour);
}

double arc_xy(MainState& st, const BlockWords& w, const Triple& ws, const Triple& we,
              Color colour) {
  const int mode = st.interp.motion_mode;
  double c1, c2, r;
  if (w.R.given) {
    r = std::fabs(w.R.value);
    double dx = we[0] - ws[0], dy = we[1] - ws[1];
    double c = length2(dx, dy);
    double a = vector_angle(dx, dy);
    if (c == 0) {
      c1 = ws[0] - r;
      c2 = ws[1];
    } else {
      double half = half_angle(st, r, c, mode == 3, w.R.value < 0);
      if (r == 0) return straight_chord(st, ws, we, colour);
      double d = a - half;
      c1 = ws[0] + r * std::cos(d);
      c2 = ws[1] + r * std::sin(d);
    }
  } else {
    c1 = ws[0] + w.I.val();
    c2 = ws[1] + w.J.val();
    r = length2(w.I.val(), w.J.val());
  }
  double from, to;
  if (mode == 2) {
    from = vector_angle(we[0] - c1, we[1] - c2);
    to = vector_angle(ws[0] - c1, ws[1] - c2);
  } else {
    from = vector_angle(ws[0] - c1, ws[1] - c2);
    to = vector_angle(we[0] - c1, we[1] - c2);
  }
  normalise(from, to, false);
  int n = chord_count(from, to, PI / 180);
  if (n == 0 || !finite(c1) || !finite(c2) || !finite(r)) return straight_chord(st, ws, we, colour);

  const Triple& first = mode == 2 ? we : ws;
  const double z = ws[2];
  draw_chords(
      st, project(st, first), from, to, (to - from) / n, {c1, c2, z}, r,
      [&](double c, double s) { return project_point(st.view, c1 + r * c, c2 + r * s, z); },
      {r, 0, 0}, {0, r, 0}, colour);
  return r * std::fabs(from - to);
}

double arc_vertical(MainState& st, const BlockWords& w, const Triple& ws, const Triple& we,
                    Color colour) {
  const int mode = st.interp.motion_mode;
  const bool x_arc = w.X.nonzero();
  const bool y_moves = w.Y.nonzero();
  const std::size_t h = x_arc ? 0 : 1;
  const std::size_t o = x_arc ? 1 : 0;
  Triple centre{0, 0, 0};
  double r;
  if (w.R.given) {
    r = std::fabs(w.R.value);
    double dh = we[h] - ws[h];
    centre[o] = ws[o];
    double dv = we[2] - ws[2];
    double c = length2(dh, dv);
    double a = vector_angle(dh, dv);
    if (c == 0) {
      if (x_arc) centre[0] = ws[0];
      if (y_moves) centre[1] = ws[1];
      centre[2] = ws[2] + r;
    } else {
      double half = half_angle(st, r, c, mode == 2, w.R.value < 0);
      if (r == 0) return straight_chord(st, ws, we, colour);
      double d = a - half;
      centre[h] = ws[h] + r * std::cos(d);
      centre[2] = ws[2] + r * std::sin(d);
    }
  } else {
    double e;
    if (x_arc) {
      centre = {ws[0] + w.I.val(), ws[1], ws[2] + w.K.val()};
      e = w.I.val();
    } else {
      centre = {ws[0], ws[1] + w.J.val(), ws[2] + w.K.val()};
      e = w.J.val();
    }
    r = length2(e, w.K.val());
  }
  double hs = ws[h] - centre[h], he = we[h] - centre[h];
  double from, to;
  if (mode == 2) {
    from = vector_angle(hs, ws[2] - centre[2]);
    to = vector_angle(he, we[2] - centre[2]);
  } else {
    from = vector_angle(he, we[2] - centre[2]);
    to = vector_angle(hs, ws[2] - centre[2]);
  }
  normalise(from, to, true);
  int n = chord_count(from, to, PI / 90);
  if (n == 0 || !finite(centre[0]) || !finite(centre[1]) || !finite(centre[2]) || !finite(r))
    return straight_chord(st, ws, we, colour);

  auto point = [&](double c, double s) {
    return project_point(st.view, x_arc ? centre[0] + r * c : centre[0],
                         y_moves ? centre[1] + r * c : centre[1], centre[2] + r * s);
  };
  // The chord ends move by r cos t in up to two horizontal elements and by
  // r sin t in Z: never farther than r times the square root of 2.
  draw_chords(st, point(std::cos(from), std::sin(from)), from, to, (to - from) / n, centre, 1.5 * r,
              point, {x_arc ? r : 0, y_moves ? r : 0, 0}, {0, 0, r}, colour);
  return r * std::fabs(from - to);
}

}  // namespace

void move(MainState& st, const BlockWords& w, Color colour) {
  InterpState& s = st.interp;
  if (s.absolute_mode == 0) {
    s.end_pos[0] = s.start_pos[0] + w.X.val();
    s.end_pos[1] = s.start_pos[1] + w.Y.val();
    s.end_pos[2] = s.start_pos[2] + w.Z.val();
  } else {
    if (w.X.given) s.end_pos[0] = w.X.value;
    if (w.Y.given) s.end_pos[1] = w.Y.value;
    if (w.Z.given) s.end_pos[2] = w.Z.value;
  }
  Triple ws, we;
  for (std::size_t i = 0; i < 3; ++i) {
    ws[i] = s.start_pos[i] + s.coord_origin[i];
    we[i] = s.end_pos[i] + s.coord_origin[i];
  }
  double len = 0;
  if (s.motion_mode <= 1) {
    plot_segment(st, project(st, ws), project(st, we), colour);
    len = distance(ws, we);
  } else if (s.motion_mode == 2 || s.motion_mode == 3) {
    if (st.settings.lathe_mode == 0 && w.Z.nonzero())
      len = arc_vertical(st, w, ws, we, colour);
    else
      len = arc_xy(st, w, ws, we, colour);
  }
  charge_move(st, len);
  s.start_pos = s.end_pos;
}

}  // namespace kolvex
