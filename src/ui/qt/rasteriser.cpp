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
  // The rows that may be written.
  const int row0 = std::max(buf.first_row, 0), row1 = std::min(buf.end_row, h);
  if (row0 >= row1) return;
  // Only the part of the line within the buffer (for a steep line, within
  // the rows allowed); the dash phase still counts from its start.
  const int a_lo = steep ? row0 : 0, a_hi = steep ? row1 : a_size;
  int lo = first, hi = stop;  // k in [lo, hi) going up, (hi, lo] going down
  if (dir > 0) {
    lo = std::max(lo, a_lo);
    hi = std::min(hi, a_hi);
  } else {
    lo = std::min(lo, a_hi - 1);
    hi = std::max(hi, a_lo - 1);
  }
  // floor by truncation: every b here lies above -offset (the clip margin
  // is a few pixels).
  constexpr double offset = 65536;
  const double b0 = b1 - (a1 - 0.5) * slope + offset;
  // A flat line and rows that do not cover the buffer's: only the columns
  // where the line can reach those rows, found with a row to spare on each
  // side (far more than any rounding); every pixel is still checked below.
  int b_lo = 0, b_hi = b_size;  // the values of j that may be written
  if (!steep) {
    b_lo = row0;
    b_hi = row1;
    if (row0 > 0 || row1 < h) {
      if (slope == 0) {
        const int j = static_cast<int>(b0) - static_cast<int>(offset);
        if (j < row0 || j >= row1) return;
      } else {
        constexpr double limit = 1 << 30;
        const double ka = std::clamp((row0 - 1 + offset - b0) / slope, -limit, limit);
        const double kb = std::clamp((row1 + 1 + offset - b0) / slope, -limit, limit);
        const int kmin = static_cast<int>(std::floor(std::min(ka, kb))) - 1;
        const int kmax = static_cast<int>(std::ceil(std::max(ka, kb))) + 1;
        if (dir > 0) {
          lo = std::max(lo, kmin);
          hi = std::min(hi, kmax + 1);
        } else {
          lo = std::min(lo, kmax);
          hi = std::max(hi, kmin - 1);
        }
      }
    }
  }
  if (dir > 0 ? lo >= hi : lo <= hi) return;
  unsigned phase = static_cast<unsigned>(std::abs(lo - first)) % period;
  for (int k = lo; k != hi; k += dir) {
    const bool on = (pattern >> phase) & 1u;
    if (++phase == period) phase = 0;
    if (!on) continue;
    const int j = static_cast<int>(b0 + k * slope) - static_cast<int>(offset);
    if (static_cast<unsigned>(j - b_lo) >= static_cast<unsigned>(b_hi - b_lo)) continue;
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
  const int row0 =
      std::max({0, buf.first_row, static_cast<int>(std::floor(std::min(y1, y2) - r - 0.5))});
  const int row1 =
      std::min({h - 1, buf.end_row - 1, static_cast<int>(std::ceil(std::max(y1, y2) + r - 0.5))});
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
