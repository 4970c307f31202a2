// The seam between the interpreter and the drawing: what the interpreter
// hands its path sink, that a recording of the calls replays to the same
// drawing, and the arcs only a second reading of programs makes (spirals,
// helices, other planes).
#include "interpreter/path_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"
#include "view/path_drawing.h"
#include "view/plotting.h"

namespace kolvex::test {
namespace {

// Every call, kept as values (a copy of the call chain with each block).
struct Recorded {
  enum Kind { run, end, block, pen, line, arc, dwell, tool } kind;
  explicit Recorded(Kind k) : kind(k) {}
  std::size_t offset = 0;
  std::vector<CallFrame> calls;
  Pen p;
  Triple a{}, b{};
  ArcMove m;
  double value = 0;
};

class Recorder : public PathSinkRelay {
 public:
  using PathSinkRelay::PathSinkRelay;
  std::vector<Recorded> calls;
  void begin_run() override {
    calls.emplace_back(Recorded::run);
    next().begin_run();
  }
  void end_run() override {
    calls.emplace_back(Recorded::end);
    next().end_run();
  }
  void block(const BlockPlace& place) override {
    Recorded r(Recorded::block);
    r.offset = place.offset;
    r.calls.assign(place.calls, place.calls + place.call_depth);
    calls.push_back(r);
    next().block(place);
  }
  void pen(const Pen& p) override {
    Recorded r(Recorded::pen);
    r.p = p;
    calls.push_back(r);
    next().pen(p);
  }
  void line(const Triple& a, const Triple& b) override {
    Recorded r(Recorded::line);
    r.a = a;
    r.b = b;
    calls.push_back(r);
    next().line(a, b);
  }
  void arc(const ArcMove& m) override {
    Recorded r(Recorded::arc);
    r.m = m;
    calls.push_back(r);
    next().arc(m);
  }
  void dwell(double v) override {
    Recorded r(Recorded::dwell);
    r.value = v;
    calls.push_back(r);
    next().dwell(v);
  }
  void tool_change(double t) override {
    Recorded r(Recorded::tool);
    r.value = t;
    calls.push_back(r);
    next().tool_change(t);
  }

  void replay(PathSink& to) const {
    for (const Recorded& r : calls) {
      switch (r.kind) {
        case Recorded::run:
          to.begin_run();
          break;
        case Recorded::end:
          to.end_run();
          break;
        case Recorded::block:
          to.block({r.offset, r.calls.data(), r.calls.size()});
          break;
        case Recorded::pen:
          to.pen(r.p);
          break;
        case Recorded::line:
          to.line(r.a, r.b);
          break;
        case Recorded::arc:
          to.arc(r.m);
          break;
        case Recorded::dwell:
          to.dwell(r.value);
          break;
        case Recorded::tool:
          to.tool_change(r.value);
          break;
      }
    }
  }
};

std::vector<Recorded::Kind> kinds(const std::vector<Recorded>& calls) {
  std::vector<Recorded::Kind> k;
  for (const auto& r : calls) k.push_back(r.kind);
  return k;
}

TEST(PathSink, MovesArriveInDrawingCoordinatesBeforeProjection) {
  Harness h;
  Recorder rec(h.st.drawing);
  h.st.path = &rec;
  // A rotated view: the sink must not see it.
  h.st.view.a1 = 0.3;
  h.st.view.a2 = 0.7;
  h.redraw("G92X1.Y2.Z3.\nG90G01X10.Y0Z0F100\nT2\nG04P250\nG03X0Y10.I-10.J0\n");
  using K = Recorded::Kind;
  // G92 shifts what is drawn: every point has the origin added.
  const std::vector<K> expected = {K::run,   K::block, K::block, K::pen,   K::line,
                                   K::block, K::tool,  K::pen,   K::block, K::pen,
                                   K::dwell, K::block, K::pen,   K::arc,   K::end};
  ASSERT_EQ(kinds(rec.calls), expected);
  EXPECT_EQ(rec.calls[4].b, (Triple{11000, 2000, 3000}));
  EXPECT_EQ(rec.calls[6].value, 2);
  EXPECT_EQ(rec.calls[10].value, 250);
  const ArcMove& m = rec.calls[13].m;
  EXPECT_EQ(m.centre, (Triple{1000, 2000, 3000}));
  EXPECT_EQ(m.radius, 10000);
  EXPECT_TRUE(m.circle());
  EXPECT_EQ(m.cos_axes, axis_x);
  EXPECT_EQ(m.sin_axes, axis_y);
  EXPECT_EQ(m.first, (Triple{11000, 2000, 3000}));
  EXPECT_EQ(m.chords, 90);
  EXPECT_DOUBLE_EQ(m.to - m.from, PI / 2);
  // The block places are the lines' byte offsets.
  EXPECT_EQ(rec.calls[2].offset, 13u);
}

TEST(PathSink, DrillingCycleChangesThePenPerStroke) {
  Harness h;
  Recorder rec(h.st.drawing);
  h.st.path = &rec;
  h.redraw("G90G00X0Y0Z10.\nG81X5.Y5.Z-3.R2.F100\n");
  std::vector<Pen> pens;
  int lines = 0;
  bool in_cycle = false;
  for (const auto& r : rec.calls) {
    if (r.kind == Recorded::block) in_cycle = r.offset > 0;
    if (!in_cycle) continue;
    if (r.kind == Recorded::pen) pens.push_back(r.p);
    if (r.kind == Recorded::line) ++lines;
  }
  EXPECT_EQ(lines, 4);
  ASSERT_EQ(pens.size(), 4u);  // the block's, then positioning, feed, retract
  EXPECT_EQ(pens[1].style, LineStyle::dot);
  EXPECT_EQ(pens[2].style, LineStyle::solid);
  EXPECT_EQ(pens[2].width, 3);
  EXPECT_EQ(pens[2].colour, pens[0].colour);
  EXPECT_EQ(pens[3].width, 1);
}

TEST(PathSink, BlocksOfSubprogramsCarryTheirCallChain) {
  Harness h;
  Recorder rec(h.st.drawing);
  h.st.path = &rec;
  h.redraw("G90G00X0Y0\nM98P10L2\nM30\nO10\nG91G01X1.F100\nM99\n");
  std::vector<std::vector<CallFrame>> chains;
  for (const auto& r : rec.calls)
    if (r.kind == Recorded::block && !r.calls.empty()) chains.push_back(r.calls);
  ASSERT_EQ(chains.size(), 2u);  // the body's one move block, twice
  EXPECT_EQ(chains[0][0].call_offset, 11u);
  EXPECT_EQ(chains[0][0].repetition, 1);
  EXPECT_EQ(chains[1][0].repetition, 2);
  EXPECT_EQ(chains[1][0].repetitions, 2);
}

// What a geometry cache would do: keep the calls of one run and hand them
// to the drawing again. The segments, extents and canvas are the same.
TEST(PathSink, ARecordingReplaysToTheSameDrawing) {
  const std::string program =
      "G90G00X0Y0Z5.\nG01Z-1.F100\nG02X20.Y0I10.J0\nG03X0Y0R10.\nG02X10.Z-5.I5.K0\n"
      "G81X30.Y30.Z-4.R1.\nG80\nT3\nG04P100\nG00X0Y0Z50.\n";
  Harness live;
  live.ui.record_canvas = true;
  Recorder rec(live.st.drawing);
  live.st.path = &rec;
  live.redraw(program);

  Harness replayed;
  replayed.ui.record_canvas = true;
  replayed.st.view = live.st.view;
  reset_extents(replayed.st);
  rec.replay(replayed.st.drawing);

  ASSERT_EQ(replayed.segs.size(), live.segs.size());
  for (std::size_t i = 0; i < live.segs.size(); ++i) {
    EXPECT_EQ(replayed.segs[i].h1, live.segs[i].h1);
    EXPECT_EQ(replayed.segs[i].v2, live.segs[i].v2);
    EXPECT_EQ(replayed.segs[i].color, live.segs[i].color);
    EXPECT_EQ(replayed.segs[i].width, live.segs[i].width);
  }
  EXPECT_EQ(replayed.st.extents.min_h, live.st.extents.min_h);
  EXPECT_EQ(replayed.st.extents.max_v, live.st.extents.max_v);
  EXPECT_EQ(replayed.ui.canvas.size(), live.ui.canvas.size());
  EXPECT_GT(live.ui.canvas.size(), 100u);
}

// Arcs a second reading hands over: the drawing follows the formula of
// ArcMove for each. Plan view (h = x, v = y) or front view (h = x, v = z).
struct ArcCase {
  const char* name;
  ArcMove arc;
  bool front;                    // view from the front: v = z
  std::vector<Triple> expected;  // chord ends (h, v), after the first point
};

ArcMove make(Triple centre, double r, double r_end, std::uint8_t cos_axes, std::uint8_t sin_axes,
             double from, double to, int chords, Triple first, Triple lead) {
  ArcMove m;
  m.centre = centre;
  m.radius = r;
  m.end_radius = r_end;
  m.cos_axes = cos_axes;
  m.sin_axes = sin_axes;
  m.from = from;
  m.to = to;
  m.chords = chords;
  m.first = first;
  m.lead = lead;
  m.reach = std::fmax(r, r_end);
  return m;
}

std::vector<ArcCase> arc_cases() {
  return {
      {"helix in XY climbing 4 mm in Z",
       make({0, 0, 0}, 1000, 1000, axis_x, axis_y, 0, 2 * PI, 4, {1000, 0, 0}, {0, 0, 4000}),
       true,
       {{1000, 0, 0}, {0, 1000, 0}, {-1000, 2000, 0}, {0, 3000, 0}, {1000, 4000, 0}}},
      {"spiral from radius 1 to 2 mm, its first point off the circle",
       make({0, 0, 0}, 1000, 2000, axis_x, axis_y, 0, PI, 2, {900, 0, 0}, {0, 0, 0}),
       false,
       {{1000, 0, 0}, {0, 1500, 0}, {-2000, 0, 0}}},
      {"circle in ZX (cos in Z, sin in X)",
       make({0, 0, 0}, 1000, 1000, axis_z, axis_x, 0, PI / 2, 1, {0, 0, 1000}, {0, 0, 0}),
       true,
       {{0, 1000, 0}, {1000, 0, 0}}},
  };
}

TEST(PathSink, ArcsOfAnyPlaneSpiralsAndHelices) {
  for (const ArcCase& c : arc_cases()) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.st.view.a1 = 0;
    h.st.view.a2 = c.front ? 0 : DEG * 90;
    h.st.drawing.pen({LineStyle::solid, 1, 0x0000FF});
    h.st.drawing.arc(c.arc);
    ASSERT_EQ(h.segs.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(h.segs[i].h2, c.expected[i][0], 1e-6) << i;
      EXPECT_NEAR(h.segs[i].v2, c.expected[i][1], 1e-6) << i;
    }
    EXPECT_EQ(h.segs[0].h1, c.arc.first[0]);  // the chords start at the exact first point
  }
}

}  // namespace
}  // namespace kolvex::test
