// Picking the block that drew a point of the path.
#include "view/pick.h"

#include <gtest/gtest.h>

#include "harness.h"

namespace kolvex {
namespace {

using test::Harness;

// Plan view, 0.1 twips per program unit (1 mm = 100 twips), origin at
// canvas (1000, 5000).
void setup(Harness& h) {
  h.plan_view();
  h.st.view.scale = 0.1;
  h.st.view.offset_x = 1000;
  h.st.view.offset_y = 5000;
}

float cx(double mm) {
  return static_cast<float>(1000 + 100 * mm);
}
float cy(double mm) {
  return static_cast<float>(5000 - 100 * mm);
}

TEST(Pick, FindsTheNearestBlockAndItsLine) {
  Harness h;
  setup(h);
  h.redraw("G90G01F100\nX10.\nY10.\nX0\n");
  PickResult r = pick(h.st, cx(5), cy(0.3), 60);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.line, 2u);
  EXPECT_EQ(r.block, "X10.");
  EXPECT_EQ(r.text, "行 2: X10.");
  EXPECT_TRUE(r.chain.empty());
  ASSERT_EQ(r.segments.size(), 1u);
  EXPECT_FLOAT_EQ(r.segments[0][2], cx(10));
  r = pick(h.st, cx(10.2), cy(5), 60);
  EXPECT_EQ(r.line, 3u);
}

TEST(Pick, OfOverlappingSegmentsTheLastDrawnWins) {
  Harness h;
  setup(h);
  h.redraw("G90G01F100\nX10.\nX0\nY5.\n");
  PickResult r = pick(h.st, cx(5), cy(0), 60);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.block, "X0");
}

TEST(Pick, EmptyCanvasFindsNothing) {
  Harness h;
  setup(h);
  h.redraw("G90G01F100\nX10.\n");
  EXPECT_FALSE(pick(h.st, cx(5), cy(20), 60).found);
  Harness none;
  EXPECT_FALSE(pick(none.st, 100, 100, 60).found);  // no file at all
}

TEST(Pick, InsideSubprogramsNamesTheCallsAndTheRepetition) {
  Harness h;
  setup(h);
  h.redraw(
      "G90G01F100\n"  // line 1
      "M98P1000L3\n"  // line 2
      "M30\n"         // line 3
      "O1000\n"       // line 4
      "G91Y10.\n"     // line 5
      "M98P2000\n"    // line 6
      "M99\n"         // line 7
      "O2000\n"       // line 8
      "X10.\n"        // line 9
      "M99\n");
  // second repetition: X from 10 to 20 at Y 20
  PickResult r = pick(h.st, cx(15), cy(20), 60);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.line, 9u);
  ASSERT_EQ(r.chain.size(), 2u);
  EXPECT_EQ(r.chain[0], "O2000 (L 1/1) ← 行 6: M98P2000");
  EXPECT_EQ(r.chain[1], "O1000 (L 2/3) ← 行 2: M98P1000L3");
  EXPECT_EQ(r.text, "行 9: X10.\n" + r.chain[0] + "\n" + r.chain[1]);
}

TEST(Pick, ACannedCycleHoleIsItsBlockWithAllItsStrokes) {
  Harness h;
  h.ui.set_slider_value(Ctl::Slider1, 0);
  h.ui.set_slider_value(Ctl::Slider2, 90);  // front view: v = z
  h.st.view.scale = 0.1;
  h.st.view.offset_x = 1000;
  h.st.view.offset_y = 5000;
  h.redraw("G90G00Z10.\nG01F100\nG81X10.Z-5.R1.\nX20.\nG80\n");
  PickResult r = pick(h.st, cx(20), cy(-4), 60);  // on the feed stroke of hole 2
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.block, "X20.");
  EXPECT_EQ(r.segments.size(), 4u);  // positioning, down, feed, retract
}

TEST(Pick, LeavesTheShownStateAlone) {
  Harness h;
  setup(h);
  h.redraw("G90G01F100\nX10.\nT5\n");
  std::string label7 = h.label(Ctl::Label7);
  int clears = h.ui.clears;
  pick(h.st, cx(5), cy(0), 60);
  EXPECT_EQ(h.label(Ctl::Label7), label7);
  EXPECT_EQ(h.ui.clears, clears);
  EXPECT_FALSE(h.st.run.running);
}

// The standard reading: a subprogram before the main program, called with
// the repeat count in P; the pick names the repetition and the call.
TEST(Pick, InTheStandardReadingTheChainNamesTheRepetition) {
  Harness h("[Kolvex]\nDialect=1\n");
  setup(h);
  h.redraw("O1000\nG91G01X5.F100.\nM99\nO0001\nG90G00X0Y0\nM98P00021000\nM30\n");
  PickResult r = pick(h.st, cx(7.5), cy(0), 60);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.line, 2u);
  ASSERT_EQ(r.chain.size(), 1u);
  EXPECT_EQ(r.chain[0], "O1000 (L 2/2) ← 行 6: M98P00021000");
}

}  // namespace
}  // namespace kolvex
