// Large, realistic NC programs for the benchmarks. The same options always
// give the same bytes: the random numbers come from a fixed generator
// (splitmix64), never from <random>'s distributions, whose results differ
// between standard libraries. (The geometry uses sin, cos and atan2; a
// C library whose results differ in the last bit could move a coordinate
// by 0.001 mm.)
//
// Kinds:
//   mc       machining centre: tool changes, contours of G00/G01 moves with
//            F, X-Y arcs by I/J and by R, G81/G83 drilling with G98/G99,
//            M98P..L.. calls of pocket subprograms placed after M30.
//            Some comments are Japanese (Shift-JIS bytes, as shop files are).
//   lathe    NC lathe: G50, G96/G97, G98/G99, G90 turning and G94 facing
//            single cycles, finishing profiles with R arcs, tool changes.
//            Run it with a settings file that turns the lathe display on.
//   plain    the common subset every G-code reader understands: metric,
//            absolute, G0/G1 with F, G2/G3 by I/J in the X-Y plane, no
//            subprograms, no comments; `arcs` is the share of arc blocks.
//   subprog  a main program of `blocks` moves that calls one subprogram
//            `calls` times; the subprogram (a plunge, `body` incremental
//            moves, a retract and M99) stands after M30, so a search from
//            the top of the file passes every main block to find it.
//            `inline_calls` writes the same path with the calls written out.
//
// Every kind ends its main program with M30, so a reader that stops there
// and one that runs to the end of the file draw the same path. Lengths are
// written in millimetres with a decimal point (X12.5), so readers that take
// undotted numbers as 0.001 mm and readers that take them as mm agree.
#pragma once

#include <cstdint>
#include <string>

namespace kolvex::bench {

struct GenOptions {
  std::string kind = "mc";
  long long blocks = 100000;  // lines of the file, roughly (exactly for subprog's main moves)
  std::uint64_t seed = 1;
  double arcs = 0.30;         // plain: share of arc blocks
  double circles = 0;         // plain: share of those that are full circles
  long long calls = 10000;    // subprog: number of M98 calls
  int body = 4;               // subprog: moves in the subprogram
  bool inline_calls = false;  // subprog: write the calls out
};

// Appends the program to out; false for an unknown kind.
bool generate_program(const GenOptions& o, std::string& out);

}  // namespace kolvex::bench
