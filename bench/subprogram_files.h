// The subprogram case shared by its benchmark and its measuring tool:
// 10,000 calls of a subprogram that stands after 100,000 main blocks.
#pragma once

#include <string>
#include <unordered_map>

#include "interpreter/block_reader.h"
#include "program_gen.h"

namespace kolvex::bench {

inline GenOptions subprogram_case_options(bool inline_calls) {
  GenOptions o;
  o.kind = "subprog";
  o.blocks = 100000;
  o.calls = 10000;
  o.body = 4;
  o.inline_calls = inline_calls;
  return o;
}

constexpr double subprogram_case_number = 5000;  // O5000

// The search the way the design without an index does it, for one call:
// read the file from its first line until the line whose O word equals p.
// Returns the number of lines read.
inline long long naive_o_search(ProgramFile& f, double p) {
  f.set_position(0);
  std::string line;
  long long lines = 0;
  for (;;) {
    bool at_end = f.read_block(line);
    ++lines;
    if (word_value(line, 'O').val() == p || at_end) return lines;
  }
}

// What the interpreter does instead, once per run: one scan that keeps the
// first line of every O number.
inline std::size_t build_o_index(ProgramFile& f, std::unordered_map<double, std::size_t>& index) {
  index.clear();
  f.set_position(0);
  std::string line;
  for (;;) {
    bool at_end = f.read_block(line);
    index.try_emplace(word_value(line, 'O').val() + 0.0, f.position());
    if (at_end) break;
  }
  return index.size();
}

}  // namespace kolvex::bench
