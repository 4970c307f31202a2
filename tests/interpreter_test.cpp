// Block interpreter, moves, arcs, time and length, run on small programs.
#include <gtest/gtest.h>

#include <cmath>

#include "harness.h"
#include "interpreter/block_interpreter.h"
#include "interpreter/motion.h"
#include "ui/file_commands.h"

namespace kolvex {
namespace {

using test::Harness;

constexpr Color cyan = 0x00FFFF00, yellow = 0x0000FFFF, green = 0x0000FF00;

TEST(Runner, M30EndsTheRunUnlessTheSettingSaysOtherwise) {
  Harness h;
  h.redraw("O1\nG01X10.\nM30\nG01X20.\n");
  EXPECT_EQ(h.segs.size(), 1u);
  EXPECT_EQ(h.label(Ctl::Label4), "  M30");

  Harness g("[MCN]\nM30stop=1\n");
  g.redraw("O1\nG01X10.\nM30\nG01X20.\n");
  EXPECT_EQ(g.segs.size(), 2u);
  EXPECT_EQ(g.label(Ctl::Label4), "  G01X20.");
}

TEST(Runner, OnlyAFirstMWordOf30Or99Stops) {
  struct C {
    const char* end;
    std::size_t segs;
  } cases[] = {{"M99", 1}, {"M030", 1}, {"M05M30", 2}, {"M30.", 2}, {"G00M30", 1}};
  for (const C& c : cases) {
    Harness h;
    h.redraw(std::string("G01X10.\n") + c.end + "\nG01X20.\n");
    EXPECT_EQ(h.segs.size(), c.segs) << c.end;
  }
}

TEST(Runner, FileThatCannotBeOpenedLeavesTheProgramIdle) {
  Harness h;
  h.st.run.current_file = "/nonexistent/dir/A.NC";
  h.ui.set_window_caption(h.st.title_text + "   /nonexistent/dir/A.NC");
  full_redraw(h.st);
  // The caption no longer names the file, which is no longer current.
  EXPECT_EQ(h.ui.window_caption, h.st.title_text);
  EXPECT_TRUE(h.st.run.current_file.empty());
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0], "ファイルを開けません /nonexistent/dir/A.NC");
  EXPECT_FALSE(h.st.run.running);
  EXPECT_TRUE(h.ui.enabled(Ctl::Command5));
  EXPECT_TRUE(h.ui.enabled(Ctl::Slider1));
  EXPECT_TRUE(h.ui.enabled(Ctl::Command20));
}

TEST(Runner, AFileDroppedDuringTheMessageOfAFailedOpenIsKept) {
  Harness h;
  h.st.run.current_file = "/nonexistent/dir/A.NC";
  const std::string other = test::write_file("dropped during message.nc", "G01X10.F100\n");
  h.ui.on_message = [&h, other](std::string_view) {
    if (h.st.run.current_file != other) picture1_drop(h.st, {other});
  };
  full_redraw(h.st);
  EXPECT_EQ(h.st.run.current_file, other);
  EXPECT_EQ(h.ui.window_caption, h.st.title_text + "   " + other);
  EXPECT_EQ(h.segs.size(), 1u);
}

TEST(BlockInterpreter, OnlyTheFirstGWordSetsTheMotionMode) {
  Harness h;
  h.redraw("G01X1.\nG90G00X0Y0\n");
  EXPECT_EQ(h.st.interp.motion_mode, 1);
  h.redraw("G01X1.\nG00G90X0Y0\n");
  EXPECT_EQ(h.st.interp.motion_mode, 0);
  h.redraw("G01X1.\nG17G02X0\n");
  EXPECT_EQ(h.st.interp.motion_mode, 1);
}

TEST(BlockInterpreter, LaterCodeInTheTestOrderWins) {
  Harness h;
  h.redraw("G91G90\n");
  EXPECT_EQ(h.st.interp.absolute_mode, 0);
  h.redraw("G80G81Z-1.R1.\n");
  EXPECT_EQ(h.st.interp.cycle_mode, 81);
  Harness l("[MCN]\n旋盤=1\n");
  l.redraw("G97G96\n");
  EXPECT_EQ(l.st.interp.spindle_mode, 97);
}

TEST(BlockInterpreter, LatheCycleCodesCountAnywhereOnALatheOnly) {
  Harness l("[MCN]\n旋盤=1\n");
  l.redraw("N10G92\n");
  EXPECT_EQ(l.st.interp.lathe_cycle, 1);
  l.redraw("N10G01G94\n");
  EXPECT_EQ(l.st.interp.lathe_cycle, 2);
  Harness m;
  m.redraw("N10G90G94\n");
  EXPECT_EQ(m.st.interp.lathe_cycle, 0);
}

TEST(BlockInterpreter, ToolChangesCycleTheColourAndChargeTime) {
  Harness h;
  std::string prog;
  for (int i = 0; i < 11; ++i) prog += "T5\n";
  h.redraw(prog + "G01X1.F100\n");
  EXPECT_EQ(h.st.interp.tool_color_index, 0);
  EXPECT_EQ(h.st.stats.tool_changes, 11);
  EXPECT_NEAR(h.st.interp.machining_time, 11 * 5.0 / 60 + 0.01, 1e-12);
  EXPECT_EQ(h.label(Ctl::Label7), " T 05");

  h.redraw("T0\nG01X1.F100\n");
  EXPECT_EQ(h.st.interp.tool_color_index, -1);
  EXPECT_EQ(h.label(Ctl::Label7), " T");
  EXPECT_EQ(h.segs.back().color, cyan);

  h.redraw("T1\nG01X1.F100\n");
  EXPECT_EQ(h.segs.back().color, h.st.settings.colors[0]);
  h.redraw("T1\nT2\nG01X1.F100\n");
  EXPECT_EQ(h.segs.back().color, green);
}

TEST(BlockInterpreter, WithoutColourChangeToolsChargeTimeOnly) {
  Harness h("[Window]\nTcolor=0\n");
  h.redraw("T1\nT2\nG01X1.F100\n");
  EXPECT_EQ(h.segs.back().color, cyan);
  EXPECT_NEAR(h.st.interp.machining_time, 10.0 / 60 + 0.01, 1e-12);
}

TEST(BlockInterpreter, FeedLabelsAndRapidFeed) {
  Harness h;
  h.redraw("G01F200\nF0\n");
  EXPECT_EQ(h.st.interp.current_feed, 200);
  EXPECT_EQ(h.label(Ctl::Label10), " F 200");
  h.redraw("G00X1.F300\nG01X2.\n");
  EXPECT_EQ(h.st.interp.current_feed, 5000);
  EXPECT_EQ(h.label(Ctl::Label10), " F 300");
  h.redraw("D7S1200\n");
  EXPECT_EQ(h.label(Ctl::Label8), " D 07");
  EXPECT_EQ(h.label(Ctl::Label9), " S 1200");
}

TEST(BlockInterpreter, StartOfRunResetSetsLabelsAndPosition) {
  Harness h("[Refpos]\nXpos=10\nYpos=20\nZpos=30\n");
  h.redraw("");
  EXPECT_EQ(h.st.interp.start_pos, (Triple{10000, 20000, 30000}));
  EXPECT_EQ(h.label(Ctl::Label7), " T");
  EXPECT_EQ(h.label(Ctl::Label10), " F");
  EXPECT_EQ(h.label(Ctl::Label1), " 10.000 ");
  // The first absolute move takes unnamed axes from 0, not from the
  // reference point.
  h.redraw("G90G01X1.\n");
  EXPECT_EQ(h.st.interp.start_pos, (Triple{1000, 0, 0}));
}

TEST(BlockInterpreter, MachiningCentreG92ShiftsWhatIsDrawn) {
  Harness h;
  h.plan_view();
  h.redraw("G92X100.Y50.\nG90G01X10.F100\n");
  ASSERT_EQ(h.segs.size(), 1u);
  EXPECT_NEAR(h.segs[0].h1, 100000, 1e-6);
  EXPECT_NEAR(h.segs[0].h2, 110000, 1e-6);
  EXPECT_NEAR(h.segs[0].v2, 50000, 1e-6);
  EXPECT_EQ(h.st.interp.start_pos, (Triple{10000, 0, 0}));
}

TEST(BlockInterpreter, LatheG50SetsThePosition) {
  Harness a("[MCN]\n旋盤=1\n");
  a.redraw("G50X200.Z100.\n");
  EXPECT_EQ(a.st.interp.start_pos, (Triple{-100000, 100000, 0}));
  EXPECT_EQ(a.st.interp.end_pos, (Triple{-100000, 100000, 0}));
  EXPECT_EQ(a.st.interp.coord_origin, (Triple{-100000, 100000, 0}));
  a.redraw("G50X200.Z100.\nG00X100.\n");
  // drawn from start + origin
  Harness b("[MCN]\n旋盤=1\n[Gcode]\nG50=1\n");
  b.redraw("G50X200.Z100.\n");
  EXPECT_EQ(b.st.interp.coord_origin, (Triple{0, 0, 0}));
  b.redraw("G50\n");
  EXPECT_EQ(b.st.interp.start_pos, (Triple{0, 0, 0}));
}

TEST(BlockInterpreter, LatheIncrementalWords) {
  Harness d("[MCN]\n旋盤=1\n");
  d.redraw("G00X100.Z0\nU-10.W-5.\n");
  EXPECT_EQ(d.st.interp.start_pos[0], -50000 + 5000);
  EXPECT_EQ(d.st.interp.start_pos[1], -5000);
  Harness r("[MCN]\n旋盤=1\n半径指定=1\n");
  r.redraw("G00X100.Z0\nU-10.\n");
  EXPECT_EQ(r.st.interp.start_pos[0], -100000 + 10000);
}

// Every rule that differs by machine kind asks is_lathe: a lathe_mode that
// is not 0 is a lathe for all of them at once (G50, the axis conversion,
// the G90 cycle, the spindle mode), never half a lathe.
TEST(BlockInterpreter, AnyLatheModeButZeroIsALatheEverywhere) {
  const std::string program = "G50X100.Z10.\nG97S500\nG01X80.Z-5.F0.2\nG90X60.Z-20.\n";
  Harness one("[MCN]\n旋盤=1\n");
  one.redraw(program);
  Harness two("[MCN]\n旋盤=1\n");
  two.st.settings.lathe_mode = 2;
  two.redraw(program);
  EXPECT_EQ(two.st.interp.start_pos, one.st.interp.start_pos);
  EXPECT_EQ(two.st.interp.spindle_mode, 97);
  EXPECT_EQ(two.st.interp.machining_time, one.st.interp.machining_time);
  ASSERT_EQ(two.segs.size(), one.segs.size());
  for (std::size_t i = 0; i < one.segs.size(); ++i) EXPECT_EQ(two.segs[i].h2, one.segs[i].h2);
}

TEST(BlockInterpreter, DwellAddsTimeOnly) {
  for (const char* block : {"G04P2000", "G04P2.", "G04X2."}) {
    Harness h;
    h.redraw(std::string(block) + "\n");
    EXPECT_NEAR(h.st.interp.machining_time * 60, 2, 1e-12) << block;
    EXPECT_TRUE(h.segs.empty());
  }
  Harness l("[MCN]\n旋盤=1\n");
  l.redraw("G04X2.\n");
  EXPECT_NEAR(l.st.interp.machining_time * 60, 2, 1e-12);
  EXPECT_TRUE(l.segs.empty());
}

TEST(BlockInterpreter, BlockWithoutCoordinatesDrawsNothing) {
  Harness h;
  h.redraw("G01F100\nM05\nS100\n");
  EXPECT_TRUE(h.segs.empty());
}

TEST(Moves, RapidIsDottedInTheRapidColour) {
  Harness h;
  h.plan_view();
  h.redraw("T3\nG00X10.\n");
  ASSERT_EQ(h.segs.size(), 1u);
  EXPECT_EQ(h.segs[0].color, yellow);
  EXPECT_EQ(h.segs[0].style, LineStyle::dot);
  EXPECT_EQ(h.segs[0].width, 1);
  EXPECT_NEAR(h.segs[0].h2, 10000, 1e-9);
}

TEST(Moves, FeedAtTheThresholdIsFastFeedColour) {
  Harness h("[Color]\n12=255\n");
  h.redraw("G01X10.F5000\nG01X20.F4999\n");
  ASSERT_EQ(h.segs.size(), 2u);
  EXPECT_EQ(h.segs[0].color, 255u);
  EXPECT_EQ(h.segs[1].color, cyan);
  EXPECT_EQ(h.segs[1].style, LineStyle::solid);
}

TEST(Moves, HalfCircleByRadius) {
  Harness h;
  h.plan_view();
  h.redraw("G02X10.Y0R5.\n");
  ASSERT_EQ(h.segs.size(), 181u);
  EXPECT_TRUE(h.ui.messages.empty());
  // first chord of zero length at the end point (G02 runs end to start)
  EXPECT_NEAR(h.segs[0].h1, 10000, 1e-6);
  EXPECT_NEAR(h.segs[0].h2, 10000, 1e-6);
  // over (5000, 5000)
  double top = -1e9;
  for (auto& s : h.segs) top = std::max(top, s.v2);
  EXPECT_NEAR(top, 5000, 1e-6);
  EXPECT_NEAR(h.st.interp.machining_length, 5 * PI, 1e-9);
}

TEST(Moves, ImpossibleRadiusShowsAddressErrorAndGoesOn) {
  Harness h;
  h.plan_view();
  h.redraw("G02G90X10.Y0R4.\nG01X20.\n");
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0], "Address Error!");
  // arc about (4000, 0) of radius 4000: every chord point 4000 from it
  for (std::size_t i = 1; i + 1 < h.segs.size(); ++i)
    EXPECT_NEAR(std::hypot(h.segs[i].h2 - 4000, h.segs[i].v2), 4000, 1e-6);
  EXPECT_EQ(h.st.stats.address_error_offsets.size(), 1u);
  EXPECT_EQ(h.st.interp.start_pos[0], 20000);
}

TEST(Moves, NegativeRadiusTakesTheLongArc) {
  Harness h;
  h.plan_view();
  h.redraw("G03X10.Y0R-5.\n");
  double sweep = h.st.interp.machining_length / 5;  // length / radius in mm
  EXPECT_NEAR(sweep, PI, 1e-9);                     // exactly half: both arcs equal
  h.redraw("G03X8.Y0R-5.\n");
  EXPECT_GT(h.st.interp.machining_length / 5, PI);
  h.redraw("G03X8.Y0R5.\n");
  EXPECT_LT(h.st.interp.machining_length / 5, PI);
}

TEST(Moves, FullCircleByCentreOffset) {
  Harness h;
  h.plan_view();
  h.redraw("G02I10.\n");
  ASSERT_EQ(h.segs.size(), 361u);
  EXPECT_NEAR(h.st.interp.machining_length, 2 * PI * 10, 1e-9);
  for (auto& s : h.segs) EXPECT_NEAR(std::hypot(s.h2 - 10000, s.v2), 10000, 1e-6);
}

TEST(Moves, VerticalArcs) {
  Harness h;
  h.ui.set_slider_value(Ctl::Slider1, 0);
  h.ui.set_slider_value(Ctl::Slider2, 90);  // front view: h = x, v = z
  h.redraw("G02X10.Z-5.I5.K0\n");
  ASSERT_GT(h.segs.size(), 2u);
  EXPECT_TRUE(h.ui.messages.empty());
  for (auto& s : h.segs) EXPECT_NEAR(std::hypot(s.h2 - 5000, s.v2), 5000, 1e-6);
  // a zero X word makes it a Y-Z arc: nothing moves in x on screen
  h.redraw("G02X0Y10.Z-5.J5.K0\n");
  for (auto& s : h.segs) EXPECT_NEAR(s.h2, 0, 1e-6);
}

TEST(Moves, ArcWithZ0IsDrawnAtTheStartHeight) {
  Harness h;
  h.ui.set_slider_value(Ctl::Slider2, 90);  // v = z
  h.ui.set_slider_value(Ctl::Slider1, 0);
  h.redraw("G90G00Z5.\nG02X10.Y0Z0R5.\n");
  for (std::size_t i = 1; i < h.segs.size(); ++i) EXPECT_NEAR(h.segs[i].v2, 5000, 1e-6);
  EXPECT_EQ(h.st.interp.end_pos[2], 0);
}

TEST(Moves, AxesWithoutWordsKeepTheirValue) {
  Harness h;
  h.redraw("G90G01X5.Y5.Z5.F100\nX7.\n");
  EXPECT_EQ(h.st.interp.start_pos, (Triple{7000, 5000, 5000}));
  h.redraw("G91G01X5.Y5.F100\nX7.\n");
  EXPECT_EQ(h.st.interp.start_pos, (Triple{12000, 5000, 0}));
}

TEST(Moves, LatheThreadAfterRapidOnly) {
  Harness h("[MCN]\n旋盤=1\n");
  h.redraw("G00X10.\nG32Z-10.F1.\n");
  ASSERT_EQ(h.segs.size(), 2u);
  EXPECT_EQ(h.segs[1].color, yellow);
  EXPECT_EQ(h.segs[1].style, LineStyle::dashdotdot);
  EXPECT_EQ(h.segs[1].width, 2);
  h.redraw("G01X10.F100\nN5G32Z-10.\n");
  EXPECT_EQ(h.segs[1].style, LineStyle::solid);
  EXPECT_EQ(h.segs[1].width, 1);
  EXPECT_EQ(h.segs[1].color, cyan);
}

TEST(Moves, UndrawableArcsBecomeOneStraightChord) {
  struct C {
    std::string prog;
    std::size_t messages;
  } cases[] = {
      {"G03X0.001Y0I10.\n", 0},  // sweep far below half a degree: no chord
      {"G02X10.Y0R0\n", 1},      // R0 with a chord: impossible, then one chord
      {"G02X10.Y0I1E300J1E300\n", 0}, {"G02X10.Y0R1" + std::string(300, '0') + ".\n", 0},
      {"G02X0Y0Z-5.R0\n", 1},
  };
  for (const C& c : cases) {
    Harness h;
    h.plan_view();
    h.redraw(c.prog);
    EXPECT_EQ(h.ui.messages.size(), c.messages) << c.prog;
    for (auto& s : h.segs) {
      EXPECT_TRUE(std::isfinite(s.h1) && std::isfinite(s.v1) && std::isfinite(s.h2) &&
                  std::isfinite(s.v2))
          << c.prog;
    }
    EXPECT_TRUE(std::isfinite(h.st.interp.machining_length)) << c.prog;
    EXPECT_FALSE(h.st.run.running);
  }
  Harness h;
  h.plan_view();
  h.redraw("G02X10.Y0R0\n");
  ASSERT_EQ(h.segs.size(), 1u);
  EXPECT_NEAR(h.segs[0].h2, 10000, 1e-9);
  EXPECT_NEAR(h.st.interp.machining_length, 10, 1e-12);
}

TEST(Geometry, VectorAngleQuadrants) {
  EXPECT_DOUBLE_EQ(vector_angle(0, 0), 2 * PI);
  EXPECT_DOUBLE_EQ(vector_angle(1, 0), 0);
  EXPECT_DOUBLE_EQ(vector_angle(-1, 0), PI);
  EXPECT_DOUBLE_EQ(vector_angle(0, 1), PI / 2);
  EXPECT_DOUBLE_EQ(vector_angle(0, -1), PI + PI / 2);
  EXPECT_NEAR(vector_angle(-1, -1), PI + PI / 4, 1e-12);
  EXPECT_NEAR(vector_angle(1, -1), -PI / 4, 1e-12);
}

TEST(Time, ChargesOfMoves) {
  struct C {
    const char* ini;
    const char* prog;
    double minutes, mm;
  } cases[] = {
      {"", "G01X100.F100\n", 1, 100},
      {"", "G00X100.\n", 0.02, 0},
      {"", "G01X100.F100.\n", 0.001, 100},
      {"[Tool]\nChgtime=5\n", "T1\n", 5.0 / 60, 0},
      {"[Tool]\nG00=0\n", "G00X100.\n", 0, 0},
      {"[MCN]\n旋盤=1\n", "G99G97S1000\nG01W-100.F0.2\n", 0.5, 100},
      {"[MCN]\n旋盤=1\n", "G99G97\nG01W-100.F0.2\n", 0, 100},
      {"[MCN]\n旋盤=1\n", "G98G97S1000\nG01W-100.F100\n", 1, 100},
  };
  for (const C& c : cases) {
    Harness h(c.ini);
    h.redraw(c.prog);
    EXPECT_NEAR(h.st.interp.machining_time, c.minutes, 1e-12) << c.prog;
    EXPECT_NEAR(h.st.interp.machining_length, c.mm, 1e-12) << c.prog;
  }
}

TEST(Time, ConstantSurfaceSpeedUsesTheMeanSpindleSpeed) {
  Harness h("[MCN]\n旋盤=1\n");
  h.redraw("G00X100.Z0\nG96S200\nG01X50.F100\n");
  double na = (1000 * 200 / PI) / std::fabs(2 * -50000.0 / 1000);
  double nb = (1000 * 200 / PI) / std::fabs(2 * -25000.0 / 1000);
  EXPECT_NEAR(na, 636.62, 0.01);
  EXPECT_NEAR(nb, 1273.24, 0.01);
  // the rapid to X100. adds 50 mm at 5000 mm/min
  EXPECT_NEAR(h.st.interp.machining_time, 0.01 + (25000 / ((na + nb) / 2)) / 100, 1e-12);
}

TEST(Status, LabelsInEveryTimeFormat) {
  struct C {
    const char* ini;
    const char* label6;
  } cases[] = {
      {"", " 1.50 "}, {"[MCN]\n時間表示=1\n", " 90.0 "}, {"[MCN]\n時間表示=2\n", " 00: 01: 30 "}};
  for (const C& c : cases) {
    Harness h(c.ini);
    h.redraw("G01X150.F100\n");
    EXPECT_EQ(h.label(Ctl::Label6), c.label6) << c.ini;
    EXPECT_EQ(h.label(Ctl::Label5), "  150.00 ");
    EXPECT_EQ(h.label(Ctl::Label1), " 150.000 ");
  }
  Harness l("[MCN]\n旋盤=1\n");
  l.redraw("G00X50.\n");
  EXPECT_EQ(l.label(Ctl::Label1), " 25.000 ");
}

TEST(Status, Label14FollowsTheTimeFormatAtStartUp) {
  EXPECT_EQ(Harness("").label(Ctl::Label14), "加工時間        　     分");
  EXPECT_EQ(Harness("[MCN]\n時間表示=1\n").label(Ctl::Label14), "加工時間         　    秒");
  EXPECT_EQ(Harness("[MCN]\n時間表示=2\n").label(Ctl::Label14), "加工時間");
}

TEST(Display, Label4ShowsTwoBlanksAndThirtyTwoCharacters) {
  EXPECT_EQ(block_display("G01X10."), "  G01X10.");
  std::string jp;
  for (int i = 0; i < 40; ++i) jp += "あ";
  std::string expect = "  ";
  for (int i = 0; i < 32; ++i) expect += "あ";
  EXPECT_EQ(block_display(jp), expect);
}

}  // namespace
}  // namespace kolvex
