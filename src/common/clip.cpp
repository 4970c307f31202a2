#include "common/clip.h"

#include <algorithm>
#include <cmath>

namespace kolvex {

bool clip_segment(double& x1, double& y1, double& x2, double& y2, double xmin, double ymin,
                  double xmax, double ymax) {
  if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)))
    return false;
  if (std::fmax(std::fabs(x2), std::fabs(y2)) < std::fmax(std::fabs(x1), std::fabs(y1)))
    return clip_segment(x2, y2, x1, y1, xmin, ymin, xmax, ymax);
  const double dx = x2 - x1, dy = y2 - y1;
  if (!(std::isfinite(dx) && std::isfinite(dy))) return false;
  double t0 = 0, t1 = 1;
  int side0 = -1, side1 = -1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      if (r > t0) {
        t0 = r;
        side0 = i;
      }
    } else {
      if (r < t0) return false;
      if (r < t1) {
        t1 = r;
        side1 = i;
      }
    }
  }
  const double sides[4] = {xmin, xmax, ymin, ymax};
  auto end_at = [&](double t, int side, double& x, double& y) {
    if (side < 0) return;  // the end was inside
    if (side < 2) {
      x = sides[side];
      y = y1 + t * dy;
    } else {
      y = sides[side];
      x = x1 + t * dx;
    }
  };
  double nx1 = x1, ny1 = y1, nx2 = x2, ny2 = y2;
  end_at(t0, side0, nx1, ny1);
  end_at(t1, side1, nx2, ny2);
  // Rounding may leave a cut point a hair outside.
  x1 = std::clamp(nx1, xmin, xmax);
  y1 = std::clamp(ny1, ymin, ymax);
  x2 = std::clamp(nx2, xmin, xmax);
  y2 = std::clamp(ny2, ymin, ymax);
  return true;
}

}  // namespace kolvex
