// listing_bench: what the program listing costs on a large file.
//
//   listing_bench [--ini PATH] [--repeats N] FILE
//
// In the window (on Qt's offscreen platform unless QT_QPA_PLATFORM names
// another), with FILE drawn once: the time to show the listing (reading
// the file, indexing its lines, the first paint), the time of a jump of
// the view to a place in the file and its repaint (medians of 200 places
// spread over the file), the memory the index takes per line, and a run
// at full speed (the run button, to the end, with the block display) with
// the listing hidden and shown, taking turns, so that its following of
// the executing block is measured against nothing.
#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/qt/form1.h"
#include "ui/qt/listing_panel.h"
#include "ui/qt/window.h"
#include "ui/qt/window_additions.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& f) {
  const auto a = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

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
    std::fprintf(stderr, "usage: listing_bench [--ini PATH] [--repeats N] FILE\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qargc = 1;
  QApplication app(qargc, argv);

  kolvex::qt::Window w(ini);
  w.start(file);
  w.state().settings.draw_wait_ms = 0;
  kolvex::qt::WindowAdditions& add = w.additions();
  kolvex::qt::ListingPanel& listing = *add.listing();
  QCoreApplication::processEvents();

  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const double open_s = seconds_of([&] {
    add.set_listing_visible(true);
    listing.view()->viewport()->repaint();
  });
  const std::size_t lines = listing.model().lines().count();
  const std::size_t bytes = listing.model().lines().start(lines - 1);
  const double index_bytes = static_cast<double>(listing.model().lines().memory_bytes());
  std::printf("%s: %zu lines, %zu bytes\n", file.c_str(), lines, bytes);
  std::printf("  show the listing (read, index, first paint) %8.1f ms\n", 1e3 * open_s);
  std::printf("  index                                       %8.1f bytes a line\n",
              index_bytes / static_cast<double>(lines));

  std::vector<double> jumps;
  QScrollBar* bar = listing.view()->verticalScrollBar();
  for (int k = 0; k < 200; ++k) {
    const int to =
        static_cast<int>(static_cast<long long>(bar->maximum()) * ((k * 37) % 200) / 199);
    jumps.push_back(seconds_of([&] {
      bar->setValue(to);
      listing.view()->viewport()->repaint();
    }));
  }
  std::printf("  jump to a place and repaint (median of 200) %8.3f ms\n", 1e3 * median(jumps));
  std::vector<double> steps;
  for (int k = 0; k < 200; ++k)
    steps.push_back(seconds_of([&] {
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      listing.view()->viewport()->repaint();
    }));

  std::printf("  page down and repaint (median of 200)       %8.3f ms\n", 1e3 * median(steps));
  auto* run = w.form().findChild<QAbstractButton*>(QStringLiteral("Command18"));
  std::vector<double> hidden_s, shown_s, ratios;
  for (int k = 0; k < repeats; ++k) {
    add.set_listing_visible(false);
    QCoreApplication::processEvents();
    hidden_s.push_back(seconds_of([&] { run->click(); }));
    add.set_listing_visible(true);
    QCoreApplication::processEvents();
    shown_s.push_back(seconds_of([&] { run->click(); }));
    ratios.push_back(shown_s.back() / hidden_s.back());
    std::printf("  run %d: hidden %.1f ms, shown %.1f ms\n", k + 1, 1e3 * hidden_s.back(),
                1e3 * shown_s.back());
  }
  const long long blocks = w.state().stats.blocks_read;
  w.end_program = [] {};
  w.shutdown();

  std::printf("  %lld blocks a run\n", blocks);
  std::printf("  run to the end, listing hidden (median)     %8.1f ms\n", 1e3 * median(hidden_s));
  std::printf("  run to the end, listing shown (median)      %8.1f ms\n", 1e3 * median(shown_s));
  std::printf("  shown / hidden (median of the pairs)        %8.3f\n", median(ratios));
  return 0;
}
