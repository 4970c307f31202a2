// The run's reading and parsing of a program against the floor of any
// reading: in one process, taking turns so the machine's drift falls on
// both alike.
//
//   parse_floor FILE [ROUNDS] [WORKERS]
//
// The floor splits the bytes at line feeds and converts the number after
// every letter with std::from_chars: nothing is masked, scaled or decoded.
// The run's part is what the classic reading does for every block before
// interpreting it: ProgramFile::read_block(text, block), which copies the
// line and prepares the block in one pass, and the 16 lookups of
// BlockWords::read. Prints the median time of each and their ratio; a
// checksum of the values keeps both honest. Then the same reading with
// the lines prepared ahead on WORKERS threads (default 3): the time the
// reading thread takes to get every block.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/block_interpreter.h"
#include "interpreter/block_reader.h"

namespace {

using clock_type = std::chrono::steady_clock;

double floor_pass(const std::string& bytes, long long& blocks) {
  double sum = 0;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  blocks = 0;
  while (p < end) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const line_end = lf ? lf : end;
    for (const char* q = p; q < line_end;) {
      if (*q >= 'A' && *q <= 'Z') {
        double v = 0;
        const auto r = std::from_chars(q + 1, line_end, v);
        sum += v;
        q = r.ptr > q + 1 ? r.ptr : q + 1;
      } else {
        ++q;
      }
    }
    ++blocks;
    p = lf ? lf + 1 : end;
  }
  return sum;
}

double run_pass(kolvex::ProgramFile& f, long long& blocks) {
  double sum = 0;
  f.set_position(0);
  f.start_prefetch();
  std::string text;
  kolvex::Block b;
  kolvex::BlockWords w;
  blocks = 0;
  for (bool at_end = false; !at_end;) {
    at_end = f.read_block(text, b);
    w.read(b);
    sum += w.X.value + w.Y.value + w.Z.value + w.I.value + w.J.value + w.F.value + w.G.value;
    ++blocks;
  }
  f.stop_prefetch();
  return sum;
}

double ms(clock_type::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parse_floor FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const unsigned workers = argc > 3 ? static_cast<unsigned>(std::max(1, std::atoi(argv[3]))) : 3;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  kolvex::ProgramFile f, ahead;
  f.open_bytes(bytes);
  ahead.open_bytes(bytes);
  ahead.set_prefetch(workers);
  std::vector<double> floor_ms, run_ms, ratio, ahead_ms, ahead_ratio;
  double check = 0;
  long long floor_blocks = 0, run_blocks = 0, ahead_blocks = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = clock_type::now();
    check += floor_pass(bytes, floor_blocks);
    auto t1 = clock_type::now();
    check += run_pass(f, run_blocks);
    auto t2 = clock_type::now();
    check += run_pass(ahead, ahead_blocks);
    auto t3 = clock_type::now();
    floor_ms.push_back(ms(t1 - t0));
    run_ms.push_back(ms(t2 - t1));
    ahead_ms.push_back(ms(t3 - t2));
    ratio.push_back(run_ms.back() / floor_ms.back());
    ahead_ratio.push_back(ahead_ms.back() / floor_ms.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf(
      "blocks %lld (floor %lld lines, prepared ahead %lld)\nfloor %.1f ms\nrun's reading %.1f "
      "ms\nratio %.2f (median of %d)\nprepared ahead on %u workers %.1f ms, ratio %.2f\nchecksum "
      "%g\n",
      run_blocks, floor_blocks, ahead_blocks, median(floor_ms), median(run_ms), median(ratio),
      rounds, workers, median(ahead_ms), median(ahead_ratio), check);
  return 0;
}
