#include "ui/qt/rasteriser.h"

#include <algorithm>
#include <cmath>

namespace kolvex::qt {

void raster_line(const PixelBuffer& buf, double x1, double y1, double x2, double y2,
                 std::uint32_t rgb, LineStyle style) {
  const int w = buf.width, h = buf.height;
  unsigned pattern = 1, period = 1;
  if (style == LineStyle::dot) {
    pattern = 0b001;
    period = 3;
  } else if (style == LineStyle::dashdotdot) {
    pattern = 0b001001001111;
    period = 12;
  }
  const bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
  // Walk the major axis a (x, or y when steep); b is the other one.
  const double a1 = steep ? y1 : x1, a2 = steep ? y2 : x2;
  const double b1 = steep ? x1 : y1, b2 = steep ? x2 : y2;
  if (a1 == a2) return;
  const double slope = (b2 - b1) / (a2 - a1);
  const int a_size = steep ? h : w, b_size = steep ? w : h;
  // Centres k + 0.5 within [a1, a2) going up, (a2, a1] going down.
  const int dir = a2 > a1 ? 1 : -1;
  const int first =
      dir > 0 ? static_cast<int>(std::ceil(a1 - 0.5)) : static_cast<int>(std::floor(a1 - 0.5));
  const int stop =
      dir > 0 ? static_cast<int>(std::ceil(a2 - 0.5)) : static_cast<int>(std::floor(a2 - 0.5));
  // Only the part of the line within the buffer; the dash phase still
  // counts from its start.
  int lo = first, hi = stop;  // k in [lo, hi) going up, (hi, lo] going down
  if (dir > 0) {
    lo = std::max(lo, 0);
    hi = std::min(hi, a_size);
    if (lo >= hi) return;
  } else {
    lo = std::min(lo, a_size - 1);
    hi = std::max(hi, -1);
    if (lo <= hi) return;
  }
  unsigned phase = static_cast<unsigned>(std::abs(lo - first)) % period;
  // floor by truncation: every b here lies above -offset (the clip margin
  // is a few pixels).
  constexpr double offset = 65536;
  const double b0 = b1 - (a1 - 0.5) * slope + offset;
  for (int k = lo; k != hi; k += dir) {
    const bool on = (pattern >> phase) & 1u;
    if (++phase == period) phase = 0;
    if (!on) continue;
    const int j = static_cast<int>(b0 + k * slope) - static_cast<int>(offset);
    if (static_cast<unsigned>(j) >= static_cast<unsigned>(b_size)) continue;
    if (steep)
      buf.pixels[k * buf.stride + j] = rgb;
    else
      buf.pixels[j * buf.stride + k] = rgb;
  }
}

void raster_wide_line(const PixelBuffer& buf, double x1, double y1, double x2, double y2,
                      std::uint32_t rgb, int width) {
  const int w = buf.width, h = buf.height;
  const double r = width / 2.0, r2 = r * r;
  const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
  // Row by row: the shape is convex, so each row is one run of pixels.
  const int row0 = std::max(0, static_cast<int>(std::floor(std::min(y1, y2) - r - 0.5)));
  const int row1 = std::min(h - 1, static_cast<int>(std::ceil(std::max(y1, y2) + r - 0.5)));
  // Half-open on the right: a centre at exactly xr is left out.
  auto widen = [](double& lo, double& hi, double a, double b) {
    if (a < lo) lo = a;
    if (b > hi) hi = b;
  };
  for (int j = row0; j <= row1; ++j) {
    const double cy = j + 0.5;
    double lo = INFINITY, hi = -INFINITY;
    // The two round ends.
    for (const double* e : {&x1, &x2}) {
      const double ey = e == &x1 ? y1 : y2, d = cy - ey;
      if (d * d < r2 || (d * d == r2 && d < 0)) {
        const double half = std::sqrt(r2 - d * d);
        widen(lo, hi, *e - half, *e + half);
      }
    }
    // The band between them: points at distance below r from the line,
    // whose projection falls within the segment.
    if (len2 > 0) {
      const double len = std::sqrt(len2);
      double t_lo = -INFINITY, t_hi = INFINITY;  // x range of the band on this row
      if (dy != 0) {
        // |(x - x1) dy - (cy - y1) dx| / len < r
        const double base = x1 + (cy - y1) * dx / dy, spread = r * len / std::fabs(dy);
        t_lo = base - spread;
        t_hi = base + spread;
      } else if (!(std::fabs(cy - y1) < r || (std::fabs(cy - y1) == r && cy < y1))) {
        t_lo = INFINITY;
      }
      // 0 <= ((x - x1) dx + (cy - y1) dy) / len2 <= 1
      double p_lo = -INFINITY, p_hi = INFINITY;
      if (dx != 0) {
        const double a = x1 - (cy - y1) * dy / dx, b = a + len2 / dx;
        p_lo = std::min(a, b);
        p_hi = std::max(a, b);
      } else {
        const double t = (cy - y1) * dy / len2;
        if (t < 0 || t > 1) p_lo = INFINITY;
      }
      const double lo_b = std::max(t_lo, p_lo), hi_b = std::min(t_hi, p_hi);
      if (lo_b <= hi_b) widen(lo, hi, lo_b, hi_b);
    }
    if (!(lo <= hi)) continue;
    // Centres i + 0.5 in [lo, hi).
    const int i0 = std::max(0, static_cast<int>(std::ceil(lo - 0.5)));
    const int i1 = std::min(w, static_cast<int>(std::ceil(hi - 0.5)));
    std::uint32_t* const line = buf.pixels + j * buf.stride;
    for (int i = i0; i < i1; ++i) line[i] = rgb;
  }
}

}  // namespace kolvex::qt
