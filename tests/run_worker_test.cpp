// A run on its own thread (RunWorker) against the same run on the caller's
// thread: for a table of programs, switches, clicks and view commands, the
// platform behind the worker must see what it sees without one: the same
// lines to the bit, the same captions, messages, waits and pictures.
#include "ui/run_worker.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/sjis.h"
#include "harness.h"
#include "ui/headless/headless_platform.h"
#include "ui/main_state.h"
#include "ui/run_commands.h"
#include "ui/startup.h"
#include "view/layout.h"
#include "view/view_commands.h"

namespace kolvex {
namespace {

using test::write_file;

// A window's state composed on a run worker in front of a platform
// without a window, as the window composes its own.
struct Side {
  HeadlessPlatform ui;
  RunWorker worker{ui};
  MainState st{worker};
  std::vector<std::unique_ptr<std::function<void()>>> ticks;  // see at_pump
  Side(const std::string& ini_text, bool threaded, bool cached, bool behind = true,
       bool paced = false) {
    worker.threaded = threaded;
    worker.draw_on_own_thread = behind;
    worker.pump_every_call = !paced;
    st.run_worker = &worker;
    ui.record_canvas = true;
    ui.claimed_use = CanvasUse::pixels;  // arcs go to the canvas as arcs, as in the window
    static int n = 0;
    const std::string ini =
        write_file("worker" + std::to_string(n++) + ".ini", utf8_to_sjis(ini_text));
    startup_before_show(st, ini);
    window_layout(st);
    st.geometry.enabled = cached;
  }
};

// What the user does, given the state of one side.
using Script = std::function<void(Side&)>;

struct Case {
  const char* name;
  const char* ini;
  const char* program;
  std::array<int, 5> checks;  // Check1 to Check5 before the run
  Script script;
  // What the case must show on both sides, so that it tests what it is
  // named after: waits for the user, draw waits, message boxes.
  bool waits = false, sleeps = false, messages = false;
  // Nothing the script does depends on which pump lets it in: the worker
  // may also let events in by the clock, the moves drawn well behind the
  // interpretation between the pumps.
  bool paced = false;
};

// How the worker side runs: its moves drawn on the worker's thread, on a
// thread behind it (letting events in at every pump, or by the clock).
enum class Drawing { on_the_worker, behind, behind_paced };

// Clicks the single-step button whenever the run waits, `steps` times,
// then ■.
Script step_then_stop(int steps) {
  return [steps](Side& s) {
    auto clicks = std::make_shared<int>(0);
    s.ui.on_starved = [&s, clicks, steps] {
      if ((*clicks)++ < steps)
        s.ui.events.push_back([&s] { command11_click(s.st); });
      else
        s.ui.events.push_back([&s] { command4_click(s.st); });
    };
    command11_click(s.st);
  };
}

// An event that queues itself again at every pump until the pump-th,
// which acts (the side owns it: it refers to itself).
void at_pump(Side& s, int pump, std::function<void()> act) {
  auto count = std::make_shared<int>(0);
  s.ticks.push_back(std::make_unique<std::function<void()>>());
  std::function<void()>* tick = s.ticks.back().get();
  *tick = [&s, count, pump, tick, act] {
    if (++*count == pump)
      act();
    else
      s.ui.events.push_back(*tick);
  };
  s.ui.events.push_back(*tick);
}

// The run button, with ■ clicked at the pump-th pump of the run.
Script stop_at_pump(int pump) {
  return [pump](Side& s) {
    at_pump(s, pump, [&s] { command4_click(s.st); });
    command18_click(s.st);
  };
}

// The run button, with a switch set at the pump-th pump (it acts from the
// next block on).
Script switch_at_pump(int pump, Ctl box) {
  return [pump, box](Side& s) {
    at_pump(s, pump, [&s, box] { s.ui.set_check_value(box, 1); });
    command18_click(s.st);
  };
}

Script run_button() {
  return [](Side& s) { command18_click(s.st); };
}

// View commands one after another, each a run of its own (or a replay).
Script views(std::vector<void (*)(MainState&)> commands) {
  return [commands](Side& s) {
    for (auto* c : commands) c(s.st);
  };
}

// Continues with the run button at every wait (a tool or M98 stop).
Script go_on_at_waits() {
  return [](Side& s) {
    s.ui.on_starved = [&s] { s.ui.events.push_back([&s] { command18_click(s.st); }); };
    command18_click(s.st);
  };
}

const char* const arcs =
    "G90G17\nT1\nG00X0Y0\nG01X10.F100\nG02X20.Y10.R10.\nG03X0Y30.I-10.J10.\n"
    "T2\nG01Z-5.\nG02X0Y30.I10.J0\nG00Z10.\nM30\n";
const char* const subprogram = "O1\nG90G01X1.F100\nM98P2L3\nG01Y5.\nM30\nO2\nG91X2.Y1.\nM99\n";
const char* const address_error = "G90G01X0Y0F100\nG02X100.Y0R10.\nG01Y20.\nM30\n";

// Enough moves, arcs, pens and calls that the thread behind the run
// takes many chunks of them, and an Address Error among them.
const std::string many_moves = [] {
  std::string p = "O1\nG90G17G00X0Y0\n";
  for (int i = 0; i < 1500; ++i) {
    p += "T" + std::to_string(1 + i % 3) + "\nG01X" + std::to_string(i % 97) + ".Y" +
         std::to_string(i % 89) + ".F100\nG02X" + std::to_string(i % 97 + 10) + ".Y" +
         std::to_string(i % 89) + ".R5.\n";
    if (i % 500 == 7) p += "M98P2L2\n";
    if (i == 700) p += "G02X500.Y0R1.\n";
  }
  return p + "M30\nO2\nG91X1.Y1.\nG03X2.Y0R1.\nM99\n";
}();

std::vector<Case> cases() {
  return {
      {"arcs_run", "", arcs, {0, 0, 0, 0, 0}, run_button(), false, false, false, true},
      {"arcs_colour_per_tool", "", arcs, {0, 0, 0, 1, 0}, run_button(), false, false, false, true},
      {"arcs_fast_display", "", arcs, {0, 1, 0, 0, 0}, run_button(), false, false, false, true},
      {"arcs_single_steps", "", arcs, {0, 0, 0, 0, 0}, step_then_stop(4), true},
      {"arcs_tool_stop", "", arcs, {0, 0, 1, 0, 0}, go_on_at_waits(), true},
      {"arcs_stop_at_a_pump", "", arcs, {0, 0, 0, 0, 0}, stop_at_pump(5)},
      {"arcs_views",
       "",
       arcs,
       {0, 0, 0, 0, 0},
       views({command14_click, command13_click, command15_click, command5_click, command9_click,
              command16_click, command17_click, command7_click})},
      {"subprogram_m98_stop", "", subprogram, {0, 0, 0, 0, 1}, go_on_at_waits(), true},
      {"subprogram_steps", "", subprogram, {0, 0, 0, 0, 0}, step_then_stop(20), true},
      {"address_error_box",
       "",
       address_error,
       {0, 0, 0, 0, 0},
       run_button(),
       false,
       false,
       true,
       true},
      {"many_moves_and_calls",
       "",
       many_moves.c_str(),
       {0, 0, 0, 0, 0},
       views({command17_click, command14_click}),
       false,
       false,
       false,
       true},
      {"draw_wait", "[Etc]\nDraw_wait=30\n", arcs, {0, 0, 0, 0, 0}, stop_at_pump(7), false, true},
      {"draw_wait_then_fast_display",
       "[Etc]\nDraw_wait=30\n",
       arcs,
       {0, 0, 0, 0, 0},
       switch_at_pump(4, Ctl::Check2),
       false,
       true},
      {"colour_per_tool_set_during_the_run",
       "",
       arcs,
       {0, 0, 0, 0, 0},
       switch_at_pump(3, Ctl::Check4)},
      {"lathe",
       "[MCN]\n旋盤=1\n",
       "G50X100.Z50.\nG00X40.Z2.\nG01Z-20.F0.2\nG02X60.Z-30.R10.\nM30\n",
       {0, 0, 0, 0, 0},
       views({command14_click, command9_click})},
      {"standard_reading",
       "[Kolvex]\nDialect=1\n",
       arcs,
       {0, 0, 0, 0, 0},
       views({command13_click, command14_click})},
  };
}

// Everything one side showed.
struct Shown {
  std::vector<HeadlessPlatform::CanvasLine> lines;
  std::vector<std::string> captions;
  std::vector<std::string> messages;
  std::vector<int> sleeps;
  std::vector<RunPicture> pictures;
  std::string window_caption;
  int clears, waits, starved;
  long long blocks, findings;
  bool running, stopped;
};

Shown play(const Case& c, bool threaded, bool cached, const std::string& file,
           Drawing drawing = Drawing::behind) {
  Side s(c.ini, threaded, cached, drawing != Drawing::on_the_worker,
         drawing == Drawing::behind_paced);
  for (int i = 0; i < 5; ++i)
    s.ui.set_check_value(static_cast<Ctl>(static_cast<int>(Ctl::Check1) + i), c.checks[i]);
  s.st.run.current_file = file;
  c.script(s);
  Shown r;
  r.lines = s.ui.canvas;
  for (int i = 0; i < ctl_count; ++i) r.captions.push_back(s.ui.caption(static_cast<Ctl>(i)));
  r.messages = s.ui.messages;
  r.sleeps = s.ui.sleeps;
  r.pictures = s.ui.pictures;
  r.window_caption = s.ui.window_caption;
  r.clears = s.ui.clears;
  r.waits = s.ui.wait_calls;
  r.starved = s.ui.starved;
  r.blocks = s.st.stats.block_executions;
  r.findings = s.st.findings.total();
  r.running = s.st.run.running;
  r.stopped = s.st.run.stop_requested;
  return r;
}

struct Param {
  Case c;
  bool cached;
  Drawing drawing;
};

void PrintTo(const Param& p, std::ostream* os) {
  *os << p.c.name;
}

std::vector<Param> params() {
  std::vector<Param> v;
  for (const Case& c : cases())
    for (bool cached : {false, true})
      for (Drawing d : {Drawing::on_the_worker, Drawing::behind, Drawing::behind_paced})
        if (d != Drawing::behind_paced || c.paced) v.push_back({c, cached, d});
  return v;
}

class WorkerAgainstSerial : public ::testing::TestWithParam<Param> {};

TEST_P(WorkerAgainstSerial, ShowsWhatTheRunOnTheCallersThreadShows) {
  const Case& c = GetParam().c;
  const bool cached = GetParam().cached;
  static int n = 0;
  const std::string file = write_file("worker" + std::to_string(n++) + ".nc", c.program);
  const Shown serial = play(c, false, cached, file);
  const Shown worker = play(c, true, cached, file, GetParam().drawing);
  ASSERT_FALSE(serial.lines.empty());
  if (c.waits) {
    EXPECT_GT(serial.starved, 0);
  }
  if (c.sleeps) {
    EXPECT_FALSE(serial.sleeps.empty());
  }
  if (c.messages) {
    EXPECT_FALSE(serial.messages.empty());
  }
  EXPECT_TRUE(test::same_lines(serial.lines, worker.lines))
      << serial.lines.size() << " lines against " << worker.lines.size();
  EXPECT_EQ(serial.captions, worker.captions);
  EXPECT_EQ(serial.messages, worker.messages);
  EXPECT_EQ(serial.sleeps, worker.sleeps);
  EXPECT_EQ(serial.pictures, worker.pictures);
  EXPECT_EQ(serial.window_caption, worker.window_caption);
  EXPECT_EQ(serial.clears, worker.clears);
  EXPECT_EQ(serial.waits, worker.waits);
  EXPECT_EQ(serial.starved, worker.starved);
  EXPECT_EQ(serial.blocks, worker.blocks);
  EXPECT_EQ(serial.findings, worker.findings);
  EXPECT_FALSE(worker.running);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerAgainstSerial, ::testing::ValuesIn(params()),
                         [](const auto& info) {
                           const Param& p = info.param;
                           return std::string(p.c.name) + (p.cached ? "_replayed" : "_read") +
                                  (p.drawing == Drawing::on_the_worker ? "_on_the_worker"
                                   : p.drawing == Drawing::behind      ? "_drawn_behind"
                                                                       : "_drawn_behind_paced");
                         });

// The run really is elsewhere: the window's thread sees none of the
// interpreter's calls, and a run that cannot open its file tells so in the
// window as before.
TEST(RunWorker, TheRunIsOnAnotherThreadAndItsCallsComeBackInOrder) {
  Side s("", true, false);
  const auto here = std::this_thread::get_id();
  std::vector<std::thread::id> seen;
  s.st.run_finished = [&] { seen.push_back(std::this_thread::get_id()); };
  s.st.run.current_file = write_file("worker_thread.nc", arcs);
  bool ran_elsewhere = false;
  s.worker.run([&] { ran_elsewhere = std::this_thread::get_id() != here && s.worker.on_worker(); });
  EXPECT_TRUE(ran_elsewhere);
  EXPECT_FALSE(s.worker.on_worker());
  command18_click(s.st);
  EXPECT_EQ(seen, std::vector<std::thread::id>{here});
  s.st.run.current_file = (test::temp_dir() / "no such file.nc").string();
  command18_click(s.st);
  ASSERT_EQ(s.ui.messages.size(), 1u);
  EXPECT_NE(s.ui.messages[0].find("ファイルを開けません"), std::string::npos);
  EXPECT_TRUE(s.st.run.current_file.empty());
}

// Paced by the clock instead of at every pump: a long run still lets the
// user's ■ in, and ends at the next test of it.
TEST(RunWorker, AStopQueuedDuringALongRunEndsIt) {
  Side s("", true, false);
  s.worker.pump_every_call = false;
  s.worker.pace = std::chrono::milliseconds(1);
  s.ui.record_canvas = false;
  std::string program = "G90G01F100\n";
  for (int i = 0; i < 500000; ++i) program += "X" + std::to_string(i % 100) + ".\n";
  s.st.run.current_file = write_file("worker_long.nc", program);
  s.ui.events.push_back([&s] { command4_click(s.st); });
  command18_click(s.st);
  EXPECT_FALSE(s.st.run.running);
  EXPECT_LT(s.st.stats.blocks_read, 500000);
  EXPECT_GT(s.st.stats.blocks_read, 0);
}

// A file of some megabytes is copied in pieces with events let in between
// them: a ■ that comes meanwhile stops the run before its first block,
// on the window's thread and on the worker alike.
TEST(RunWorker, AStopWhileALargeFileIsReadEndsTheRunBeforeItsFirstBlock) {
  std::string program = "G90G01F100\n";
  while (program.size() < (std::size_t{5} << 20)) program += "X12.345Y67.89\n";
  const std::string file = write_file("worker_large.nc", program);
  for (bool threaded : {false, true}) {
    Side s("", threaded, false);
    s.ui.record_canvas = false;
    s.st.run.current_file = file;
    s.ui.events.push_back([&s] { command4_click(s.st); });
    command18_click(s.st);
    EXPECT_FALSE(s.st.run.running);
    EXPECT_EQ(s.st.stats.blocks_read, 0) << (threaded ? "worker" : "window's thread");
    EXPECT_TRUE(s.ui.events.empty());
  }
}

}  // namespace
}  // namespace kolvex
