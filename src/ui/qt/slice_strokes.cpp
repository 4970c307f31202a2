#include "ui/qt/slice_strokes.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kolvex::qt {

// The courses meet after a line or two nearly always; only a run of
// sub-pixel steps that the slice and the queue leave out differently
// keeps them apart for longer.
std::size_t slice_kept_most = 4096;

SliceStrokes::SliceStrokes(double w, double h, const StrokeState& state, LineStyle style, int width,
                           bool keep, int bands)
    : w_(w), h_(h), bands_(bands), next_style_(style), next_width_(std::clamp(width, 1, 255)) {
  static_cast<StrokeState&>(*this) = state;
  keeping = keep;
  bins.resize(static_cast<std::size_t>(bands_));
  rows_.height = static_cast<int>(h);
}

void SliceStrokes::set_width(int pixels) {
  // As the queue takes it.
  next_width_ = std::clamp(pixels, 1, 255);
}

void SliceStrokes::add_stroke(const QPointF* p, std::size_t n, QRgb rgb, LineStyle style,
                              int width) {
  const auto index = static_cast<std::uint32_t>(strokes.size());
  const auto at = static_cast<std::uint32_t>(points.size());
  strokes.push_back(
      {at, static_cast<std::uint32_t>(n), rgb, style, static_cast<std::uint8_t>(width)});
  points.insert(points.end(), p, p + n);
  for (std::size_t i = 1; i < n; ++i) {
    int first, last;
    if (!DrawQueue::stripes_of(rows_, p[i - 1].y(), p[i].y(), width, first, last)) continue;
    last = std::min(last, first + bands_ - 1);  // each band once
    for (int s = first; s <= last; ++s)
      bins[static_cast<std::size_t>(s % bands_)].push_back(
          {index, at + static_cast<std::uint32_t>(i)});
  }
}

void SliceStrokes::sb_run() {
  add_stroke(run_.data(), run_.size(), run_rgb_, LineStyle::solid, run_width_);
}

void SliceStrokes::sb_line(double x1, double y1, double x2, double y2) {
  // A line that is no run's leaves no run open: the course is fixed.
  fixed_ = true;
  const QPointF ends[2] = {{x1, y1}, {x2, y2}};
  add_stroke(ends, 2, pen_rgb_, style_, width_);
}

void SliceStrokes::emit_open_run() {
  if (run_.size() >= 2)
    add_stroke(run_.data(), run_.size(), run_rgb_, LineStyle::solid, run_width_);
}

void SliceStrokes::keep_after(bool is_arc, float x1, float y1, float x2, float y2, std::size_t arc,
                              Color c) {
  kept.push_back(
      {is_arc, x1, y1, x2, y2, arc, c, style_, width_, course(), strokes.size(), run_.size()});
  if (fixed_ || kept.size() >= slice_kept_most) keeping = false;
}

void SliceStrokes::line(float x1, float y1, float x2, float y2, Color c) {
  command_pen(next_style_, next_width_, DrawMode::copy_pen);
  line_now(x1, y1, x2, y2, c);
  if (keeping) keep_after(false, x1, y1, x2, y2, 0, c);
}

void SliceStrokes::arc(const ScreenArc& a, Color c) {
  command_pen(next_style_, next_width_, DrawMode::copy_pen);
  struct Sink : ArcSink {
    SliceStrokes& s;
    Color colour;
    Sink(SliceStrokes& slice, Color c) : s(slice), colour(c) {}
    void polyline(const float* xy, std::size_t n) override { s.polyline_now(xy, n, colour); }
  } sink(*this, c);
  expand_screen_arc(a, sink);
  if (keeping) {
    kept_arcs.push_back(a);
    keep_after(true, 0, 0, 0, 0, kept_arcs.size() - 1, c);
  }
}

void SliceStrokes::redo(const Kept& k, const std::vector<ScreenArc>& arcs) {
  next_style_ = k.style;
  next_width_ = k.width;
  if (k.is_arc)
    arc(arcs[k.arc], k.colour);
  else
    line(k.x1, k.y1, k.x2, k.y2, k.colour);
}

QueueSlices::QueueSlices(DrawQueue& queue, const std::vector<LineStyle>& styles,
                         const std::vector<int>& widths, int threads, int bands,
                         std::function<void()> drawn)
    : queue_(queue),
      threads_(std::max(threads, 1)),
      bands_(std::max(bands, 1)),
      drawn_(std::move(drawn)),
      styles_(styles),
      widths_(widths) {
  // The image as the next line would find it.
  queue_.painter();
  w_ = queue_.image_.width();
  h_ = queue_.image_.height();
  slices_.reserve(styles.size());
  for (std::size_t k = 0; k < styles.size(); ++k) {
    if (k == 0)
      slices_.push_back(std::make_unique<SliceStrokes>(
          w_, h_, queue_.stroke_state(), queue_.next_style_, queue_.next_width_, false, bands_));
    else
      slices_.push_back(std::make_unique<SliceStrokes>(w_, h_, StrokeState{}, styles[k], widths[k],
                                                       true, bands_));
  }
  pieces_.push_back({slices_[0].get(), 0, 0});
}

bool QueueSlices::join(std::size_t k) {
  if (k == 1) carry_ = slices_[0]->state();
  if (restarted_ && restarted_at_ == k) {
    carry_ = restarted_->state();
    pieces_.push_back({restarted_.get(), 0, 0});
    joins_.push_back(std::move(restarted_));
    return true;
  }
  SliceStrokes& w = *slices_[k];
  auto j = std::make_unique<SliceStrokes>(w_, h_, carry_, LineStyle::solid, 1, false, bands_);
  // -1: the courses meet before the slice's first command (the slice
  // starts in the state StrokeState{}).
  std::ptrdiff_t met = j->state().course() == StrokeState{}.course() ? -1 : -2;
  for (std::size_t i = 0; met == -2 && i < w.kept.size(); ++i) {
    j->redo(w.kept[i], w.kept_arcs);
    if (j->state().course() == w.kept[i].after) met = static_cast<std::ptrdiff_t>(i);
  }
  if (met == -2) {
    if (!w.keeping) return false;
    // Every command was kept: the join drew the whole slice.
    carry_ = j->state();
    pieces_.push_back({j.get(), 0, 0});
    joins_.push_back(std::move(j));
    return true;
  }
  std::size_t strokes_then = 0, run_then = 0;
  if (met >= 0) {
    strokes_then = w.kept[static_cast<std::size_t>(met)].strokes_after;
    run_then = w.kept[static_cast<std::size_t>(met)].run_after;
  }
  // The open run as the join drew it, to its last vertex; the slice's
  // strokes go on from that vertex.
  j->emit_open_run();
  pieces_.push_back({j.get(), 0, 0});
  joins_.push_back(std::move(j));
  const std::size_t skip = run_then > 0 ? run_then - 1 : 0;
  carry_ = w.state();
  if (w.strokes.size() > strokes_then)
    pieces_.push_back({&w, strokes_then, skip});
  else  // the run open then is open still
    carry_.run_.erase(carry_.run_.begin(), carry_.run_.begin() + static_cast<std::ptrdiff_t>(skip));
  return true;
}

CanvasSlice& QueueSlices::restart(std::size_t k) {
  restarted_ =
      std::make_unique<SliceStrokes>(w_, h_, carry_, styles_[k], widths_[k], false, bands_);
  restarted_at_ = k;
  return *restarted_;
}

void QueueSlices::draw() {
  if (slices_.size() == 1) carry_ = slices_[0]->state();
  const PixelBuffer all = queue_.pixels();
  auto band = [&](int b) {
    for (const Piece& p : pieces_) {
      const SliceStrokes& from = *p.from;
      for (const SliceStrokes::Line& l : from.bins[static_cast<std::size_t>(b)]) {
        if (l.stroke < p.first) continue;
        const SliceStrokes::Stroke& k = from.strokes[l.stroke];
        if (l.stroke == p.first && l.end - k.first <= p.skip) continue;
        DrawQueue::draw_in_band(all, from.points[l.end - 1], from.points[l.end], k.rgb, k.style,
                                k.width, b, bands_);
      }
    }
  };
  std::atomic<int> next{0};
  auto thread = [&] {
    for (int b; (b = next.fetch_add(1)) < bands_;) band(b);
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < threads_; ++t) threads.emplace_back(thread);
  thread();
  for (std::thread& t : threads) t.join();
  // The queue goes on as after the last slice, with everything drawn dirty.
  StrokeState& q = queue_.stroke_state();
  StrokeState end = carry_;
  end.unite_dirty(q);
  for (const auto& s : slices_) end.unite_dirty(s->state());
  for (const auto& s : joins_) end.unite_dirty(s->state());
  q = std::move(end);
  if (!q.pen_dirty_) {
    queue_.make_pen();
    queue_.pen_lost_ = true;
  }
  if (drawn_) drawn_();
}

}  // namespace kolvex::qt
