// block_interpret per kind of block, in redraw mode as a redraw and
// `kolvex --report` run it, and the chord loop of an arc. Each benchmark
// cycles through a few blocks that bring the tool back to where it
// started, so every iteration does the same work.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_run.h"
#include "interpreter/block_interpreter.h"
#include "interpreter/motion.h"

namespace {

using kolvex::bench::HeadlessRun;

struct Kind {
  bool lathe;
  std::vector<std::string> setup;   // interpreted once
  std::vector<std::string> blocks;  // interpreted round after round
};

void BM_block_interpret(benchmark::State& state, const Kind& k) {
  HeadlessRun r;
  r.st.settings.lathe_mode = k.lathe ? 1 : 0;
  r.st.run.redraw_mode = true;
  kolvex::start_of_run_reset(r.st);
  for (const auto& b : k.setup) kolvex::block_interpret(r.st, b);
  const long long lines_before = r.ui.lines_drawn;
  long long blocks = 0;
  const std::uint64_t before = kolvex::bench::allocation_count();
  for (auto _ : state) {
    for (const auto& b : k.blocks) kolvex::block_interpret(r.st, b);
    blocks += static_cast<long long>(k.blocks.size());
  }
  state.counters["allocs_per_block"] =
      benchmark::Counter(static_cast<double>(kolvex::bench::allocation_count() - before) /
                         static_cast<double>(blocks));
  state.counters["segments_per_block"] = benchmark::Counter(
      static_cast<double>(r.ui.lines_drawn - lines_before) / static_cast<double>(blocks));
  state.SetItemsProcessed(blocks);
}

const Kind g00{false, {"G90G00X0Y0Z50."}, {"G00X100.Y50.", "G00X0Y0"}};
const Kind g01{false, {"G90G00X0Y0Z-5.", "G01F1200"}, {"G01X100.Y50.F800", "G01X0Y0"}};
// four quarter circles of radius 10 mm: 91 chords each
const Kind g02_ij{
    false,
    {"G90G00X0Y0Z-5.", "G01F600"},
    {"G02X10.Y10.I10.J0", "G02X20.Y0I0J-10.", "G02X10.Y-10.I-10.J0", "G02X0Y0I0J10."}};
const Kind g02_r{false,
                 {"G90G00X0Y0Z-5.", "G01F600"},
                 {"G02X10.Y10.R10.", "G02X20.Y0R10.", "G02X10.Y-10.R10.", "G02X0Y0R10."}};
const Kind g81{false, {"G90G00X0Y0Z50.", "G99G81X10.Y10.Z-10.R2.F100"}, {"X20.Y10.", "X10.Y10."}};
// a turning cycle from X100. Z5.: four passes per block
const Kind lathe_g90{true, {"G50X200.Z100.", "G00X100.Z5.", "G99"}, {"G90X50.Z-20.F0.2"}};

BENCHMARK_CAPTURE(BM_block_interpret, G00, g00);
BENCHMARK_CAPTURE(BM_block_interpret, G01, g01);
BENCHMARK_CAPTURE(BM_block_interpret, G02_IJ_quarter, g02_ij);
BENCHMARK_CAPTURE(BM_block_interpret, G02_R_quarter, g02_r);
BENCHMARK_CAPTURE(BM_block_interpret, G81_cycle, g81);
BENCHMARK_CAPTURE(BM_block_interpret, lathe_G90_cycle, lathe_g90);

// The chord loop alone: a full circle of 361 chords through move().
void BM_arc_chords(benchmark::State& state) {
  HeadlessRun r;
  r.st.run.redraw_mode = true;
  kolvex::start_of_run_reset(r.st);
  kolvex::block_interpret(r.st, "G90G00X0Y0Z0");
  kolvex::block_interpret(r.st, "G02F500");
  const kolvex::Block b("G02I10.");
  kolvex::BlockWords w;
  w.read(b);
  const long long lines_before = r.ui.lines_drawn;
  r.st.path->pen({kolvex::LineStyle::solid, 1, 0x00FFFF00});
  for (auto _ : state) kolvex::move(r.st, w);
  state.SetItemsProcessed(r.ui.lines_drawn - lines_before);  // chords
}
BENCHMARK(BM_arc_chords);

}  // namespace
