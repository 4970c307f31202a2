// Finding the block that drew a point of the path. The drawing keeps no
// record of its segments; a pick runs the program once more, headlessly and
// with the same view, and measures every segment against the pointer. So a
// redraw costs nothing extra and memory does not grow with the program.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "ui/platform.h"

namespace kolvex {

struct MainState;

struct PickResult {
  bool found = false;
  std::size_t line = 0;  // 1-based line of the block in the file
  std::string block;     // the block text
  // Innermost call first, e.g. "O1000 (L 2/3) ← 行 3: M98P1000L3".
  std::vector<std::string> chain;
  std::string text;     // all of it, for the tooltip
  double distance = 0;  // twips from the pointer
  // The segments that execution of the block drew, canvas twips.
  std::vector<std::array<float, 4>> segments;
};

// x, y: pointer in canvas twips; tolerance in twips.
PickResult pick(const MainState& st, float x, float y, float tolerance);

}  // namespace kolvex
