// Every segment that one line of the program draws: all its executions,
// and for a line of a subprogram body every call of it. Like a pick, this
// runs the program once more headlessly with the same view, so the
// drawing needs to keep no record of its segments.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kolvex {

struct MainState;

// line_start: byte offset of the line's first byte in the file. Canvas
// twips, as the canvas's highlight takes them.
std::vector<std::array<float, 4>> segments_of_line(const MainState& st, std::size_t line_start);

}  // namespace kolvex
