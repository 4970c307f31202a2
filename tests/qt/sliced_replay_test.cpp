// A view change whose replay is spread over threads (PathDrawing::
// draw_sliced, the canvas's slices) leaves the very pixels, labels and
// extents of the same replay drawn call by call and of a run from the
// file: the recording keeps a place to start from every few records here,
// so that small programs have many slices, with runs, pens and sub-pixel
// steps across their boundaries, drawn all at once or in rounds.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/qt/slice_strokes.h"
#include "ui/run_commands.h"
#include "view/view_commands.h"
#include "window_harness.h"

namespace kolvex {
namespace {

using test::differing_pixels;
using test::TestWindow;
using test::write_bytes;

struct Program {
  const char* name;
  const char* ini;  // the section keys after the default ones
  std::string text;
};

// A program of many small moves that the seed varies: lines and rapids of
// every length (many shorter than a pixel, turning back and forth), arcs
// of both senses, full circles, tool changes (pens) and drilling cycles.
std::string random_program(std::uint32_t seed) {
  std::uint32_t s = seed * 2654435761u + 12345u;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  std::string p = "G90G17G00X0Y0Z5.\nT1\n";
  double x = 0, y = 0;
  for (int i = 0; i < 160; ++i) {
    const unsigned kind = next() % 16;
    const double step = (next() % 4 == 0) ? (next() % 4000) / 100.0 : (next() % 40) / 1000.0;
    const double dx = (next() % 2 ? step : -step), dy = (next() % 3 == 0 ? -step : step / 2);
    x += dx;
    y += dy;
    char b[160];
    if (kind < 8) {
      std::snprintf(b, sizeof b, "G01X%.3fY%.3fF500\n", x, y);
    } else if (kind < 10) {
      std::snprintf(b, sizeof b, "G00X%.3fY%.3f\n", x, y);
    } else if (kind < 12) {  // a half circle to the right, in either sense
      x -= dx;
      y -= dy;
      const double r = step / 2 + 0.01;
      std::snprintf(b, sizeof b, "G0%dX%.3fY%.3fI%.3fJ0\n", kind == 10 ? 2 : 3, x + 2 * r, y, r);
      x += 2 * r;
    } else if (kind == 12) {
      std::snprintf(b, sizeof b, "G02I%.3fJ0\n", 0.01 + (next() % 2000) / 100.0);
    } else if (kind == 13) {
      std::snprintf(b, sizeof b, "T%u\n", 1 + next() % 5);
    } else if (kind == 14) {
      std::snprintf(b, sizeof b, "G81X%.3fY%.3fZ-3.R1.F100\nG80\n", x, y);
    } else {
      std::snprintf(b, sizeof b, "G01X%.3fF500\nG01X%.3f\n", x + 0.004, x);
    }
    p += b;
  }
  return p + "G00X0Y0Z50.\nM30\n";
}

std::string zigzag(int n, double step) {
  std::string p = "G90G00X10.Y10.\nT2\nG01Z-1.F100\n";
  for (int i = 0; i < n; ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "X%.3fY%.3f\n", 10 + i * step, 10 + (i % 2) * step);
    p += b;
  }
  return p + "G00Z20.\nM30\n";
}

std::vector<Program> programs() {
  std::vector<Program> out = {
      {"lines, rapids dotted, tools changing among them", "",
       "G90G00X0Y0Z5.\nT1\nG01X10.Y0F100\nY10.\nX0\nY0\nG00X20.Y20.\nT2\nG01X30.\nY30.\nT3\n"
       "G01X20.\nY20.\nG00X0Y0\nT1\nG01X5.Y5.\nX6.\nX7.\nX8.Y6.\nG00X40.\nM30\n"},
      {"wide drilling strokes", "",
       "G90G00X0Y0Z10.\nT4\nG81X10.Y10.Z-5.R2.F80\nX20.\nX30.\nY20.\nX20.\nX10.\nG80\n"
       "G01X0Y0Z0F100\nG81X5.Y25.Z-5.R2.F80\nX15.\nG80\nG00Z50.\nM30\n"},
      {"full circles and arcs by I/J and R", "",
       "G90G00X0Y0\nT1\nG01X10.F100\nG02I10.J0\nG03I-5.J0\nG02X30.Y0I10.J0\nG03X10.Y0R10.\n"
       "G02I0.5J0\nG02I0.05J0\nG03I25.J25.\nG01X0Y0\nM30\n"},
      {"helices and arcs in G18 and G19", "[Kolvex]\r\nDialect=1\r\n",
       "G21G90G17G00X0Y0Z0\nG01X10.F100\nG03X0Y10.Z-5.I-10.J0\nG02X10.Y0Z-10.I0J-10.\n"
       "G18G02X20.Z0I5.K0\nG03X10.Z-10.I-5.K-5.\nG19G03Y0Z5.J-5.K0\nG02Y10.Z-5.J5.K0\n"
       "G17G00X0Y0Z20.\nM30\n"},
      {"arcs partly off the screen and huge coordinates", "",
       "G90G00X0Y0\nT1\nG01X10.F100\nG02I500.J0\nG01X1000000.Y3.\nX-900000.Y-500000.\n"
       "X10.Y10.\nG03X10.Y10.I0J-2000.\nG01X12.Y11.\nX99999999.Y1.\nX0Y0\nM30\n"},
      {"sub-pixel zigzags across the slices", "", zigzag(120, 0.002)},
      {"a zigzag of a pixel or so", "", zigzag(90, 0.02)},
  };
  for (std::uint32_t seed : {1u, 2u, 3u, 4u})
    out.push_back({"a random program", "", random_program(seed)});
  return out;
}

using ViewChange = void (*)(MainState&);
struct View {
  const char* name;
  ViewChange change;
};
const View views[] = {
    {"plan preset", [](MainState& st) { command14_click(st); }},
    {"front preset", [](MainState& st) { command15_click(st); }},
    {"isometric preset", [](MainState& st) { command17_click(st); }},
    {"zoom out", [](MainState& st) { command6_click(st); }},
    {"fit", [](MainState& st) { command20_click(st); }},
    {"moved",
     [](MainState& st) {
       st.view.offset_x += 1234.5;
       st.view.offset_y -= 321;
       full_redraw(st);
     }},
    {"fit, then zoomed in",
     [](MainState& st) {
       command20_click(st);
       st.view.scale *= 7;
       full_redraw(st);
     }},
    {"sliders released at turned angles",
     [](MainState& st) {
       st.ui.set_slider_value(Ctl::Slider1, 33);
       st.ui.set_slider_value(Ctl::Slider2, 57);
       slider_released(st);
     }},
};

enum class Way { sliced, call_by_call, run };

struct Result {
  QImage image;
  std::vector<std::string> labels;
  Extents extents;
  std::uint64_t sliced = 0;
};

Result draw(const Program& p, const View& v, Way way, int slices, int at_once = 0) {
  TestWindow t(std::string(test::default_ini) + "[Kolvex]\r\nGeometryCacheMB=64\r\n" + p.ini);
  MainState& st = t.st();
  st.geometry.checkpoint_records = 3;
  st.geometry.slices = way == Way::sliced ? slices : 1;
  st.geometry.slices_at_once = at_once;
  st.run.current_file = write_bytes("sliced.nc", p.text);
  command14_click(st);  // the first drawing, recorded
  if (way == Way::run) st.geometry.clear();
  v.change(st);
  TestWindow::settle();
  Result r;
  r.image = t.image().copy();
  for (Ctl c :
       {Ctl::Label1, Ctl::Label2, Ctl::Label3, Ctl::Label4, Ctl::Label5, Ctl::Label6, Ctl::Label7,
        Ctl::Label8, Ctl::Label9, Ctl::Label10, Ctl::Text1, Ctl::Text2, Ctl::Text3})
    r.labels.push_back(t.ui().caption(c));
  r.extents = st.extents;
  r.sliced = st.geometry.sliced_replays();
  return r;
}

bool same_extents(const Extents& a, const Extents& b) {
  return std::memcmp(&a.min_h, &b.min_h, sizeof a.min_h) == 0 &&
         std::memcmp(&a.max_h, &b.max_h, sizeof a.max_h) == 0 &&
         std::memcmp(&a.min_v, &b.min_v, sizeof a.min_v) == 0 &&
         std::memcmp(&a.max_v, &b.max_v, sizeof a.max_v) == 0;
}

void expect_same(const Result& a, const Result& b) {
  EXPECT_EQ(differing_pixels(a.image, b.image), 0);
  EXPECT_EQ(a.labels, b.labels);
  EXPECT_TRUE(same_extents(a.extents, b.extents))
      << a.extents.min_h << " " << a.extents.max_h << " " << a.extents.min_v << " "
      << a.extents.max_v << " against " << b.extents.min_h << " " << b.extents.max_h << " "
      << b.extents.min_v << " " << b.extents.max_v;
}

TEST(SlicedReplay, TheSlicesDrawWhatTheReplayAndARunDraw) {
  const std::vector<Program> table = programs();
  for (const Program& p : table) {
    for (const View& v : views) {
      SCOPED_TRACE(std::string(p.name) + ", " + v.name);
      const Result serial = draw(p, v, Way::call_by_call, 1);
      const Result run = draw(p, v, Way::run, 1);
      expect_same(serial, run);
      EXPECT_EQ(serial.sliced, 0u);
      const std::uint64_t redraws = v.change == views[6].change ? 2 : 1;
      // Two slices, seven at once, seven in rounds of three.
      for (const auto& [slices, at_once] : {std::pair{2, 0}, std::pair{7, 0}, std::pair{7, 3}}) {
        SCOPED_TRACE(std::to_string(slices) + " slices, " + std::to_string(at_once) + " at once");
        const Result sliced = draw(p, v, Way::sliced, slices, at_once);
        EXPECT_EQ(sliced.sliced, redraws);
        expect_same(sliced, serial);
      }
    }
  }
}

// Slices whose first commands are kept for one command only: most joins
// then draw the slice again from the state before it.
TEST(SlicedReplay, SlicesDrawnAgainFromTheStateBeforeThemDrawTheSame) {
  const std::size_t kept = qt::slice_kept_most;
  qt::slice_kept_most = 1;
  const std::vector<Program> table = programs();
  for (const Program& p : table) {
    SCOPED_TRACE(p.name);
    const Result serial = draw(p, views[4], Way::call_by_call, 1);
    const Result sliced = draw(p, views[4], Way::sliced, 6);
    EXPECT_EQ(sliced.sliced, 1u);
    expect_same(sliced, serial);
  }
  qt::slice_kept_most = kept;
}

}  // namespace
}  // namespace kolvex

namespace kolvex {
namespace {

// A stop while the slices are drawn (the events the drawing lets in ask
// for it) ends the replay unfinished; the next view change is drawn whole.
TEST(SlicedReplay, AStopEndsTheSlicesAndTheNextViewChangeIsWhole) {
  const std::string program = zigzag(3000, 0.5);
  auto window = [&program](int slices) {
    auto t = std::make_unique<TestWindow>(std::string(test::default_ini) +
                                          "[Kolvex]\r\nGeometryCacheMB=64\r\n");
    t->st().geometry.checkpoint_records = 50;
    t->st().geometry.slices = slices;
    t->st().run.current_file = write_bytes("stopped.nc", program);
    command14_click(t->st());
    return t;
  };
  auto serial = window(1);
  command17_click(serial->st());
  const QImage expected = serial->image().copy();

  auto t = window(4);
  MainState& st = t->st();
  QTimer::singleShot(0, [&st] { st.run.stop_requested = true; });
  command17_click(st);
  EXPECT_EQ(st.geometry.sliced_replays(), 0u);
  EXPECT_EQ(st.geometry.replays(), 1u);
  command17_click(st);
  TestWindow::settle();
  EXPECT_EQ(st.geometry.sliced_replays(), 1u);
  EXPECT_EQ(differing_pixels(t->image(), expected), 0);
  EXPECT_EQ(t->ui().caption(Ctl::Label1), serial->ui().caption(Ctl::Label1));
}

}  // namespace
}  // namespace kolvex
