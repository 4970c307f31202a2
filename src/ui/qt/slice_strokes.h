// The window canvas's side of a drawing spread over threads (see
// CanvasSlices in ui/platform.h and PathDrawing::draw_sliced): each slice
// turns its lines and arcs into strokes with the draw queue's stroke
// builder, on its own thread, into stroke lists of its own.
//
// Slice 0 starts in the queue's state and is exact from its first line.
// A slice k > 0 starts knowing only its pen: an empty run, its pen to be
// set. Its first commands may be drawn otherwise than the queue would (a
// run that would have gone on from slice k - 1, a vertex left out or
// not), but only until its course (StrokeState::Course) is the one the
// queue would be in: from then on it draws what the queue would. So the
// slice keeps its first commands and its course after each of them; the
// join (in order) takes the state slice k - 1 ended in, draws those
// commands again from it until the two courses meet, and takes the
// slice's own strokes from there on: the open run as the join drew it up
// to its last vertex, then the slice's strokes from that vertex on (a
// polyline drawn as two strokes that share a vertex sets the pixels of
// one). The slice keeps its commands until one of them leaves a course
// that no earlier command can change (a line that is no run's, or a pen
// change once its pen was set), so the courses meet at the latest there;
// past a bound it stops keeping them, and a slice whose courses did not
// meet is drawn again from the state before it (CanvasSlices::restart).
//
// The strokes are then drawn in order by threads of their own, each into
// its stripes of rows, and the queue goes on in the state of the last
// slice.
#pragma once

#include <QPointF>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "ui/platform.h"
#include "ui/qt/draw_queue.h"
#include "ui/qt/stroke_builder.h"

namespace kolvex::qt {

// Commands a slice keeps at most for the join (settable for tests: a small
// bound makes slices whose courses do not meet in time, drawn again).
extern std::size_t slice_kept_most;

class SliceStrokes : public CanvasSlice, public StrokeBuilder<SliceStrokes> {
 public:
  using Stroke = DrawQueue::Stroke;
  // A slice drawing into an image of w x h pixels, from `state`, with the
  // next lines drawn in `style` and `width`; `keep`: keeps its first
  // commands for the join.
  // Its strokes' lines are sorted out by the stripes of `bands` bands of
  // an image `h` rows high as they come (on the slice's thread).
  SliceStrokes(double w, double h, const StrokeState& state, LineStyle style, int width, bool keep,
               int bands);

  void line(float x1, float y1, float x2, float y2, Color c) override;
  void arc(const ScreenArc& a, Color c) override;
  void set_style(LineStyle s) override { next_style_ = s; }
  void set_width(int pixels) override;

  // The open run drawn up to its last vertex as it is (no tail).
  void emit_open_run();

  const StrokeState& state() const { return *this; }
  StrokeState& state() { return *this; }

  std::vector<Stroke> strokes;
  std::vector<QPointF> points;  // pixels
  // Per band, the lines that reach its stripes, in order: the stroke and
  // the index in `points` of the line's end.
  struct Line {
    std::uint32_t stroke, end;
  };
  std::vector<std::vector<Line>> bins;

  // The commands kept, and after each of them the course and how many
  // strokes there were and how long the open run was.
  struct Kept {
    bool is_arc;
    float x1, y1, x2, y2;  // a line's, twips
    std::size_t arc;       // an arc's index in kept_arcs
    Color colour;
    LineStyle style;
    int width;
    Course after;
    std::size_t strokes_after, run_after;
  };
  std::vector<Kept> kept;
  std::vector<ScreenArc> kept_arcs;
  // Still keeping at the slice's end: every command was kept.
  bool keeping = false;
  // Draws a kept command again (the join's).
  void redo(const Kept& k, const std::vector<ScreenArc>& arcs);

 private:
  friend class StrokeBuilder<SliceStrokes>;
  void sb_prepare() {}
  double sb_width() const { return w_; }
  double sb_height() const { return h_; }
  static bool sb_ready() { return true; }
  void sb_pen(bool) {
    if (pen_set_) fixed_ = true;
    pen_set_ = true;
  }
  void sb_pen_kept() { pen_set_ = true; }
  void sb_run();
  void sb_line(double x1, double y1, double x2, double y2);
  void add_stroke(const QPointF* p, std::size_t n, QRgb rgb, LineStyle style, int width);
  void keep_after(bool is_arc, float x1, float y1, float x2, float y2, std::size_t arc, Color c);

  double w_, h_;
  int bands_;
  PixelBuffer rows_;  // only its height: where the stripes end
  LineStyle next_style_;
  int next_width_;
  bool pen_set_ = false;
  bool fixed_ = false;  // a course no earlier command can change was reached
};

// The queue's CanvasSlices.
class QueueSlices : public CanvasSlices {
 public:
  // `threads` set the pixels, in `bands` sets of stripes.
  QueueSlices(DrawQueue& queue, const std::vector<LineStyle>& styles,
              const std::vector<int>& widths, int threads, int bands, std::function<void()> drawn);
  CanvasSlice& slice(std::size_t k) override { return *slices_[k]; }
  bool join(std::size_t k) override;
  CanvasSlice& restart(std::size_t k) override;
  void draw() override;

 private:
  struct Piece {
    const SliceStrokes* from;
    std::size_t first, skip;  // from stroke `first` on, its first `skip` points left out
  };
  DrawQueue& queue_;
  int threads_, bands_;
  std::function<void()> drawn_;
  std::vector<LineStyle> styles_;
  std::vector<int> widths_;
  double w_ = 1, h_ = 1;
  std::vector<std::unique_ptr<SliceStrokes>> slices_;
  // What the joins drew themselves, and the states between slices.
  std::vector<std::unique_ptr<SliceStrokes>> joins_;
  std::vector<Piece> pieces_;
  StrokeState carry_;  // the state the last slice joined ended in
  std::unique_ptr<SliceStrokes> restarted_;
  std::size_t restarted_at_ = 0;
};

}  // namespace kolvex::qt
