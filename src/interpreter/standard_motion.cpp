#include "interpreter/standard_motion.h"

#include <cmath>
#include <string>

#include "interpreter/standard_block.h"
#include "ui/main_state.h"
#include "view/plotting.h"
#include "view/projection.h"

namespace kolvex {

namespace {

Triple drawing(const MainState& st, const Triple& p) {
  const Triple& o = st.interp.coord_origin;
  return {p[0] + o[0], p[1] + o[1], p[2] + o[2]};
}

void plot(MainState& st, const Triple& a, const Triple& b, Color colour) {
  const Triple da = drawing(st, a), db = drawing(st, b);
  plot_segment(st, project_point(st.view, da[0], da[1], da[2]),
               project_point(st.view, db[0], db[1], db[2]), colour);
}

double distance(const Triple& a, const Triple& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The plane's two axes (a, b) in the sense of its positive rotation, the
// normal axis n, and the centre offset words of a and b.
struct Plane {
  std::size_t a, b, n;
  char ia, ib;
};

Plane plane_of(int plane) {
  if (plane == 18) return {2, 0, 1, 'K', 'I'};
  if (plane == 19) return {1, 2, 0, 'J', 'K'};
  return {0, 1, 2, 'I', 'J'};
}

void note_radius(MainState& st, double difference) {
  const std::string mm = std::to_string(difference / 1000);
  standard_note(st, Severity::error, "arc-radius",
                "円弧の始点と終点の半径が " + mm.substr(0, mm.find('.') + 4) +
                    " mm 違います（制御装置ではアラーム）");
}

}  // namespace

double standard_feed_per_minute(const MainState& st) {
  const StandardState& s = st.interp.standard;
  return s.feed_per_rev ? s.feed * s.spindle : s.feed;
}

void standard_charge(MainState& st, double len, bool rapid) {
  InterpState& s = st.interp;
  const double per_minute = rapid ? st.settings.rapid_rate : standard_feed_per_minute(st);
  if (per_minute > 0) s.machining_time += (len / 1000) / per_minute;
  if (!rapid) s.machining_length += len / 1000;
}

void standard_line(MainState& st, const Triple& target, bool rapid, Color colour) {
  InterpState& s = st.interp;
  plot(st, s.start_pos, target, colour);
  standard_charge(st, distance(s.start_pos, target), rapid);
  s.start_pos = target;
  s.end_pos = target;
}

void standard_arc(MainState& st, const WrittenBlock& w, const Triple& target, Color colour) {
  InterpState& s = st.interp;
  StandardState& ss = s.standard;
  const Plane p = plane_of(ss.plane);
  const Triple start = s.start_pos;
  const bool ccw = s.motion_mode == 3;
  const double tolerance = st.settings.arc_tolerance * 1000;
  const double sa = start[p.a], sb = start[p.b], ea = target[p.a], eb = target[p.b];
  double ca, cb;
  bool noted = false;
  if (w.given('R')) {
    const double r_word = dimension_units(w['R'], ss.inch);
    const double r = std::fabs(r_word);
    const double da = ea - sa, db = eb - sb;
    const double chord = std::hypot(da, db);
    if (chord == 0 || r == 0) {
      // No arc through one point with R: only the normal axis moves.
      standard_line(st, target, false, colour);
      return;
    }
    const double half = chord / 2;
    double h = 0;
    if (half > r) {
      if (half - r > tolerance) {
        note_radius(st, half - r);
        noted = true;
      }
    } else {
      h = std::sqrt(r * r - half * half);
    }
    // The centre lies left of the chord for a counter-clockwise arc of at
    // most half a turn (R positive), right of it for a clockwise one.
    const double side = (ccw == (r_word > 0)) ? 1 : -1;
    ca = (sa + ea) / 2 - side * h * db / chord;
    cb = (sb + eb) / 2 + side * h * da / chord;
  } else {
    ca = sa + dimension_units(w[p.ia], ss.inch);
    cb = sb + dimension_units(w[p.ib], ss.inch);
  }
  const double rs = std::hypot(sa - ca, sb - cb);
  double re = std::hypot(ea - ca, eb - cb);
  if (!noted && std::fabs(rs - re) > tolerance) note_radius(st, std::fabs(rs - re));
  // A difference below the least increment is the rounding of the
  // program's numbers: a circle, which the view can draw without computing
  // every chord.
  const double along = (rs + re) / 2;
  if (std::fabs(rs - re) < 1) re = rs;
  const double ts = std::atan2(sb - cb, sa - ca), te = std::atan2(eb - cb, ea - ca);
  double sweep = ccw ? te - ts : ts - te;
  const double full = 2 * PI;
  while (sweep <= 1e-12) sweep += full;
  while (sweep > full + 1e-12) sweep -= full;
  if (rs == 0 || !std::isfinite(sweep) || !std::isfinite(ca) || !std::isfinite(cb)) {
    standard_line(st, target, false, colour);
    return;
  }
  const double dir = ccw ? 1 : -1;
  const int n = static_cast<int>(std::ceil(sweep / (PI / 180)));
  Triple a = start;
  for (int k = 1; k <= n; ++k) {
    Triple b = target;
    if (k < n) {
      const double t = static_cast<double>(k) / n;
      const double angle = ts + dir * sweep * t;
      const double r = rs + (re - rs) * t;
      b[p.a] = ca + r * std::cos(angle);
      b[p.b] = cb + r * std::sin(angle);
      b[p.n] = start[p.n] + (target[p.n] - start[p.n]) * t;
    }
    plot(st, a, b, colour);
    a = b;
  }
  // The helix length; a radius changing within the tolerance changes it
  // by far less than its rounding.
  const double rise = target[p.n] - start[p.n];
  standard_charge(st, std::hypot(along * sweep, rise), false);
  s.start_pos = target;
  s.end_pos = target;
}

}  // namespace kolvex
