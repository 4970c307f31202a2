#include "interpreter/lathe_cycles_standard.h"

#include <cmath>
#include <optional>

namespace kolvex {

namespace {

// Below a thousandth of a micrometre two coordinates are the same.
constexpr double eps = 1e-6;
constexpr double pi = 3.14159265358979323846;
// No cycle makes more passes than this; more would only come from words
// no part program means (a depth of a micrometre over a metre).
constexpr std::size_t max_passes = 100000;

double sign(double v) {
  return v > eps ? 1 : v < -eps ? -1 : 0;
}

bool is_arc(PassKind k) {
  return k == PassKind::arc_cw || k == PassKind::arc_ccw;
}

LathePoint shifted(const LathePoint& p, double dx, double dz) {
  return {p.x + dx, p.z + dz};
}

LathePass shifted(const LathePass& m, double dx, double dz) {
  return {m.kind, shifted(m.end, dx, dz), shifted(m.centre, dx, dz)};
}

// Exchanging X and Z mirrors the plane, so an arc's sense turns over.
LathePoint swapped(const LathePoint& p) {
  return {p.z, p.x};
}

LathePass swapped(const LathePass& m) {
  PassKind k = m.kind;
  if (k == PassKind::arc_cw)
    k = PassKind::arc_ccw;
  else if (k == PassKind::arc_ccw)
    k = PassKind::arc_cw;
  return {k, swapped(m.end), swapped(m.centre)};
}

CycleResult swapped(const CycleResult& r) {
  CycleResult out = r;
  for (auto& m : out.passes) m = swapped(m);
  return out;
}

// Appends a move, leaving out straight moves that go nowhere (a retract of
// 0, a return to where the tool already is).
void add(CycleResult& r, const LathePoint& start, const LathePass& m) {
  const LathePoint& at = r.passes.empty() ? start : r.passes.back().end;
  if (!is_arc(m.kind) && std::fabs(m.end.x - at.x) <= eps && std::fabs(m.end.z - at.z) <= eps)
    return;
  r.passes.push_back(m);
}

CycleResult failure(const char* code, const char* message) {
  CycleResult r;
  r.error_code = code;
  r.message = message;
  return r;
}

// Angles on an arc are taken with z = cz + r cos t, x = cx + r sin t.
double angle_of(const LathePoint& c, const LathePoint& p) {
  return std::atan2(p.x - c.x, p.z - c.z);
}

// The sweep of an arc from `from` to `to` as a start angle and a signed
// sweep (negative clockwise); a closed circle sweeps a full turn.
void arc_sweep(const LathePoint& from, const LathePass& arc, double& t0, double& sweep) {
  t0 = angle_of(arc.centre, from);
  double t1 = angle_of(arc.centre, arc.end);
  sweep = t1 - t0;
  if (arc.kind == PassKind::arc_ccw) {
    while (sweep <= eps) sweep += 2 * pi;
  } else {
    while (sweep >= -eps) sweep -= 2 * pi;
  }
}

// Whether the angle a lies strictly inside the sweep.
bool inside_sweep(double t0, double sweep, double a) {
  double d = a - t0;
  if (sweep > 0) {
    while (d < 0) d += 2 * pi;
    while (d >= 2 * pi) d -= 2 * pi;
    return d > 1e-9 && d < sweep - 1e-9;
  }
  while (d > 0) d -= 2 * pi;
  while (d <= -2 * pi) d += 2 * pi;
  return d < -1e-9 && d > sweep + 1e-9;
}

// Whether, along the contour from its first point, x never moves in the
// infeed's sense and z never against the cut's: a type I contour. An arc
// counts only when no turning point of it lies inside its sweep.
bool monotonic(const Contour& c, double infeed, double cut) {
  for (std::size_t i = 1; i < c.size(); ++i) {
    const LathePoint& a = c[i - 1].end;
    const LathePass& m = c[i];
    if ((m.end.x - a.x) * infeed > eps) return false;
    if ((m.end.z - a.z) * cut < -eps) return false;
    if (is_arc(m.kind)) {
      double t0, sweep;
      arc_sweep(a, m, t0, sweep);
      if (inside_sweep(t0, sweep, pi / 2) || inside_sweep(t0, sweep, -pi / 2)) return false;
      if (inside_sweep(t0, sweep, 0) || inside_sweep(t0, sweep, pi)) return false;
    }
  }
  return true;
}

// The z where the contour first reaches x = level, walking from its
// first point; nothing when it never does.
std::optional<double> first_crossing(const Contour& c, double level) {
  for (std::size_t i = 1; i < c.size(); ++i) {
    const LathePoint& a = c[i - 1].end;
    const LathePass& m = c[i];
    const LathePoint& b = m.end;
    if (!is_arc(m.kind)) {
      if ((level - a.x) * (level - b.x) > 0) continue;
      if (std::fabs(b.x - a.x) <= eps) return a.z;
      return a.z + (level - a.x) / (b.x - a.x) * (b.z - a.z);
    }
    double t0, sweep;
    arc_sweep(a, m, t0, sweep);
    const double r = std::hypot(a.x - m.centre.x, a.z - m.centre.z);
    if (r <= eps) continue;
    if (std::fabs(level - a.x) <= eps) return a.z;
    const double s = (level - m.centre.x) / r;
    if (s < -1 - 1e-12 || s > 1 + 1e-12) continue;
    const double t = std::asin(std::fmax(-1.0, std::fmin(1.0, s)));
    std::optional<double> best;
    double best_d = 0;
    for (double cand : {t, pi - t}) {
      double d = cand - t0;
      if (sweep > 0) {
        while (d < 0) d += 2 * pi;
        while (d >= 2 * pi) d -= 2 * pi;
        if (d > sweep + 1e-9) continue;
      } else {
        while (d > 0) d -= 2 * pi;
        while (d <= -2 * pi) d += 2 * pi;
        if (d < sweep - 1e-9) continue;
      }
      if (!best || std::fabs(d) < best_d) {
        best = m.centre.z + r * std::cos(cand);
        best_d = std::fabs(d);
      }
    }
    if (best) return best;
    if (std::fabs(level - b.x) <= eps) return b.z;
  }
  return std::nullopt;
}

// G71 type I in its own frame: infeed in x, passes along z.
CycleResult turning_type_one(const LathePoint& start, const Contour& contour,
                             const StockRemoval& p) {
  CycleResult r;
  const LathePoint first = contour.front().end;  // A'
  const LathePoint last = contour.back().end;    // B
  const double infeed = sign(first.x - start.x);
  double cut = sign(last.z - first.z);
  if (cut == 0) cut = sign(last.z - start.z);
  if (cut == 0) cut = -1;
  if (!monotonic(contour, infeed, cut))
    return failure("cycle-contour",
                   "輪郭が単調ではありません (タイプIの荒削りサイクルでは削れません)");
  if (p.depth <= eps && infeed != 0) return failure("cycle-words", "切込み量がありません");

  Contour shape;
  shape.reserve(contour.size());
  for (const auto& m : contour) shape.push_back(shifted(m, p.allow_x, p.allow_z));
  const PassKind approach =
      contour.front().kind == PassKind::rapid ? PassKind::rapid : PassKind::feed;
  const double bottom = shape.front().end.x;
  for (int i = 1; infeed != 0; ++i) {
    const double level = start.x + infeed * i * p.depth;
    if ((level - bottom) * infeed > -eps) break;
    // Levels are counted as well as passes: a level whose passes all have
    // no length (coordinates too large for the depth to change them) adds
    // none.
    if (r.passes.size() > max_passes || i > static_cast<int>(max_passes))
      return failure("cycle-words", "切込み回数が多すぎます");
    const double z_cut = first_crossing(shape, level).value_or(shape.back().end.z);
    add(r, start, {approach, {level, start.z}, {}});
    add(r, start, {PassKind::feed, {level, z_cut}, {}});
    const LathePoint back{level - infeed * p.retract, z_cut - cut * p.retract};
    add(r, start, {PassKind::feed, back, {}});
    add(r, start, {PassKind::rapid, {back.x, start.z}, {}});
  }
  add(r, start, {approach, shape.front().end, {}});
  for (std::size_t i = 1; i < shape.size(); ++i) add(r, start, shape[i]);
  add(r, start, {PassKind::rapid, start, {}});
  return r;
}

// G74 in its own frame: pecks along z, columns along x.
CycleResult face_pecks(const LathePoint& start, const PeckCycle& p) {
  CycleResult r;
  const double down = sign(p.end.z - start.z);
  const double across = sign(p.end.x - start.x);
  if (across != 0 && p.shift <= eps) return failure("cycle-words", "移動量 (P/Q) がありません");
  double x = start.x;
  // Steps are counted, not passes: where the coordinates are so large that
  // a peck or a shift no longer changes them, the steps add no pass.
  std::size_t steps = 0;
  for (;;) {
    if (++steps > max_passes) return failure("cycle-words", "切込み回数が多すぎます");
    double z = start.z;
    if (down != 0) {
      for (;;) {
        double next = p.peck > eps ? z + down * p.peck : p.end.z;
        if ((next - p.end.z) * down >= -eps) next = p.end.z;
        add(r, start, {PassKind::feed, {x, next}, {}});
        if (next == p.end.z) break;
        add(r, start, {PassKind::rapid, {x, next - down * p.back_off}, {}});
        z = next;
        if (++steps > max_passes) return failure("cycle-words", "切込み回数が多すぎます");
      }
    }
    double bottom_x = x;
    if (p.relief > eps && across != 0) {
      bottom_x = x - across * p.relief;
      add(r, start, {PassKind::feed, {bottom_x, p.end.z}, {}});
    }
    add(r, start, {PassKind::rapid, {bottom_x, start.z}, {}});
    if (across == 0 || (x - p.end.x) * across >= -eps) break;
    x += across * p.shift;
    if ((x - p.end.x) * across > 0) x = p.end.x;
    add(r, start, {PassKind::rapid, {x, start.z}, {}});
  }
  add(r, start, {PassKind::rapid, start, {}});
  return r;
}

}  // namespace

CycleResult stock_removal(const LathePoint& start, const Contour& contour, const StockRemoval& p) {
  if (contour.empty()) return failure("cycle-contour", "輪郭のブロックがありません");
  if (!p.facing) return turning_type_one(start, contour, p);
  Contour c;
  c.reserve(contour.size());
  for (const auto& m : contour) c.push_back(swapped(m));
  StockRemoval q = p;
  q.allow_x = p.allow_z;
  q.allow_z = p.allow_x;
  return swapped(turning_type_one(swapped(start), c, q));
}

CycleResult pattern_repeat(const LathePoint& start, const Contour& contour,
                           const PatternRepeat& p) {
  if (contour.empty()) return failure("cycle-contour", "輪郭のブロックがありません");
  if (p.count < 1 || p.count > 10000) return failure("cycle-words", "分割回数が正しくありません");
  CycleResult r;
  for (int k = 0; k < p.count; ++k) {
    const double share = p.count > 1 ? static_cast<double>(p.count - 1 - k) / (p.count - 1) : 0;
    const double dx = p.allow_x + p.relief_x * share;
    const double dz = p.allow_z + p.relief_z * share;
    for (const auto& m : contour) add(r, start, shifted(m, dx, dz));
    add(r, start, {PassKind::rapid, start, {}});
    if (r.passes.size() > max_passes) return failure("cycle-words", "切込み回数が多すぎます");
  }
  return r;
}

CycleResult peck_cycle(const LathePoint& start, const PeckCycle& p) {
  if (!p.grooving) return face_pecks(start, p);
  PeckCycle q = p;
  q.end = swapped(p.end);
  return swapped(face_pecks(swapped(start), q));
}

CycleResult threading(const LathePoint& start, const Threading& p) {
  const double along = sign(p.end.z - start.z);
  double out = sign(start.x - (p.end.x + p.taper));
  if (along == 0) return failure("cycle-words", "ねじの終点 Z が始点と同じです");
  if (out == 0) out = 1;
  if (p.height <= eps) return failure("cycle-words", "ねじ山の高さ (P) がありません");
  const double rough = p.height - p.allowance;
  std::vector<double> depths;
  if (rough > eps) {
    const double first = p.first_depth > eps ? p.first_depth : p.min_depth;
    if (first <= eps) return failure("cycle-words", "切込み量 (Q) がありません");
    double previous = 0;
    for (int n = 1;; ++n) {
      double d = first * std::sqrt(static_cast<double>(n));
      if (d - previous < p.min_depth) d = previous + p.min_depth;
      if (d >= rough - eps) {
        depths.push_back(rough);
        break;
      }
      depths.push_back(d);
      previous = d;
      if (depths.size() > max_passes) return failure("cycle-words", "切込み回数が多すぎます");
    }
  }
  for (int i = 0; i < (p.finishing < 1 ? 1 : p.finishing); ++i) depths.push_back(p.height);

  const double flank = std::tan(p.angle_deg / 2 * pi / 180);
  CycleResult r;
  for (double d : depths) {
    const double remaining = p.height - d;
    const double dz = -along * remaining * flank;
    const LathePoint a{p.end.x + p.taper + out * remaining, start.z + dz};
    const LathePoint b{p.end.x + out * remaining, p.end.z + dz};
    add(r, start, {PassKind::rapid, a, {}});
    const double length = std::fabs(b.z - a.z);
    if (p.chamfer > eps && p.chamfer < length) {
      const double z = b.z - along * p.chamfer;
      const double x = a.x + (b.x - a.x) * (length - p.chamfer) / length;
      add(r, start, {PassKind::thread, {x, z}, {}});
      add(r, start, {PassKind::thread, {b.x + out * p.chamfer, b.z}, {}});
      add(r, start, {PassKind::rapid, {start.x, b.z}, {}});
    } else {
      add(r, start, {PassKind::thread, b, {}});
      add(r, start, {PassKind::rapid, {start.x, b.z}, {}});
    }
    add(r, start, {PassKind::rapid, start, {}});
  }
  return r;
}

}  // namespace kolvex
