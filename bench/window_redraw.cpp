// window_redraw: what a redraw costs in the window against the same run
// without one, measured in one process.
//
//   window_redraw [--ini PATH] [--repeats N] [--command NAME] [--window-only] FILE
//
// NAME is the view command pressed: Command17 (a preset, the default) or,
// for a lathe, whose view is fixed, Command12 (centre).
//
// The window is made as the program makes it (on Qt's offscreen platform
// unless QT_QPA_PLATFORM names another), the file is drawn once, and then
// a view preset is pressed N times: each press is a full redraw, timed
// until the canvas image holds every line. The same file is then run N
// times through the headless platform with the same settings and the same
// preset, once as the command-line modes run it (nothing drawn) and once
// with a canvas that claims to make pixels (the window's arithmetic
// without the toolkit). Prints the medians and the ratios.
#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_run.h"
#include "interpreter/runner.h"
#include "ui/qt/form1.h"
#include "ui/qt/window.h"
#include "view/view_commands.h"

namespace {

using Clock = std::chrono::steady_clock;
using kolvex::bench::median_seconds;

struct Figures {
  double seconds;
  long long blocks;
  kolvex::Extents extents;
  double length;
};

bool same(const Figures& a, const Figures& b) {
  return a.blocks == b.blocks && a.length == b.length && a.extents.min_h == b.extents.min_h &&
         a.extents.max_h == b.extents.max_h && a.extents.min_v == b.extents.min_v &&
         a.extents.max_v == b.extents.max_v;
}

Figures headless(const std::string& ini, const std::string& file, int repeats,
                 kolvex::CanvasUse use, bool centre) {
  kolvex::bench::HeadlessRun r(ini);
  r.ui.claimed_use = use;
  r.run(file);
  Figures f{};
  f.seconds = median_seconds(repeats, [&] {
    if (centre)
      kolvex::command12_click(r.st);
    else
      kolvex::command17_click(r.st);
  });
  f.blocks = r.st.stats.blocks_read;
  f.extents = r.st.extents;
  f.length = r.st.interp.machining_length;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ini = "/nonexistent/kolvex-bench.ini", file;
  int repeats = 7;
  bool window_only = false;
  std::string command = "Command17";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--window-only"))
      window_only = true;
    else if (!std::strcmp(argv[i], "--command") && i + 1 < argc)
      command = argv[++i];
    else if (!std::strcmp(argv[i], "--ini") && i + 1 < argc)
      ini = argv[++i];
    else if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc)
      repeats = std::max(1, std::atoi(argv[++i]));
    else
      file = argv[i];
  }
  if (command != "Command17" && command != "Command12") {
    std::fprintf(stderr, "window_redraw: --command is Command17 or Command12\n");
    return 2;
  }
  const bool centre = command == "Command12";
  if (file.empty()) {
    std::fprintf(stderr,
                 "usage: window_redraw [--ini PATH] [--repeats N] [--command NAME] "
                 "[--window-only] FILE\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qargc = 1;
  QApplication app(qargc, argv);

  Figures window{};
  double tail_seconds = 0;
  {
    kolvex::qt::Window w(ini);
    w.start(file);
    auto* preset = w.form().findChild<QAbstractButton*>(QString::fromStdString(command));
    if (!preset || !preset->isEnabled()) {
      std::fprintf(stderr, "window_redraw: %s cannot be pressed\n", command.c_str());
      return 2;
    }
    std::vector<double> tails;
    window.seconds = median_seconds(repeats, [&] {
      preset->click();
      const auto run_end = Clock::now();
      w.form().canvas()->image();  // every pending line drawn into the image
      tails.push_back(std::chrono::duration<double>(Clock::now() - run_end).count());
      QCoreApplication::processEvents();
    });
    std::sort(tails.begin(), tails.end());
    tail_seconds = tails[tails.size() / 2];
    const kolvex::MainState& st = w.state();
    window.blocks = st.stats.blocks_read;
    window.extents = st.extents;
    window.length = st.interp.machining_length;
    w.end_program = [] {};
    w.shutdown();
  }
  if (window_only) {  // for profiling the window alone
    std::printf("window (offscreen) %.1f ms\n", 1e3 * window.seconds);
    return 0;
  }
  const Figures none = headless(ini, file, repeats, kolvex::CanvasUse::none, centre);
  const Figures pixels = headless(ini, file, repeats, kolvex::CanvasUse::pixels, centre);

  std::printf("%s: %lld blocks, medians of %d redraws (%s pressed)\n", file.c_str(),
              window.blocks, repeats, command.c_str());
  std::printf("  window (offscreen)            %9.1f ms\n", 1e3 * window.seconds);
  std::printf("    of which the drawing thread's last lines after the run %.1f ms\n",
              1e3 * tail_seconds);
  std::printf("  headless, nothing drawn       %9.1f ms\n", 1e3 * none.seconds);
  std::printf("  headless, pixels claimed      %9.1f ms\n", 1e3 * pixels.seconds);
  std::printf("  same blocks, length and extents: %s\n",
              same(window, none) && same(window, pixels) ? "yes" : "NO");
  std::printf("ratios\n");
  std::printf("  window / headless             %9.2f\n", window.seconds / none.seconds);
  std::printf("  window / headless with pixels %9.2f\n", window.seconds / pixels.seconds);
  return same(window, none) && same(window, pixels) ? 0 : 1;
}
