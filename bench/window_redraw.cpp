// window_redraw: what a redraw costs in the window against the same run
// without one, measured in one process.
//
//   window_redraw [--ini PATH] [--repeats N] [--command NAME] [--window-only] FILE
//   window_redraw [--ini PATH] [--repeats N] --slider FILE
//   window_redraw [--ini PATH] [--repeats N] --first FILE
//   window_redraw [--ini PATH] [--repeats N] --first-threads FILE
//
// NAME is the view command pressed: Command17 (a preset, the default) or,
// for a lathe, whose view is fixed, Command12 (centre).
//
// The window is made as the program makes it (on Qt's offscreen platform
// unless QT_QPA_PLATFORM names another), the file is drawn once, and then
// a view preset is pressed N times: each press is a full redraw, timed
// until the canvas image holds every line. After each, the same file is
// run through the headless platform with the same settings and the same
// preset, once as the command-line modes run it (nothing drawn) and once
// with a canvas that claims to make pixels (the window's arithmetic
// without the toolkit). Prints the medians and the ratios.
//
// --slider: the path following a moving slider (Kolvex/LiveSlider=1) in
// the window: after a preset, Slider1 is turned a degree at a time and
// each step's drawing timed on the window's thread, as the window times it
// for its decision (the lines handed over and the wait until the image
// holds them); then the redraw of a release, whose time decides whether
// the next drag follows.
//
// --first: the first drawing, a window made and started on FILE until the
// image holds every line and the window has been shown, N times with the
// lines read one by one on the run's thread and N times prepared ahead on
// the default number of workers, taking turns. Prints the medians and the
// median of the pairs' ratios.
//
// --first-threads: the same first drawing with the run on the window's
// thread and on a thread of its own (the run worker), taking turns; a
// timer of 5 ms runs meanwhile, and the longest its events waited beyond
// their time is the window's latency during the run.
#include <QAbstractButton>
#include <QApplication>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_run.h"
#include "interpreter/block_prefetch.h"
#include "interpreter/runner.h"
#include "ui/qt/form1.h"
#include "ui/qt/live_slider.h"
#include "ui/qt/window.h"
#include "ui/run_program.h"
#include "view/view_commands.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  long long blocks;
  kolvex::Extents extents;
  double length;
};

template <class State>
Figures figures(const State& st) {
  return {st.stats.blocks_read, st.extents, st.interp.machining_length};
}

bool same(const Figures& a, const Figures& b) {
  return a.blocks == b.blocks && a.length == b.length && a.extents.min_h == b.extents.min_h &&
         a.extents.max_h == b.extents.max_h && a.extents.min_v == b.extents.min_v &&
         a.extents.max_v == b.extents.max_v;
}

double seconds_of(const std::function<void()>& f) {
  const auto a = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The slider steps of --slider, each drawn whole, then a release.
int slider_steps(kolvex::qt::Window& w, int repeats) {
  kolvex::MainState& st = w.state();
  kolvex::command17_click(st);  // a replay: its time is the one the first step is decided by
  w.form().canvas()->image();
  const double decided_by = st.geometry.last_seconds();
  kolvex::LiveRotation& live = w.live_slider().live();
  const double budget = live.frame_seconds;
  live.frame_seconds = live.slice_seconds = 1e9;
  QSlider* s1 = w.form().slider(kolvex::Ctl::Slider1);
  std::vector<double> step;
  const auto drawings = live.drawings();
  for (int k = 1; k <= std::max(repeats, 9); ++k) {
    s1->setValue(s1->value() + 1);
    step.push_back(seconds_of([&] {
      while (live.frame()) {
      }
    }));
    QCoreApplication::processEvents();
  }
  const bool all = live.drawings() - drawings == step.size();
  const double release = seconds_of([&] {
    kolvex::slider_released(st);
    w.form().canvas()->image();
  });
  const double after_release = st.geometry.last_seconds();
  std::printf("%s: %lld blocks, slider steps (median of %zu)\n", st.run.current_file.c_str(),
              st.stats.blocks_read, step.size());
  std::printf("  the preset's replay took %.1f ms on the window's thread: %s\n", 1e3 * decided_by,
              decided_by < budget ? "the drag follows" : "the drag moves the indicator only");
  std::printf("  step drawn and shown %.1f ms on the window's thread%s\n", 1e3 * median(step),
              all ? "" : " (NOT ALL DRAWN)");
  std::printf(
      "  release redraw %.1f ms (%.1f ms on the window's thread): %s\n", 1e3 * release,
      1e3 * after_release,
      after_release < budget ? "the next drag follows" : "the next drag moves the indicator only");
  w.end_program = [] {};
  w.shutdown();
  return all ? 0 : 1;
}

// The first drawings of --first, without workers and with them in turns.
int first_drawings(const std::string& ini, const std::string& file, int repeats) {
  const unsigned workers = kolvex::prefetch_workers();
  std::vector<double> seconds[2], ratios;
  Figures figs[2]{};
  for (int k = 0; k < repeats; ++k) {
    for (int ahead = 0; ahead < 2; ++ahead) {
      kolvex::qt::Window w(ini);
      w.state().file.set_prefetch(ahead ? workers : 0);
      seconds[ahead].push_back(seconds_of([&] {
        w.start(file);
        w.form().canvas()->image();
        QCoreApplication::processEvents();
      }));
      figs[ahead] = figures(w.state());
      w.end_program = [] {};
      w.shutdown();
    }
    ratios.push_back(seconds[1].back() / seconds[0].back());
  }
  std::printf("%s: %lld blocks, first drawing in the window (median of %d, taking turns)\n",
              file.c_str(), figs[0].blocks, repeats);
  std::printf("  lines read on the run's thread %9.1f ms\n", 1e3 * median(seconds[0]));
  std::printf("  lines prepared by %u workers   %9.1f ms\n", workers, 1e3 * median(seconds[1]));
  std::printf("  ratio (median of the pairs)    %9.2f\n", median(ratios));
  std::printf("  same blocks, length and extents: %s\n", same(figs[0], figs[1]) ? "yes" : "NO");
  return same(figs[0], figs[1]) ? 0 : 1;
}

// The first drawings of --first-threads, on the window's thread and on the
// run's own, in turns, with the events' latency meanwhile.
int first_drawings_threads(const std::string& ini, const std::string& file, int repeats) {
  std::vector<double> seconds[2], latency[2], ratios, press[2], ended[2], replay[2], replay_late[2];
  Figures figs[2]{};
  for (int k = 0; k < repeats; ++k) {
    for (int threaded = 0; threaded < 2; ++threaded) {
      kolvex::qt::Window w(ini);
      w.run_worker().threaded = threaded == 1;
      QTimer tick;
      auto last = Clock::now();
      double late = 0;
      // Where the longest wait began: in the run (before its end) or after.
      Clock::time_point late_at{}, run_end{};
      auto finished = w.state().run_finished;
      w.state().run_finished = [&, finished] {
        if (run_end == Clock::time_point{}) run_end = Clock::now();
        if (finished) finished();
      };
      QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double>(now - last).count() - 0.005;
        if (gap > late) {
          late = gap;
          late_at = last;
        }
        last = now;
      });
      tick.start(5);
      Clock::time_point began{};
      seconds[threaded].push_back(seconds_of([&] {
        last = began = Clock::now();
        w.start(file);
        w.form().canvas()->image();
        QCoreApplication::processEvents();
      }));
      tick.stop();
      latency[threaded].push_back(late);
      ended[threaded].push_back(std::chrono::duration<double>(run_end - began).count());
      if (run_end != Clock::time_point{})
        std::printf("  (%s: events late by %.1f ms from %.1f ms %s the run's end)\n",
                    threaded ? "own thread" : "window's thread", 1e3 * late,
                    1e3 * std::abs(std::chrono::duration<double>(run_end - late_at).count()),
                    late_at < run_end ? "before" : "after");
      figs[threaded] = figures(w.state());
      // A view change replayed from the recording of that first drawing,
      // with the events' latency meanwhile.
      if (auto* plane = w.form().findChild<QAbstractButton*>(
              QString::fromLatin1(kolvex::ctl_name(kolvex::Ctl::Command14)));
          plane && w.state().geometry.holds(w.state())) {
        late = 0;
        tick.start(5);
        replay[threaded].push_back(seconds_of([&] {
          last = Clock::now();
          plane->click();
          w.form().canvas()->image();
          QCoreApplication::processEvents();
        }));
        tick.stop();
        replay_late[threaded].push_back(late);
      }
      // A view change read from the file (a settings file whose cache is
      // off, or a recording too large for it), both ways in this window.
      w.state().geometry.clear();
      for (int t = 0; t < 2; ++t) {
        w.run_worker().threaded = t == 1;
        w.state().geometry.clear();
        auto* preset = w.form().findChild<QAbstractButton*>(
            QString::fromLatin1(kolvex::ctl_name(kolvex::Ctl::Command17)));
        if (!preset) break;
        press[t].push_back(seconds_of([&] {
          preset->click();
          w.form().canvas()->image();
          QCoreApplication::processEvents();
        }));
      }
      w.end_program = [] {};
      w.shutdown();
    }
    ratios.push_back(seconds[1].back() / seconds[0].back());
  }
  auto most = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("%s: %lld blocks, first drawing in the window (median of %d, taking turns)\n",
              file.c_str(), figs[0].blocks, repeats);
  std::printf("  run on the window's thread     %9.1f ms, events late by up to %6.1f ms\n",
              1e3 * median(seconds[0]), 1e3 * most(latency[0]));
  std::printf("  run on its own thread          %9.1f ms, events late by up to %6.1f ms\n",
              1e3 * median(seconds[1]), 1e3 * most(latency[1]));
  std::printf("  ratio (median of the pairs)    %9.2f\n", median(ratios));
  std::printf("  the run's end after            %9.1f ms (window's thread), %.1f ms (own)\n",
              1e3 * median(ended[0]), 1e3 * median(ended[1]));
  if (!replay[0].empty() && !replay[1].empty())
    std::printf(
        "  a view change replayed (平面): %.1f ms, events late by up to %.1f ms (after the run on "
        "the window's thread), %.1f ms, %.1f ms (on its own)\n",
        1e3 * median(replay[0]), 1e3 * most(replay_late[0]), 1e3 * median(replay[1]),
        1e3 * most(replay_late[1]));
  if (!press[0].empty() && !press[1].empty())
    std::printf(
        "  a preset read from the file: %.1f ms on the window's thread, %.1f ms on its own\n",
        1e3 * median(press[0]), 1e3 * median(press[1]));
  std::printf("  same blocks, length and extents: %s\n", same(figs[0], figs[1]) ? "yes" : "NO");
  return same(figs[0], figs[1]) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  kolvex::qt::keep_freed_memory();  // as the program does
  std::string ini = "/nonexistent/kolvex-bench.ini", file;
  int repeats = 7;
  bool window_only = false, slider = false, first = false, first_threads = false;
  std::string command = "Command17";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--window-only"))
      window_only = true;
    else if (!std::strcmp(argv[i], "--slider"))
      slider = true;
    else if (!std::strcmp(argv[i], "--first"))
      first = true;
    else if (!std::strcmp(argv[i], "--first-threads"))
      first_threads = true;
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
                 "[--window-only] [--slider | --first | --first-threads] FILE\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qargc = 1;
  QApplication app(qargc, argv);
  if (first) return first_drawings(ini, file, repeats);
  if (first_threads) return first_drawings_threads(ini, file, repeats);

  // The three redraws take turns, so that the machine's drift from one
  // second to the next falls on all of them alike; each ratio is of one
  // window redraw and the headless redraw right after it.
  kolvex::qt::Window w(ini);
  if (slider) w.settings_override = [](kolvex::Settings& s) { s.live_slider = true; };
  w.start(file);
  if (slider) return slider_steps(w, repeats);
  auto* preset = w.form().findChild<QAbstractButton*>(QString::fromStdString(command));
  if (!preset || !preset->isEnabled()) {
    std::fprintf(stderr, "window_redraw: %s cannot be pressed\n", command.c_str());
    return 2;
  }
  kolvex::bench::HeadlessRun none_run(ini), pixels_run(ini);
  none_run.ui.claimed_use = kolvex::CanvasUse::none;
  pixels_run.ui.claimed_use = kolvex::CanvasUse::pixels;
  none_run.run(file);
  pixels_run.run(file);
  auto press = [centre](kolvex::MainState& st) {
    if (centre)
      kolvex::command12_click(st);
    else
      kolvex::command17_click(st);
  };
  std::vector<double> window_s, none_s, pixels_s, tails, repaints, ratios, pixel_ratios;
  for (int k = 0; k < repeats; ++k) {
    double tail = 0, shown = 0;
    window_s.push_back(seconds_of([&] {
      preset->click();
      const auto run_end = Clock::now();
      w.form().canvas()->image();  // every pending line drawn into the image
      const auto drawn = Clock::now();
      tail = std::chrono::duration<double>(drawn - run_end).count();
      QCoreApplication::processEvents();  // and shown
      shown = std::chrono::duration<double>(Clock::now() - drawn).count();
    }));
    tails.push_back(tail);
    repaints.push_back(shown);
    if (window_only) continue;  // for profiling the window alone
    none_s.push_back(seconds_of([&] { press(none_run.st); }));
    pixels_s.push_back(seconds_of([&] { press(pixels_run.st); }));
    ratios.push_back(window_s.back() / none_s.back());
    pixel_ratios.push_back(window_s.back() / pixels_s.back());
  }
  const Figures window = figures(w.state());
  w.end_program = [] {};
  w.shutdown();
  if (window_only) {
    std::printf("window (offscreen) %.1f ms\n", 1e3 * median(window_s));
    return 0;
  }
  const Figures none = figures(none_run.st), pixels = figures(pixels_run.st);

  std::printf("%s: %lld blocks, medians of %d redraws taking turns (%s pressed)\n", file.c_str(),
              window.blocks, repeats, command.c_str());
  std::printf("  window (offscreen)            %9.1f ms\n", 1e3 * median(window_s));
  std::printf("    of which the drawing thread's last lines after the run %.1f ms\n",
              1e3 * median(tails));
  std::printf("    and the repaint that shows the result %.1f ms\n", 1e3 * median(repaints));
  std::printf("  headless, nothing drawn       %9.1f ms\n", 1e3 * median(none_s));
  std::printf("  headless, pixels claimed      %9.1f ms\n", 1e3 * median(pixels_s));
  std::printf("  same blocks, length and extents: %s\n",
              same(window, none) && same(window, pixels) ? "yes" : "NO");
  std::printf("ratios (median of the pairs)\n");
  std::printf("  window / headless             %9.2f\n", median(ratios));
  std::printf("  window / headless with pixels %9.2f\n", median(pixel_ratios));
  return same(window, none) && same(window, pixels) ? 0 : 1;
}
