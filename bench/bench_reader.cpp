// Block reading and decoding, and the word lookups on a block.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "interpreter/block_interpreter.h"
#include "interpreter/block_reader.h"
#include "program_gen.h"

namespace {

using kolvex::Block;
using kolvex::ProgramFile;

// A generated program of 20,000 blocks, made once per kind.
const std::string& sample(const std::string& kind) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(kind);
  if (it != cache.end()) return it->second;
  std::string text;
  if (kind == "sjis") {
    // every line with a Japanese comment: the decoder's path
    kolvex::bench::GenOptions o;
    o.kind = "plain";
    o.blocks = 20000;
    std::string plain;
    kolvex::bench::generate_program(o, plain);
    std::size_t start = 0;
    while (start < plain.size()) {
      std::size_t lf = plain.find('\n', start);
      text.append(plain, start, lf - start);
      text += "(\x8d\x72\x89\xc1\x8d\x48)\n";  // (荒加工)
      start = lf + 1;
    }
  } else {
    kolvex::bench::GenOptions o;
    o.kind = kind;
    o.blocks = 20000;
    kolvex::bench::generate_program(o, text);
  }
  return cache.emplace(kind, std::move(text)).first->second;
}

// The blocks of a sample as read_block gives them.
const std::vector<std::string>& sample_blocks(const std::string& kind) {
  static std::map<std::string, std::vector<std::string>> cache;
  auto it = cache.find(kind);
  if (it != cache.end()) return it->second;
  ProgramFile f;
  f.open_bytes(sample(kind));
  std::vector<std::string> blocks;
  std::string line;
  for (;;) {
    bool end = f.read_block(line);
    blocks.push_back(line);
    if (end) break;
  }
  return cache.emplace(kind, std::move(blocks)).first->second;
}

void report_allocations(benchmark::State& state, std::uint64_t before, long long items) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(kolvex::bench::allocation_count() - before) / static_cast<double>(items));
}

void BM_read_block(benchmark::State& state, const char* kind) {
  const std::string& text = sample(kind);
  ProgramFile f;
  f.open_bytes(text);
  std::string line;
  line.reserve(256);
  long long blocks = 0;
  const std::uint64_t before = kolvex::bench::allocation_count();
  for (auto _ : state) {
    f.set_position(0);
    for (;;) {
      bool end = f.read_block(line);
      benchmark::DoNotOptimize(line.data());
      ++blocks;
      if (end) break;
    }
  }
  report_allocations(state, before, blocks);
  state.SetItemsProcessed(blocks);
  state.SetBytesProcessed(static_cast<long long>(state.iterations()) *
                          static_cast<long long>(text.size()));
}
BENCHMARK_CAPTURE(BM_read_block, mc, "mc");
BENCHMARK_CAPTURE(BM_read_block, plain, "plain");
BENCHMARK_CAPTURE(BM_read_block, shift_jis_comments, "sjis");

// Preparing a block for lookups (the one scan of Block::assign).
void BM_block_assign(benchmark::State& state) {
  const auto& blocks = sample_blocks("mc");
  long long n = 0;
  Block b;
  for (auto _ : state) {
    for (const auto& t : blocks) {
      b.assign(t);
      benchmark::DoNotOptimize(&b);
    }
    n += static_cast<long long>(blocks.size());
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_block_assign);

// One lookup on a prepared block.
void BM_word_value(benchmark::State& state) {
  const Block b("G01X123.456Y-78.9F1200");
  for (auto _ : state) {
    kolvex::Word w = b.word_value('Y');
    benchmark::DoNotOptimize(w);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_word_value);

// The 16 lookups block_interpret makes on every block.
void BM_block_words_read(benchmark::State& state) {
  const auto& blocks = sample_blocks("mc");
  std::vector<Block> prepared(blocks.begin(), blocks.end());
  long long n = 0;
  kolvex::BlockWords w;
  for (auto _ : state) {
    for (const auto& b : prepared) {
      w.read(b);
      benchmark::DoNotOptimize(w);
    }
    n += static_cast<long long>(prepared.size());
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_block_words_read);

// The runner's test of the first M word on a bare text.
void BM_word_value_text(benchmark::State& state) {
  const auto& blocks = sample_blocks("mc");
  long long n = 0;
  for (auto _ : state) {
    for (const auto& t : blocks) benchmark::DoNotOptimize(kolvex::word_value(t, 'M'));
    n += static_cast<long long>(blocks.size());
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_word_value_text);

void BM_code_test(benchmark::State& state) {
  const auto& blocks = sample_blocks("mc");
  std::vector<Block> prepared(blocks.begin(), blocks.end());
  long long n = 0;
  for (auto _ : state) {
    for (const auto& b : prepared) benchmark::DoNotOptimize(b.has("M98P"));
    n += static_cast<long long>(prepared.size());
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_code_test);

}  // namespace
