// The canvas's rasteriser on a plain array of pixels: no toolkit, no
// window. The buffer has a guard border that no line may touch.
#include "ui/qt/rasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace kolvex::qt {
namespace {

constexpr std::uint32_t ink = 0xFF00FFFF;

// A width x height buffer inside a guard of 16 pixels on every side.
struct Guarded {
  static constexpr int guard = 16;
  int width, height;
  std::vector<std::uint32_t> all;
  Guarded(int w, int h)
      : width(w), height(h), all(static_cast<std::size_t>((w + 2 * guard) * (h + 2 * guard)), 0) {}
  PixelBuffer buffer() {
    const std::ptrdiff_t stride = width + 2 * guard;
    return {all.data() + guard * stride + guard, stride, width, height};
  }
  // The inked pixels inside the buffer, as (x, y).
  std::set<std::pair<int, int>> inked() const {
    std::set<std::pair<int, int>> out;
    const int stride = width + 2 * guard;
    for (int y = -guard; y < height + guard; ++y)
      for (int x = -guard; x < width + guard; ++x)
        if (all[static_cast<std::size_t>((y + guard) * stride + x + guard)] == ink)
          out.insert({x, y});
    return out;
  }
  bool guard_untouched() const {
    for (const auto& [x, y] : inked())
      if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return true;
  }
};

std::set<std::pair<int, int>> row(int y, int x0, int x1, int step = 1) {
  std::set<std::pair<int, int>> out;
  for (int x = x0; x <= x1; x += step) out.insert({x, y});
  return out;
}

TEST(Rasteriser, OnePixelLinesAreFlatCapped) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    std::set<std::pair<int, int>> expected;
  };
  std::set<std::pair<int, int>> diagonal, steep, backwards;
  for (int i = 0; i < 10; ++i) diagonal.insert({10 + i, 20 + i});
  for (int y = 5; y < 25; ++y) steep.insert({30, y});
  backwards = row(7, 11, 40);  // from 40.5 down to 10.5: centres (10.5, 40.5]
  const Case cases[] = {
      // from x 10 to 310 sets the pixels 10 to 309, as the painter's flat cap
      {"along a row", 10, 20.5, 310, 20.5, row(20, 10, 309)},
      {"diagonal", 10, 20, 20, 30, diagonal},
      {"steep", 30.5, 5, 30.5, 25, steep},
      {"backwards", 40.5, 7.5, 10.5, 7.5, backwards},
      {"a point", 5, 5, 5, 5, {}},
  };
  for (const Case& c : cases) {
    Guarded g(400, 100);
    raster_line(g.buffer(), c.x1, c.y1, c.x2, c.y2, ink, LineStyle::solid);
    EXPECT_EQ(g.inked(), c.expected) << c.name;
  }
}

TEST(Rasteriser, DashPatternsCountFromTheStartOfTheLine) {
  // dots: 1 on, 2 off; dash-dot-dot: 4 on, 2 off, 1 on, 2 off, 1 on, 2 off
  Guarded dots(100, 10), dashes(100, 10);
  raster_line(dots.buffer(), 0, 3.5, 30, 3.5, ink, LineStyle::dot);
  raster_line(dashes.buffer(), 0, 3.5, 24, 3.5, ink, LineStyle::dashdotdot);
  EXPECT_EQ(dots.inked(), row(3, 0, 29, 3));
  std::set<std::pair<int, int>> expected;
  for (int start : {0, 12})
    for (int x : {0, 1, 2, 3, 6, 9}) expected.insert({start + x, 3});
  EXPECT_EQ(dashes.inked(), expected);
  // A line that starts left of the buffer keeps its phase.
  Guarded clipped(100, 10);
  raster_line(clipped.buffer(), -4, 3.5, 30, 3.5, ink, LineStyle::dot);
  EXPECT_EQ(clipped.inked(), row(3, 2, 29, 3));
}

TEST(Rasteriser, WideLinesCoverTheCentresWithinHalfTheirWidth) {
  // Against the definition, on random segments and widths (off the pixel
  // grid, so that no centre lies exactly on an edge).
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> pos(-6, 66);
  for (int n = 0; n < 200; ++n) {
    const double x1 = pos(rng), y1 = pos(rng), x2 = pos(rng), y2 = pos(rng);
    const int width = 2 + n % 5;
    Guarded g(60, 60);
    raster_wide_line(g.buffer(), x1, y1, x2, y2, ink, width);
    std::set<std::pair<int, int>> expected;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const double cx = x + 0.5, cy = y + 0.5, dx = x2 - x1, dy = y2 - y1;
        const double t =
            std::clamp(((cx - x1) * dx + (cy - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        if (std::hypot(cx - (x1 + t * dx), cy - (y1 + t * dy)) < width / 2.0)
          expected.insert({x, y});
      }
    EXPECT_EQ(g.inked(), expected) << n;
  }
}

TEST(Rasteriser, NothingOutsideTheBuffer) {
  // Ends anywhere within the clip margin, any pen.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-clip_margin, 50 + clip_margin);
  for (int n = 0; n < 500; ++n) {
    Guarded g(50, 50);
    raster(g.buffer(), pos(rng), pos(rng), pos(rng), pos(rng), ink, static_cast<LineStyle>(n % 3),
           1 + n % 4);
    EXPECT_TRUE(g.guard_untouched()) << n;
  }
}

TEST(Rasteriser, ALineDrawnRowsAtATimeIsTheWholeLine) {
  // Rows split at random, and at the rows the line starts or ends in
  // (flat lines along a row edge, dots whose phase the split must keep):
  // the parts together set exactly the pixels of the whole line, and no
  // part writes outside its rows.
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> pos(-clip_margin, 50 + clip_margin);
  std::uniform_int_distribution<int> cut(-2, 53);
  for (int n = 0; n < 3000; ++n) {
    double x1 = pos(rng), y1 = pos(rng), x2 = pos(rng), y2 = pos(rng);
    if (n % 4 == 1) y2 = y1 + (n % 8 == 1 ? 0 : 0.01);  // along a row
    if (n % 4 == 2) {
      y1 = std::round(y1);  // on a row edge
      y2 = std::round(y2);
    }
    const LineStyle style = static_cast<LineStyle>(n % 3);
    const int width = n % 5 < 3 ? 1 : n % 5;
    Guarded whole(50, 50);
    raster(whole.buffer(), x1, y1, x2, y2, ink, style, width);
    std::vector<int> cuts = {cut(rng), cut(rng), static_cast<int>(std::floor(y1)),
                             static_cast<int>(std::floor(y2)) + 1};
    std::sort(cuts.begin(), cuts.end());
    Guarded parts(50, 50);
    int from = -100;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
      const int to = i < cuts.size() ? cuts[i] : 100;
      Guarded part(50, 50);
      PixelBuffer b = part.buffer();
      b.first_row = from;
      b.end_row = to;
      raster(b, x1, y1, x2, y2, ink, style, width);
      PixelBuffer all = parts.buffer();
      raster(PixelBuffer{all.pixels, all.stride, all.width, all.height, from, to}, x1, y1, x2, y2,
             ink, style, width);
      for (const auto& [x, y] : part.inked()) EXPECT_TRUE(y >= from && y < to) << n;
      from = to;
    }
    EXPECT_EQ(parts.inked(), whole.inked()) << n;
  }
}

TEST(Rasteriser, ClipSegment) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    bool inside;
    double cx1, cy1, cx2, cy2;
  };
  const double big = 1e30, nan = std::nan("");
  const Case cases[] = {
      {"inside", 1, 2, 3, 4, true, 1, 2, 3, 4},
      {"across", -10, 5, 20, 5, true, 0, 5, 10, 5},
      {"corner to corner", -5, -5, 15, 15, true, 0, 0, 10, 10},
      {"above", -5, -1, 15, -1, false, 0, 0, 0, 0},
      {"beside", 11, 0, 12, 10, false, 0, 0, 0, 0},
      {"huge along a row", -big, 7, big, 7, true, 0, 7, 10, 7},
      {"not finite", nan, 1, 2, 3, false, 0, 0, 0, 0},
      {"infinite", 1, 1, INFINITY, 1, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    ASSERT_EQ(clip_segment(x1, y1, x2, y2, 0, 0, 10, 10), c.inside) << c.name;
    if (!c.inside) continue;
    EXPECT_DOUBLE_EQ(x1, c.cx1) << c.name;
    EXPECT_DOUBLE_EQ(y1, c.cy1) << c.name;
    EXPECT_DOUBLE_EQ(x2, c.cx2) << c.name;
    EXPECT_DOUBLE_EQ(y2, c.cy2) << c.name;
  }
}

}  // namespace
}  // namespace kolvex::qt
