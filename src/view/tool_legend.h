// Which colour is which tool: the tool words in the order they first draw
// a feed move, each with the colour its feed moves take. The colour steps on by one at
// every tool change (ten colours, then round again) while "ﾂｰﾙ交換で色変更"
// is checked, so it depends on the program's order of tools, not on their
// numbers; a headless run of the program tells it.
#pragma once

#include <string>
#include <vector>

#include "ui/platform.h"

namespace kolvex {

struct MainState;

struct ToolColour {
  std::string tool;  // as the T label shows it, e.g. "T 01"; "T" before any
  Color colour;
};

std::vector<ToolColour> tool_colours(const MainState& st);

}  // namespace kolvex
