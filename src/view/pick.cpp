#include "view/pick.h"

#include <cmath>

#include "interpreter/block_interpreter.h"
#include "interpreter/runner.h"
#include "ui/headless/headless_platform.h"
#include "ui/main_state.h"
#include "ui/run_commands.h"

namespace kolvex {

namespace {

double point_segment_distance(double px, double py, double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0;
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  double cx = x1 + t * dx - px, cy = y1 + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

struct Where {
  std::uint64_t execution = 0;
  std::size_t offset = 0;
  std::vector<MainState::CallFrame> calls;
};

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

PickResult pick(const MainState& st, float x, float y, float tolerance) {
  PickResult result;
  if (st.run.current_file.empty()) return result;

  HeadlessPlatform ui;
  MainState c(ui);
  c.settings = st.settings;
  c.view = st.view;
  c.interp = st.interp;  // the cycle words carry over from run to run
  c.max_call_depth = st.max_call_depth;
  c.run.current_file = st.run.current_file;
  for (Ctl k : {Ctl::Check2, Ctl::Check3, Ctl::Check4, Ctl::Check5})
    ui.set_check_value(k, st.ui.check_value(k));

  const ViewState& v = c.view;
  double best = tolerance;
  bool found = false;
  Where best_at;
  std::uint64_t current_execution = 0;
  std::vector<std::array<float, 4>> current;  // segments of the running execution
  c.segment_observer = [&](const SegmentRecord& s) {
    // the same canvas coordinates as plot_segment hands to the canvas
    float x1 = static_cast<float>(v.scale * s.h1 + v.offset_x);
    float y1 = static_cast<float>(v.offset_y - v.scale * s.v1);
    float x2 = static_cast<float>(v.scale * s.h2 + v.offset_x);
    float y2 = static_cast<float>(v.offset_y - v.scale * s.v2);
    if (c.stats.block_executions != current_execution) {
      current_execution = c.stats.block_executions;
      current.clear();
    }
    current.push_back({x1, y1, x2, y2});
    if (found && best_at.execution == current_execution) result.segments.push_back(current.back());
    double d = point_segment_distance(x, y, x1, y1, x2, y2);
    // "<=": of overlapping segments the one drawn last lies on top
    if (std::isfinite(d) && d <= best) {
      best = d;
      if (!found || best_at.execution != current_execution) {
        result.segments = current;
        best_at = {current_execution, c.stats.current_block_offset, c.calls};
      }
      found = true;
    }
  };
  full_redraw(c);
  if (!found) return result;

  ProgramFile f;
  if (!f.open(c.run.current_file)) return result;
  result.found = true;
  result.distance = best;
  result.line = f.line_of(best_at.offset);
  result.block = line_at(f, best_at.offset);
  result.text = "行 " + std::to_string(result.line) + ": " + result.block;
  for (auto it = best_at.calls.rbegin(); it != best_at.calls.rend(); ++it) {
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
