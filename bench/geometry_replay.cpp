// geometry_replay: a view change replayed from the last run's geometry
// against the same view change run from the file, headless with a canvas
// that claims to make pixels (the window's arithmetic without the
// toolkit), taking turns. Prints the medians, their ratio and the bytes the
// recording holds.
//
// Then the drawing that follows a moving slider (LiveRotation, as with
// Kolvex/LiveSlider=1): the slider turned a degree at a time, each step's
// drawing timed whole, and whether the window's frame budget (16 ms) lets
// it follow.
//
//   geometry_replay [--ini PATH] [--repeats N] FILE
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_run.h"
#include "view/live_rotation.h"
#include "view/view_commands.h"

int main(int argc, char** argv) {
  std::string ini = "/nonexistent/kolvex-bench.ini", file;
  int repeats = 5;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ini") && i + 1 < argc)
      ini = argv[++i];
    else if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc)
      repeats = std::max(1, std::atoi(argv[++i]));
    else
      file = argv[i];
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: geometry_replay [--ini PATH] [--repeats N] FILE\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  kolvex::bench::HeadlessRun cached(ini), plain(ini);
  for (auto* r : {&cached, &plain}) r->ui.claimed_use = kolvex::CanvasUse::pixels;
  cached.st.geometry.enabled = true;
  // Before the first run, so that the recording is keyed on it.
  cached.st.settings.live_slider = true;
  const auto a = Clock::now();
  cached.run(file);
  const auto b = Clock::now();
  plain.run(file);
  const auto c = Clock::now();
  std::vector<double> replay_s, run_s, ratios;
  for (int k = 0; k < repeats; ++k) {
    auto press = [k](kolvex::MainState& st) {
      if (k % 2)
        kolvex::command14_click(st);
      else
        kolvex::command17_click(st);
    };
    const auto t0 = Clock::now();
    press(cached.st);
    const auto t1 = Clock::now();
    press(plain.st);
    const auto t2 = Clock::now();
    replay_s.push_back(std::chrono::duration<double>(t1 - t0).count());
    run_s.push_back(std::chrono::duration<double>(t2 - t1).count());
    ratios.push_back(replay_s.back() / run_s.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  struct stat s {};
  ::stat(file.c_str(), &s);
  const bool same = cached.st.interp.machining_length == plain.st.interp.machining_length &&
                    cached.st.extents.min_h == plain.st.extents.min_h &&
                    cached.st.extents.max_v == plain.st.extents.max_v && cached.ui.lines_drawn > 0;
  std::printf("%s: %lld blocks, %.1f MB; replays %llu of %d\n", file.c_str(),
              static_cast<long long>(plain.st.stats.blocks_read), s.st_size / 1048576.0,
              static_cast<unsigned long long>(cached.st.geometry.replays()), repeats);
  std::printf("  first run recording %.1f ms, without %.1f ms\n",
              1e3 * std::chrono::duration<double>(b - a).count(),
              1e3 * std::chrono::duration<double>(c - b).count());
  std::printf("  view change replayed %.1f ms, run %.1f ms, ratio %.3f\n", 1e3 * median(replay_s),
              1e3 * median(run_s), median(ratios));
  std::printf("  recording %.1f MB; same length and extents: %s\n",
              cached.st.geometry.bytes() / 1048576.0, same ? "yes" : "NO");

  // The slider steps: each drawn whole (no slices), whatever it takes.
  kolvex::LiveRotation live(cached.st);
  const double budget = live.frame_seconds;
  live.frame_seconds = live.slice_seconds = 1e9;
  std::vector<double> step_s;
  const int start = cached.ui.slider_value(kolvex::Ctl::Slider1);
  const auto drawings = live.drawings();
  for (int k = 1; k <= std::max(repeats, 9); ++k) {
    cached.ui.set_slider_value(kolvex::Ctl::Slider1, start + k);
    live.moved();
    const auto t0 = Clock::now();
    while (live.frame()) {
    }
    step_s.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  const bool drawn = live.drawings() - drawings == step_s.size();
  std::printf(
      "  slider step drawn %.2f ms (median of %zu, min %.2f, max %.2f): %s at %.0f ms a frame\n",
      1e3 * median(step_s), step_s.size(), 1e3 * *std::min_element(step_s.begin(), step_s.end()),
      1e3 * *std::max_element(step_s.begin(), step_s.end()),
      !drawn                    ? "NOT DRAWN"
      : median(step_s) < budget ? "follows"
                                : "too slow, release only",
      1e3 * budget);
  return same && drawn ? 0 : 1;
}
