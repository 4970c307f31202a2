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

// The platform of the replay: nothing shown, and a stop from another
// thread becomes the run's stop at the next block.
class ReplayPlatform : public HeadlessPlatform {
 public:
  ReplayPlatform(const std::atomic<bool>& cancelled, MainState*& st)
      : cancelled_(cancelled), st_(st) {}
  void pump_events() override {
    if (cancelled_ && st_) st_->run.stop_requested = true;
  }
  void wait_events() override {
    // Nobody answers a wait of the replay: it ends there.
    if (st_) st_->run.stop_requested = true;
  }
  void message_box(std::string_view) override {}

 private:
  const std::atomic<bool>& cancelled_;
  MainState*& st_;
};

}  // namespace

struct PickJob::Replay {
  explicit Replay(const std::atomic<bool>& cancelled) : ui(cancelled, self) {}
  MainState* self = nullptr;
  ReplayPlatform ui;
  MainState c{ui};
};

PickJob::PickJob(const MainState& st) : replay_(std::make_unique<Replay>(cancelled_)) {
  replay_->self = &replay_->c;
  copy_run_inputs(st, replay_->c);
  // No further than the last run went; a last run that read nothing
  // (its file did not open) drew nothing to find.
  replay_->c.max_blocks = st.stats.blocks_read;
  if (st.stats.blocks_read <= 0) replay_->c.run.current_file.clear();
}

PickJob::~PickJob() = default;

long long PickJob::block_limit() const {
  return replay_->c.max_blocks;
}

PickResult pick(const MainState& st, float x, float y, float tolerance) {
  PickJob job(st);
  return job.run(x, y, tolerance);
}

PickResult PickJob::run(float x, float y, float tolerance) {
  PickResult result;
  MainState& c = replay_->c;
  if (c.run.current_file.empty() || cancelled_) return result;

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
  if (!found || cancelled_) return PickResult{};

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
