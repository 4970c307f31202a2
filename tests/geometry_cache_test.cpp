// A view change that replays the last run's geometry shows what a run of
// the file shows: the same canvas calls, extents, labels, messages,
// findings and figures. And the recording is only used while the file and
// the settings are those it was made from.
#include "interpreter/geometry_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "view/view_commands.h"

namespace kolvex::test {
namespace {

struct FileCase {
  const char* name;
  const char* ini;
  const char* program;
};

const FileCase files[] = {
    {"lines, arcs by I/J and R, a full circle, a cycle, dwell, tools", "",
     "G17G90G00X0Y0Z5.\nT1M06\nG01Z-1.F100\nG02X20.Y0I10.J0\nG03X0Y0R10.\nG02I10.J0\n"
     "G91G01X5.Y5.\nG90G81X30.Y30.Z-4.R1.F80\nX40.\nG80\nT3\nG04P100\nG00X0Y0Z50.\nM30\n"},
    {"an arc whose end is off its circle: Address Error! at every drawing", "",
     "G90G00X0Y0\nG01X1.F100\nG02X30.Y0R10.\nG01Y5.\nG03X0Y5.R1.\nM30\n"},
    {"subprogram called twice, its blocks carrying the call chain", "",
     "G90G00X0Y0\nM98P10L2\nG00X50.\nM98P10\nM30\nO10\nG91G01X1.Y2.F100\nG02X4.Y0I2.J0\nM99\n"},
    {"lathe with G50 and a turning cycle", "[MCN]\n旋盤=1\n",
     "G50X100.Z50.\nG00X40.Z2.\nG90X35.Z-20.F0.2\nX30.\nG00X50.Z10.\nG01X20.Z0F0.1\n"
     "G02X30.Z-5.R5.\nM30\n"},
    {"standard reading: helix, other planes, an unknown code as a finding", "[Kolvex]\nDialect=1\n",
     "G21G90G17G00X0Y0Z0\nG01X10.F100\nG03X0Y10.Z-5.I-10.J0\nG18G02X10.Z0I5.K0\nG19G03Y0Z5.J-5.K0\n"
     "G17G07X1.\nG00X0Y0Z20.\nM30\n"},
};

using ViewChange = std::function<void(MainState&)>;
struct ViewCase {
  const char* name;
  ViewChange change;
};

const ViewCase views[] = {
    {"plan preset", [](MainState& st) { command14_click(st); }},
    {"front preset", [](MainState& st) { command15_click(st); }},
    {"side preset", [](MainState& st) { command16_click(st); }},
    {"isometric preset", [](MainState& st) { command17_click(st); }},
    {"zoom out", [](MainState& st) { command6_click(st); }},
    {"fit", [](MainState& st) { command20_click(st); }},
    {"centre", [](MainState& st) { command12_click(st); }},
    {"slider released at a new angle",
     [](MainState& st) {
       st.ui.set_slider_value(Ctl::Slider1, 30);
       st.ui.set_slider_value(Ctl::Slider2, 40);
       slider_released(st);
     }},
};

constexpr Ctl shown[] = {Ctl::Label1, Ctl::Label2, Ctl::Label3, Ctl::Label4, Ctl::Label5,
                         Ctl::Label6, Ctl::Label7, Ctl::Label8, Ctl::Label9, Ctl::Label10,
                         Ctl::Text1,  Ctl::Text2,  Ctl::Text3,  Ctl::Label14};

// A window-like state: the cache on or off, no segment observer (the
// window has none), the canvas kept exactly or handled as pixels.
struct Side {
  Harness h;
  Side(const char* ini, bool cache, bool pixels) : h(ini) {
    h.st.segment_observer = nullptr;
    h.st.geometry.enabled = cache;
    h.ui.record_canvas = true;
    if (pixels) h.ui.claimed_use = CanvasUse::pixels;
  }
  void open(const std::string& path) {
    h.st.run.current_file = path;
    full_redraw(h.st);  // the first drawing
    h.ui.canvas.clear();
    h.ui.messages.clear();
  }
};

bool same_lines(const std::vector<HeadlessPlatform::CanvasLine>& a,
                const std::vector<HeadlessPlatform::CanvasLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    if (std::memcmp(&x.x1, &y.x1, sizeof(float)) || std::memcmp(&x.y1, &y.y1, sizeof(float)) ||
        std::memcmp(&x.x2, &y.x2, sizeof(float)) || std::memcmp(&x.y2, &y.y2, sizeof(float)) ||
        x.color != y.color || x.style != y.style || x.width != y.width || x.mode != y.mode ||
        x.rect != y.rect)
      return false;
  }
  return true;
}

void expect_same(const Side& replayed, const Side& run) {
  const MainState &a = replayed.h.st, &b = run.h.st;
  EXPECT_TRUE(same_lines(replayed.h.ui.canvas, run.h.ui.canvas))
      << replayed.h.ui.canvas.size() << " lines against " << run.h.ui.canvas.size();
  EXPECT_EQ(replayed.h.ui.clears, run.h.ui.clears);
  EXPECT_EQ(replayed.h.ui.messages, run.h.ui.messages);
  for (Ctl c : shown) EXPECT_EQ(a.ui.caption(c), b.ui.caption(c)) << ctl_name(c);
  EXPECT_EQ(a.extents.min_h, b.extents.min_h);
  EXPECT_EQ(a.extents.max_h, b.extents.max_h);
  EXPECT_EQ(a.extents.min_v, b.extents.min_v);
  EXPECT_EQ(a.extents.max_v, b.extents.max_v);
  EXPECT_EQ(a.interp.machining_time, b.interp.machining_time);
  EXPECT_EQ(a.interp.machining_length, b.interp.machining_length);
  EXPECT_EQ(a.interp.end_pos, b.interp.end_pos);
  EXPECT_EQ(a.stats.blocks_read, b.stats.blocks_read);
  EXPECT_EQ(a.stats.address_error_offsets, b.stats.address_error_offsets);
  EXPECT_EQ(a.stats.block_executions, b.stats.block_executions);
  ASSERT_EQ(a.findings.kept().size(), b.findings.kept().size());
  for (std::size_t i = 0; i < a.findings.kept().size(); ++i) {
    EXPECT_EQ(a.findings.kept()[i].line, b.findings.kept()[i].line);
    EXPECT_EQ(a.findings.kept()[i].code, b.findings.kept()[i].code);
  }
  const auto idle_a = not_acted_on_counts(a.checks), idle_b = not_acted_on_counts(b.checks);
  ASSERT_EQ(idle_a.size(), idle_b.size());
  for (std::size_t i = 0; i < idle_a.size(); ++i) {
    EXPECT_EQ(idle_a[i].code, idle_b[i].code);
    EXPECT_EQ(idle_a[i].count, idle_b[i].count);
  }
  EXPECT_EQ(a.pen_style, b.pen_style);
  EXPECT_EQ(a.pen_width, b.pen_width);
  for (Ctl c : {Ctl::Command14, Ctl::Command20, Ctl::Slider1})
    EXPECT_EQ(a.ui.enabled(c), b.ui.enabled(c)) << ctl_name(c);
}

TEST(GeometryCache, AViewChangeReplaysWhatARunShows) {
  int n = 0;
  for (const FileCase& f : files) {
    const std::string path = write_file("g" + std::to_string(n++) + ".nc", utf8_to_sjis(f.program));
    for (const ViewCase& v : views) {
      for (bool pixels : {false, true}) {
        SCOPED_TRACE(std::string(f.name) + " / " + v.name + (pixels ? " / pixels" : " / exact"));
        Side replayed(f.ini, true, pixels), run(f.ini, false, pixels);
        replayed.open(path);
        run.open(path);
        v.change(replayed.h.st);
        v.change(run.h.st);
        ASSERT_EQ(replayed.h.st.geometry.replays(), 1u);
        EXPECT_GT(replayed.h.ui.canvas.size(), 3u);
        expect_same(replayed, run);
        // And again: a replay leaves the recording as it found it.
        v.change(replayed.h.st);
        v.change(run.h.st);
        EXPECT_EQ(replayed.h.st.geometry.replays(), 2u);
        expect_same(replayed, run);
      }
    }
  }
}

TEST(GeometryCache, TheAddressErrorIsShownAtEveryReplay) {
  Side s("", true, false);
  const std::string path = write_file("addr.nc", "G90G00X0Y0\nG02X30.Y0R10.\nG02X60.Y0R10.\n");
  s.open(path);
  command17_click(s.h.st);
  command14_click(s.h.st);
  EXPECT_EQ(s.h.st.geometry.replays(), 2u);
  EXPECT_EQ(s.h.ui.messages, std::vector<std::string>(4, "Address Error!"));
}

// Whatever a run reads that is not the view makes the next redraw a run.
struct Change {
  const char* name;
  std::function<void(Side&, const std::string& path)> apply;
};

void rewrite(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(GeometryCache, AChangeOfFileOrSettingsRunsTheFileAgain) {
  const std::string program = "G90G00X0Y0\nG01X10.Y5.F100\nG02X20.Y5.I5.J0\nM30\n";
  const std::vector<Change> changes = {
      {"same size, new contents",
       [&](Side&, const std::string& p) {
         rewrite(p, "G90G00X0Y0\nG01X90.Y5.F100\nG02X20.Y5.I5.J0\nM30\n");
       }},
      {"touched only",
       [](Side&, const std::string& p) {
         std::filesystem::last_write_time(
             p, std::filesystem::last_write_time(p) + std::chrono::nanoseconds(1));
       }},
      {"another file of the same contents",
       [&](Side& s, const std::string&) {
         s.h.st.run.current_file = write_file("other.nc", program);
       }},
      {"a setting", [](Side& s, const std::string&) { s.h.st.settings.rapid_rate = 1234; }},
      {"the reading",
       [](Side& s, const std::string&) { s.h.st.settings.dialect = Dialect::standard; }},
      {"a run-setting box",
       [](Side& s, const std::string&) { s.h.ui.set_check_value(Ctl::Check5, 1); }},
      {"the limit to nothing",
       [](Side& s, const std::string&) { s.h.st.settings.geometry_cache_mb = 0; }},
  };
  int n = 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file("c" + std::to_string(n++) + ".nc", program);
    Side s("", true, false);
    s.open(path);
    command17_click(s.h.st);
    ASSERT_EQ(s.h.st.geometry.replays(), 1u);
    c.apply(s, path);
    command14_click(s.h.st);
    EXPECT_EQ(s.h.st.geometry.replays(), 1u);
    // That run is the new recording (unless there may be none).
    command17_click(s.h.st);
    EXPECT_EQ(s.h.st.geometry.replays(), s.h.st.settings.geometry_cache_mb > 0 ? 2u : 1u);
  }
}

TEST(GeometryCache, ARecordingPastTheLimitIsDroppedAndViewChangesRun) {
  // 27 bytes a move: 45,000 moves need more than 1 MB, from a file of
  // half a megabyte (small enough to be recorded at all).
  std::string program = "G90G00X0Y0\nG01F100\n";
  for (int i = 0; i < 45000; ++i)
    program += "X" + std::to_string(i % 100) + ".Y" + std::to_string(i) + ".\n";
  ASSERT_LT(program.size() * 3 / 2, std::size_t{1} << 20);  // so it is recorded, then dropped
  Side s("[Kolvex]\nGeometryCacheMB=1\n", true, false);
  EXPECT_EQ(s.h.st.settings.geometry_cache_mb, 1);
  s.open(write_file("big.nc", program));
  EXPECT_EQ(s.h.st.geometry.bytes(), 0u);
  command17_click(s.h.st);
  EXPECT_EQ(s.h.st.geometry.replays(), 0u);
  EXPECT_EQ(s.h.st.stats.blocks_read, 45002);

  Side roomy("[Kolvex]\nGeometryCacheMB=8\n", true, false);
  roomy.open(write_file("big2.nc", program));
  EXPECT_GT(roomy.h.st.geometry.bytes(), 1u << 20);
  EXPECT_LE(roomy.h.st.geometry.bytes(), 8u << 20);
  command17_click(roomy.h.st);
  EXPECT_EQ(roomy.h.st.geometry.replays(), 1u);

  // A file larger than the limit is not recorded at all.
  Side tight("[Kolvex]\nGeometryCacheMB=0.5\n", true, false);
  tight.open(write_file("big3.nc", program));
  command17_click(tight.h.st);
  EXPECT_EQ(tight.h.st.geometry.replays(), 0u);
}

// A nesting too deep ends the run with a message; such a run is not kept,
// so every drawing runs it and shows the message.
TEST(GeometryCache, ARunEndedByTheNestingLimitIsNotKept) {
  Side s("", true, false);
  s.open(write_file("deep.nc", "G90G00X0Y0\nM98P10\nM30\nO10\nG91G01X1.F100\nM98P10\nM99\n"));
  command17_click(s.h.st);
  EXPECT_EQ(s.h.st.geometry.replays(), 0u);
  ASSERT_EQ(s.h.ui.messages.size(), 1u);
}

// A stop during a replay ends it as a stop ends a run; the next view
// change replays the whole again.
TEST(GeometryCache, AStopEndsAReplayAndTheNextOneIsWhole) {
  std::string program = "G90G00X0Y0\nG01F100\n";
  for (int i = 0; i < 2000; ++i)
    program += "X" + std::to_string(i % 7) + ".Y" + std::to_string(i) + ".\n";
  const std::string path = write_file("stop.nc", program);
  Side s("", true, false), run("", false, false);
  s.open(path);
  run.open(path);
  // One event per pass of the loop; the hundredth is a press of stop.
  int pumps = 0;
  std::function<void()> tick = [&] {
    if (++pumps == 100)
      command4_click(s.h.st);
    else
      s.h.ui.events.push_back(tick);
  };
  s.h.ui.events.push_back(tick);
  command17_click(s.h.st);
  EXPECT_EQ(pumps, 100);
  EXPECT_EQ(s.h.st.geometry.replays(), 1u);
  EXPECT_LT(s.h.ui.canvas.size(), 500u);
  s.h.ui.canvas.clear();
  s.h.ui.clears = run.h.ui.clears = 0;
  command17_click(s.h.st);
  command17_click(run.h.st);
  EXPECT_EQ(s.h.st.geometry.replays(), 2u);
  expect_same(s, run);
}

}  // namespace
}  // namespace kolvex::test
