// The view's share of every segment: projection and plotting.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_run.h"
#include "view/plotting.h"
#include "view/projection.h"

namespace {

std::vector<kolvex::Triple> points(std::size_t n) {
  std::vector<kolvex::Triple> p(n);
  for (std::size_t i = 0; i < n; ++i)
    p[i] = {static_cast<double>(i * 37 % 300000), static_cast<double>(i * 53 % 200000),
            static_cast<double>(i % 50000) - 25000};
  return p;
}

void BM_project_point(benchmark::State& state) {
  kolvex::bench::HeadlessRun r;  // view angles of the default settings
  const auto pts = points(1024);
  long long n = 0;
  for (auto _ : state) {
    for (const auto& p : pts)
      benchmark::DoNotOptimize(kolvex::project_point(r.st.view, p[0], p[1], p[2]));
    n += static_cast<long long>(pts.size());
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_project_point);

// plot_segment on the headless canvas (counting, not recording, as in
// `kolvex --report`); with the trace's observer the formatting dominates.
void BM_plot_segment(benchmark::State& state) {
  kolvex::bench::HeadlessRun r;
  const auto pts = points(1025);
  std::vector<kolvex::Triple> proj;
  for (const auto& p : pts) proj.push_back(kolvex::project_point(r.st.view, p[0], p[1], p[2]));
  long long n = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < proj.size(); ++i)
      kolvex::plot_segment(r.st, proj[i], proj[i + 1], 0x00FFFF00);
    n += static_cast<long long>(proj.size() - 1);
  }
  benchmark::DoNotOptimize(r.st.extents);
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_plot_segment);

}  // namespace
