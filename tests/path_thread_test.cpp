// The moves handed to a thread of their own: every call reaches the sink
// behind, on that thread, in the order it was made, with what the writing
// side showed in its place among them; a drain waits for all of it.
#include "ui/path_thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/headless/headless_platform.h"
#include "view/screen_arc.h"

namespace kolvex {
namespace {

// One log of the sink's calls and of the shown calls, both made on the
// path thread.
struct Log {
  std::vector<std::string> calls;
  std::thread::id thread;
  void add(std::string s) {
    thread = std::this_thread::get_id();
    calls.push_back(std::move(s));
  }
};

// Exact: -0 and 0 differ, and so do the values of a few ulps apart.
std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

std::string triple(const Triple& t) {
  return number(t[0]) + "," + number(t[1]) + "," + number(t[2]);
}

class LogSink final : public PathSink {
 public:
  explicit LogSink(Log& log) : log_(log) {}
  void begin_run() override { log_.add("begin"); }
  void end_run() override { log_.add("end"); }
  void block(const BlockPlace& p) override {
    std::string s = "block " + std::to_string(p.offset);
    for (std::size_t i = 0; i < p.call_depth; ++i)
      s += " " + std::to_string(p.calls[i].call_offset) + "/" +
           std::to_string(p.calls[i].repetition);
    log_.add(s);
  }
  void pen(const Pen& p) override {
    log_.add("pen " + std::to_string(static_cast<int>(p.style)) + " " + std::to_string(p.width) +
             " " + std::to_string(p.colour));
  }
  void line(const Triple& a, const Triple& b) override {
    if (throw_at_line && a[0] == 13) throw std::runtime_error("no room");
    log_.add("line " + triple(a) + " " + triple(b));
  }
  void arc(const ArcMove& m) override {
    log_.add("arc " + triple(m.centre) + " " + number(m.radius) + " " + number(m.end_radius) + " " +
             std::to_string(m.cos_axes) + std::to_string(m.sin_axes) + " " + number(m.from) + " " +
             number(m.to) + " " + std::to_string(m.chords) + " " + triple(m.first) + " " +
             triple(m.lead) + " " + number(m.reach));
  }
  void dwell(double v) override { log_.add("dwell " + number(v)); }
  void tool_change(double t) override { log_.add("tool " + number(t)); }
  void move_feed(double f) override { log_.add("feed " + number(f)); }
  void motion_stop() override { log_.add("stop"); }
  void message(std::string_view t) override { log_.add("message " + std::string(t)); }
  void contour_line(const Triple& a, const Triple& b) override {
    log_.add("contour " + triple(a) + " " + triple(b));
  }
  void contour_arc(const ArcMove& m) override { log_.add("contour arc " + triple(m.centre)); }
  bool throw_at_line = false;

 private:
  Log& log_;
};

class LogPlatform final : public HeadlessPlatform {
 public:
  explicit LogPlatform(Log& log) : log_(log) {}
  void canvas_line(float x1, float y1, float x2, float y2, Color c) override {
    log_.add("canvas line " + std::to_string(x1) + " " + std::to_string(y1) + " " +
             std::to_string(x2) + " " + std::to_string(y2) + " " + std::to_string(c));
  }
  void canvas_arc(const ScreenArc& a, Color c) override {
    log_.add("canvas arc " + std::to_string(a.from) + " " + std::to_string(c));
  }
  void set_caption(Ctl c, std::string_view text) override {
    log_.add("caption " + std::to_string(static_cast<int>(c)) + " " + std::string(text));
  }
  void set_caption_fixed(Ctl c, std::string_view prefix, double v, int decimals, int digits,
                         bool optional) override {
    log_.add("fixed " + std::to_string(static_cast<int>(c)) + " " + std::string(prefix) +
             std::to_string(v) + " " + std::to_string(decimals) + std::to_string(digits) +
             std::to_string(optional));
  }
  void set_run_picture(RunPicture p) override {
    log_.add("picture " + std::to_string(static_cast<int>(p)));
  }
  void canvas_set_width(int w) override { log_.add("width " + std::to_string(w)); }

 private:
  Log& log_;
};

// Every kind of call, many times over (many chunks), made directly on a
// sink and through the thread, give the same log.
void calls(PathSink& to, const std::function<void(int)>& shown) {
  to.begin_run();
  std::vector<CallFrame> frames;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Triple end{0, 0, 0};
  for (int i = 0; i < 20000; ++i) {
    if (i % 1000 == 3) frames.push_back({static_cast<std::size_t>(i), 7, 1.0 * i, 2});
    if (i % 1000 == 900) frames.clear();
    // Forward mostly, back at times (a jump, a return), far at times.
    const std::size_t offset = i % 97 == 0   ? static_cast<std::size_t>(i) * 3
                               : i % 89 == 0 ? (std::size_t{1} << 40) + static_cast<std::size_t>(i)
                                             : static_cast<std::size_t>(i) * 11;
    to.block({offset, frames.data(), frames.size()});
    // The same pen for a while, then another.
    to.pen({static_cast<LineStyle>(i / 7 % 3), 1 + i / 5 % 2, static_cast<Color>(i / 3)});
    // Lines on from the last end, one from an end that differs by the
    // sign of a zero only, one from a NaN.
    const Triple next{1.0 * (i % 50), i % 3 == 0 ? -0.0 : 0.5, i % 101 == 0 ? nan : 3};
    if (i % 4 == 2)  // the last end is {2 (i - 1), 0, 3}
      to.line({end[0], -end[1], end[2]}, next);
    else
      to.line(end, next);
    end = next;
    end = {2.0 * i, i % 2 ? 0.0 : 1e300, i % 101 == 0 ? nan : 3};
    to.line({1.0 * i, 0.5, -0.0}, end);
    ArcMove m;
    m.centre = {1.0 * i, 2, 3};
    m.radius = 0.1 * i;
    m.end_radius = i % 6 == 0 ? m.radius * 1.5 : m.radius;
    m.cos_axes = i % 10 == 0 ? axis_z : axis_x;
    m.sin_axes = i % 10 == 0 ? axis_x : axis_y;
    m.from = -0.001 * i;
    m.chords = i % 50 + 1;
    m.to = 0.001 * i;
    m.first = i % 2 ? end : Triple{1.0 * i, -0.0, 2};
    if (i % 8 == 0) m.lead = {0, 0, 0.25 * i};
    m.reach = i % 3 == 0 ? m.radius : 1.5 * m.radius;
    to.arc(m);
    if (i % 7 == 0) to.dwell(0.5 * i);
    if (i % 9 == 0) to.tool_change(i % 30);
    if (i % 5 == 0) to.move_feed(i % 3 == 0 ? -0.0 : 100.0 + i / 20);
    if (i % 11 == 0) to.motion_stop();
    if (i % 13 == 0) to.contour_line({1, 2, 3}, {4, 5, 1.0 * i});
    if (i % 17 == 0) to.contour_arc(m);
    if (i % 3000 == 1) to.message("メッセージ " + std::to_string(i));
    shown(i);
  }
  to.end_run();
}

TEST(PathThread, MakesEveryCallInItsOrderOnAThreadOfItsOwn) {
  Log direct, behind;
  LogSink direct_sink(direct), behind_sink(behind);
  LogPlatform direct_shown(direct), behind_shown(behind);
  int drains = 0;
  auto show = [](Platform& p) {
    return [&p](int i) {
      if (i % 4 == 0) p.set_caption(Ctl::Label4, "N" + std::to_string(i));
      if (i % 6 == 0) p.set_caption_fixed(Ctl::Label1, "X ", 0.25 * i, 3, 1, i % 2 == 0);
      if (i % 8 == 0) p.canvas_line(1.5f, 2, 3, static_cast<float>(i), 7);
      if (i % 10 == 0) p.canvas_set_width(i % 3);
      if (i % 12 == 0) p.set_run_picture(static_cast<RunPicture>(i % 2));
      if (i % 14 == 0) {
        ScreenArc a{};
        a.from = i;
        p.canvas_arc(a, 9);
      }
    };
  };
  calls(direct_sink, show(direct_shown));
  {
    PathThread t(behind_sink, behind_shown, nullptr, [&] { behind.add("drained"); });
    calls(t, [&](int i) {
      if (i % 4 == 0) t.show_caption(Ctl::Label4, "N" + std::to_string(i));
      if (i % 6 == 0) t.show_caption_fixed(Ctl::Label1, "X ", 0.25 * i, 3, 1, i % 2 == 0);
      if (i % 8 == 0) t.show_line(1.5f, 2, 3, static_cast<float>(i), 7);
      if (i % 10 == 0) t.show_width(i % 3);
      if (i % 12 == 0) t.show_picture(static_cast<RunPicture>(i % 2));
      if (i % 14 == 0) {
        ScreenArc a{};
        a.from = i;
        t.show_arc(a, 9);
      }
    });
    t.finish();
  }
  // A message is drained at once: each is followed by the drain's mark.
  std::vector<std::string> expected;
  for (const std::string& c : direct.calls) {
    expected.push_back(c);
    if (c.rfind("message ", 0) == 0) {
      expected.push_back("drained");
      ++drains;
    }
  }
  expected.push_back("drained");  // finish()
  EXPECT_GT(drains, 0);
  EXPECT_EQ(behind.calls, expected);
  EXPECT_NE(behind.thread, std::this_thread::get_id());
}

TEST(PathThread, ADrainReturnsOnceEverythingBeforeItIsMade) {
  Log log;
  LogSink sink(log);
  LogPlatform shown(log);
  PathThread t(sink, shown, nullptr, nullptr);
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 100 * round; ++i) t.line({1.0 * i, 0, 0}, {0, 0, 0});
    t.show_caption(Ctl::Label4, "after " + std::to_string(round));
    t.drain();
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.back(), "caption " + std::to_string(static_cast<int>(Ctl::Label4)) +
                                    " after " + std::to_string(round));
  }
  t.finish();
}

// A block whose calls take more bytes than a chunk holds passes whole.
TEST(PathThread, ABlockLargerThanAChunkPassesWhole) {
  Log log;
  LogSink sink(log);
  LogPlatform shown(log);
  std::vector<CallFrame> frames(5000);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {i, i, 1, 1};
  PathThread t(sink, shown, nullptr, nullptr);
  t.line({1, 2, 3}, {4, 5, 6});
  t.block({42, frames.data(), frames.size()});
  t.line({7, 8, 9}, {1, 2, 3});
  t.finish();
  ASSERT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(log.calls[1].rfind("block 42 0/1.000000 1/1.000000", 0), 0u);
  EXPECT_NE(log.calls[1].find(" 4999/1.000000"), std::string::npos);
}

// What the sink behind throws comes back from finish(); the writing side
// never waits on a thread that has stopped making calls.
TEST(PathThread, WhatTheSinkThrowsComesBackFromFinish) {
  Log log;
  LogSink sink(log);
  sink.throw_at_line = true;
  LogPlatform shown(log);
  PathThread t(sink, shown, nullptr, nullptr);
  for (int i = 0; i < 200000; ++i) t.line({1.0 * (i % 20), 0, 0}, {0, 0, 0});
  t.drain();
  EXPECT_THROW(t.finish(), std::runtime_error);
  EXPECT_EQ(log.calls.size(), 13u);
}

}  // namespace
}  // namespace kolvex
