// The one segment clipper: what is kept, where the cut ends lie, and what
// is dropped.
#include "common/clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kolvex {
namespace {

struct ClipCase {
  const char* name;
  double in[4];
  bool kept;
  double out[4];
};

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Clip, SegmentsAgainstTheSquareOfTen) {
  const ClipCase cases[] = {
      {"inside: untouched", {1, 2, 3, 4}, true, {1, 2, 3, 4}},
      {"crossing the right side", {0, 0, 20, 0}, true, {0, 0, 10, 0}},
      {"crossing both sides, ends keep their order", {20, 5, -20, 5}, true, {10, 5, -10, 5}},
      {"along a row from -1e30 to 1e30 stays on its row",
       {-1e30, 3, 1e30, 3},
       true,
       {-10, 3, 10, 3}},
      {"a diagonal cut at the corner", {0, 0, 20, 20}, true, {0, 0, 10, 10}},
      {"towards 1e300 keeps its direction", {0, 0, 1e300, 5e299}, true, {0, 0, 10, 5}},
      {"wholly outside", {11, 0, 20, 5}, false, {}},
      {"a point outside", {11, 11, 11, 11}, false, {}},
      {"infinite end", {0, 0, inf, 0}, false, {}},
      {"not a number", {nan, 0, 1, 1}, false, {}},
      {"ends whose difference overflows", {-1.7e308, 0, 1.7e308, 0}, false, {}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    double x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
    ASSERT_EQ(clip_segment(x1, y1, x2, y2, -10, -10, 10, 10), c.kept);
    if (!c.kept) continue;
    EXPECT_DOUBLE_EQ(x1, c.out[0]);
    EXPECT_DOUBLE_EQ(y1, c.out[1]);
    EXPECT_DOUBLE_EQ(x2, c.out[2]);
    EXPECT_DOUBLE_EQ(y2, c.out[3]);
  }
}

TEST(Clip, ACutEndLiesExactlyOnItsSide) {
  double x1 = 0.1, y1 = 0.3, x2 = 1e17, y2 = 7e16;
  ASSERT_TRUE(clip_segment(x1, y1, x2, y2, -1e9, -1e9, 1e9, 1e9));
  EXPECT_EQ(x2, 1e9);
  EXPECT_NEAR(y2, 0.3 + 0.7 * (1e9 - 0.1), 1e-6);  // on the line, within its rounding
}

}  // namespace
}  // namespace kolvex
