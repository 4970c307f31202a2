#include "view/block_locate.h"

#include <cmath>
#include <optional>
#include <string>

#include "interpreter/runner.h"
#include "ui/headless/headless_platform.h"
#include "ui/main_state.h"
#include "ui/run_commands.h"

namespace kolvex {

namespace {

std::string line_at(ProgramFile& f, std::size_t offset) {
  f.set_position(offset);
  std::string t;
  f.read_block(t);
  return t;
}

std::string number(double v) {
  double r = std::nearbyint(v);
  return r == v && std::fabs(v) < 1e15 ? std::to_string(static_cast<long long>(r))
                                       : std::to_string(v);
}

}  // namespace

PickResult locate_block(const MainState& st, std::size_t offset) {
  PickResult result;
  if (st.run.current_file.empty()) return result;

  HeadlessPlatform ui;
  MainState c(ui);
  copy_run_inputs(st, c);
  // No further than the last run went.
  if (st.stats.blocks_read > 0) c.max_blocks = st.stats.blocks_read;

  const ViewState& v = c.view;
  std::optional<std::vector<MainState::CallFrame>> first_calls;
  c.segment_observer = [&](const SegmentRecord& s) {
    if (c.stats.current_block_offset != offset) return;
    // the same canvas coordinates as plot_segment hands to the canvas
    result.segments.push_back({static_cast<float>(v.scale * s.h1 + v.offset_x),
                               static_cast<float>(v.offset_y - v.scale * s.v1),
                               static_cast<float>(v.scale * s.h2 + v.offset_x),
                               static_cast<float>(v.offset_y - v.scale * s.v2)});
    if (!first_calls) first_calls = c.calls;
  };
  full_redraw(c);

  ProgramFile f;
  if (!f.open(c.run.current_file)) return result;
  result.found = true;
  result.line = f.line_of(offset);
  result.block = line_at(f, offset);
  result.text = "行 " + std::to_string(result.line) + ": " + result.block;
  if (!first_calls) return result;
  for (auto it = first_calls->rbegin(); it != first_calls->rend(); ++it) {
    std::string o_line = line_at(f, it->o_line_offset);
    Word o = word_value(o_line, 'O');
    std::string link =
        "O" + number(o.val()) + " (L " + number(it->repetition) + "/" + number(it->repetitions) +
        ") ← 行 " + std::to_string(f.line_of(it->call_offset)) + ": " + line_at(f, it->call_offset);
    result.chain.push_back(link);
    result.text += "\n" + link;
  }
  return result;
}

}  // namespace kolvex
