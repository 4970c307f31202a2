// Arcs drawn for a canvas that records nothing, or that only makes pixels,
// take short cuts: the chord ends that cannot move the extents are not
// computed one by one. Nothing else may notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "harness.h"
#include "view/view_commands.h"

namespace kolvex::test {
namespace {

// A square of 100 mm drawn first, so that later arcs lie inside the extents.
const std::string box = "G90G01X0Y0F500\nX100.\nY100.\nX0\nY0\n";

struct Case {
  const char* name;
  std::string program;
  bool rotated;  // Command17's view instead of the plan view (h = x, v = y)
  bool culls;    // some chords are spared when nothing is drawn
};

std::vector<Case> cases() {
  return {
      {"arcs inside the square",
       box + "G00X40.Y50.\nG02X50.Y50.I5.J0\nG03X40.Y50.I-5.J0\n"
             "G02X60.Y60.R10.\nG03X40.Y40.R-15.\n",
       false, true},
      {"same, rotated", box + "G00X40.Y50.\nG02X50.Y50.I5.J0\nG03X40.Y50.I-5.J0\n", true, true},
      // The first chord of a G02 starts at the programmed end, here far off
      // its circle and outside the square: it alone widens the extents.
      {"end off the circle", box + "G00X50.Y50.\nG02X300.Y50.I5.J0\n", false, true},
      // A G03 starts on its circle; its end off the circle is never drawn.
      {"G03 end off the circle", box + "G00X50.Y50.\nG03X-250.Y50.I5.J0\n", true, true},
      // Full circles that touch the square, and one that crosses it.
      // Arcs in the XY plane that reach beyond the extents: a canvas that
      // draws nothing gets none of their chords either, and only the
      // chord ends that can move the extents are computed.
      {"touching the square", box + "G00X0Y50.\nG02X0Y50.I50.J0\nG00X50.Y50.\nG03I50.J0\n", false,
       true},
      {"crossing the square", box + "G00X90.Y50.\nG02X90.Y50.I20.J0\n", true, true},
      {"crossing both ways, plan view",
       box + "G00X90.Y50.\nG02X90.Y50.I20.J0\nG03X10.Y50.I-20.J0\nG02X50.Y-10.I0J60.\n", false,
       true},
      {"around the square", box + "G00X-20.Y50.\nG02X-20.Y50.I70.J0\nG03X120.Y50.I-70.J0\n", true,
       true},
      {"through the origin", "G00X0Y0\nG02X0Y0I10.J0\nG03X0Y0I-10.J10.\nG02X0Y0I0J-0.001\n", false,
       true},
      {"vertical arcs", box + "G00X40.Y50.Z0\nG02X60.Z0I10.K0\nG03X0Y40.Z-5.J5.K5.\n", true, true},
      {"nothing drawn before", "G00X40.Y50.\nG02X50.Y50.I5.J0\n", false, true},
      {"huge arc", box + "G00X50.Y50.\nG02X50.Y50.I1000000.J0\n", false, true},
  };
}

struct Outcome {
  Extents extents;
  double length = 0, time = 0;
  std::string labels;
  long long lines = 0;
  std::vector<HeadlessPlatform::CanvasLine> canvas;
};

enum class Canvas { exact, none, pixels };

Outcome run(const Case& c, Canvas canvas) {
  Harness h;
  if (canvas != Canvas::exact) h.st.segment_observer = nullptr;
  h.ui.record_canvas = canvas != Canvas::none;
  if (canvas == Canvas::pixels) h.ui.claimed_use = CanvasUse::pixels;
  h.set_file(c.program);
  if (c.rotated)
    command17_click(h.st);
  else {
    h.plan_view();
    full_redraw(h.st);
  }
  Outcome o;
  o.extents = h.st.extents;
  o.length = h.st.interp.machining_length;
  o.time = h.st.interp.machining_time;
  for (Ctl l : {Ctl::Label1, Ctl::Label2, Ctl::Label3, Ctl::Label5, Ctl::Label6})
    o.labels += h.label(l) + "|";
  o.lines = h.ui.lines_drawn;
  o.canvas = h.ui.canvas;
  return o;
}

void expect_same(const Outcome& a, const Outcome& b) {
  // Bit for bit: the fit command and the report read these.
  EXPECT_EQ(a.extents.min_h, b.extents.min_h);
  EXPECT_EQ(a.extents.max_h, b.extents.max_h);
  EXPECT_EQ(a.extents.min_v, b.extents.min_v);
  EXPECT_EQ(a.extents.max_v, b.extents.max_v);
  EXPECT_EQ(a.length, b.length);
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.labels, b.labels);
}

TEST(ArcDrawing, ExtentsLengthAndTimeDoNotDependOnTheCanvas) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Outcome exact = run(c, Canvas::exact);
    const Outcome none = run(c, Canvas::none);
    const Outcome pixels = run(c, Canvas::pixels);
    expect_same(exact, none);
    expect_same(exact, pixels);
    if (c.culls)
      EXPECT_LT(none.lines, exact.lines);
    else
      EXPECT_EQ(none.lines, exact.lines);
  }
  // The off-circle end really is what the extents show.
  const Outcome off = run(cases()[2], Canvas::none);
  EXPECT_EQ(off.extents.max_h, 300000);
}

double distance_to_segment(double px, double py, const HeadlessPlatform::CanvasLine& l) {
  const double dx = l.x2 - l.x1, dy = l.y2 - l.y1;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - l.x1) * dx + (py - l.y1) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (l.x1 + t * dx), py - (l.y1 + t * dy));
}

double distance_to_path(double px, double py, const std::vector<HeadlessPlatform::CanvasLine>& p) {
  double d = INFINITY;
  for (const auto& l : p) d = std::min(d, distance_to_segment(px, py, l));
  return d;
}

TEST(ArcDrawing, PixelChordsStayWithinAnEighthOfAPixel) {
  // Radii of 1 to 2000 pixels at the default scale (0.05 twips a unit, 15
  // twips a pixel); each arc drawn alone after a square around it.
  for (double radius_px : {1.0, 8.0, 60.0, 400.0, 2000.0}) {
    SCOPED_TRACE(radius_px);
    const double r = radius_px * 15 / 0.05 / 1000;  // mm
    const std::string program = "G90G01X" + std::to_string(-2 * r) + "Y" + std::to_string(-2 * r) +
                                "F500\nX" + std::to_string(2 * r) + "\nY" + std::to_string(2 * r) +
                                "\nX" + std::to_string(-2 * r) + "\nY" + std::to_string(-2 * r) +
                                "\nG00X" + std::to_string(r) + "Y0\nG03X" + std::to_string(-r) +
                                "Y0I" + std::to_string(-r) + "J0\n";
    const Case c{"", program, true, true};
    Outcome exact = run(c, Canvas::exact);
    Outcome pixels = run(c, Canvas::pixels);
    // The square and the rapid: the same five lines first.
    ASSERT_GT(exact.canvas.size(), 5u);
    ASSERT_GT(pixels.canvas.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(exact.canvas[i].x1, pixels.canvas[i].x1);
      EXPECT_EQ(exact.canvas[i].y2, pixels.canvas[i].y2);
    }
    exact.canvas.erase(exact.canvas.begin(), exact.canvas.begin() + 5);
    pixels.canvas.erase(pixels.canvas.begin(), pixels.canvas.begin() + 5);
    // The arc starts and ends where the exact one does, and is connected.
    EXPECT_EQ(pixels.canvas.front().x1, exact.canvas.front().x1);
    EXPECT_EQ(pixels.canvas.front().y1, exact.canvas.front().y1);
    EXPECT_EQ(pixels.canvas.back().x2, exact.canvas.back().x2);
    EXPECT_EQ(pixels.canvas.back().y2, exact.canvas.back().y2);
    for (std::size_t i = 1; i < pixels.canvas.size(); ++i) {
      EXPECT_EQ(pixels.canvas[i].x1, pixels.canvas[i - 1].x2);
      EXPECT_EQ(pixels.canvas[i].y1, pixels.canvas[i - 1].y2);
    }
    // Every chord end of either drawing lies within an eighth of a pixel
    // (and the float rounding of the canvas) of the other drawing.
    const double tolerance = 15.0 / 8 + 0.01;
    for (const auto& l : exact.canvas)
      EXPECT_LE(distance_to_path(l.x2, l.y2, pixels.canvas), tolerance);
    for (const auto& l : pixels.canvas)
      EXPECT_LE(distance_to_path(l.x2, l.y2, exact.canvas), tolerance);
    // Small arcs need far fewer chords; large ones keep one a degree.
    if (radius_px <= 60) {
      EXPECT_LT(pixels.canvas.size() * 3, exact.canvas.size());
    }
    if (radius_px >= 2000) {
      EXPECT_EQ(pixels.canvas.size(), exact.canvas.size());
    }
  }
}

}  // namespace
}  // namespace kolvex::test
