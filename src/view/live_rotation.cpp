#include "view/live_rotation.h"

#include <chrono>
#include <utility>

#include "ui/main_state.h"

namespace kolvex {

namespace {

using Clock = std::chrono::steady_clock;

// A message of the recording (an "Address Error!" arc) would open a box at
// every frame of a drag; the release's redraw shows it as a run does.
class WithoutMessages : public PathSinkRelay {
 public:
  using PathSinkRelay::PathSinkRelay;
  void message(std::string_view) override {}
};

// What decides where the drawing lands on the canvas.
bool same_view(const ViewState& a, const ViewState& b) {
  return a.a1 == b.a1 && a.a2 == b.a2 && a.offset_x == b.offset_x && a.offset_y == b.offset_y &&
         a.scale == b.scale && a.canvas_width == b.canvas_width &&
         a.canvas_height == b.canvas_height && a.canvas_left == b.canvas_left;
}

}  // namespace

LiveRotation::LiveRotation(MainState& st) : st_(st) {}
LiveRotation::~LiveRotation() = default;

bool LiveRotation::can_follow() const {
  if (!st_.settings.live_slider || st_.run.running || !st_.geometry.holds(st_)) return false;
  const double t = st_.geometry.last_seconds();
  return t >= 0 && t < frame_seconds;
}

void LiveRotation::moved() {
  // A run sets sliders of its own (the lathe's fixed view); it draws them.
  if (st_.run.running) return;
  moved_ = true;
  moved_epoch_ = st_.geometry.epoch();
}

void LiveRotation::drop() {
  playback_.reset();
  spent_ = 0;
}

bool LiveRotation::frame() {
  GeometryCache& g = st_.geometry;
  // A run drew since: the canvas shows it, and the recording a playback
  // refers to may be gone.
  if (playback_ && (playback_epoch_ != g.epoch() || st_.run.running)) drop();
  if (moved_ && (moved_epoch_ != g.epoch() || st_.run.running)) moved_ = false;
  if (moved_) {
    moved_ = false;
    if (playback_) {
      // Superseded by a newer angle; what it took so far tells at least
      // that it is too slow to follow.
      if (spent_ >= frame_seconds) g.note_seconds(spent_);
      drop();
    }
    if (!can_follow()) return false;
    playback_ = g.playback();
    if (!playback_) return false;
    playback_epoch_ = g.epoch();
    view_ = st_.view;
    extents_ = Extents{};
    begun_ = false;
  } else if (playback_ && !same_view(view_, st_.view)) {
    // The view changed otherwise (the wheel): its own redraw follows.
    drop();
  }
  if (!playback_) return false;

  const Clock::time_point start = Clock::now();
  const auto budget =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slice_seconds));
  // The drawing widens extents of its own, from empty as a run after a
  // slider's release does; the state's stay those of the last run.
  std::swap(st_.extents, extents_);
  WithoutMessages sink(*st_.path);
  if (!begun_) {
    begun_ = true;
    sink.begin_run();
  }
  const bool done = playback_->play(sink, start + budget);
  if (done) sink.end_run();
  std::swap(st_.extents, extents_);
  spent_ += std::chrono::duration<double>(Clock::now() - start).count();
  if (!done) return true;
  g.note_seconds(spent_);
  drop();
  ++drawings_;
  return false;
}

}  // namespace kolvex
