// How canvas commands become strokes: twips to pixels, clipping to the
// image and its margin, the pen, runs of connected solid segments merged
// into one polyline, vertices closer than half a pixel to the last one
// kept left out, the dirty rectangle. The draw queue's thread draws with
// it, and so do the slices of a drawing spread over threads
// (slice_strokes.h): one set of rules, so that a slice makes the very
// strokes the queue would.
//
// A CRTP base: Owner supplies where the strokes go and what the pen means
// to a painter (the draw queue has one, a slice only gathers strokes):
//   void sb_prepare();              before a line: the image as it is drawn into
//   double sb_width(), sb_height(); the image's size, pixels
//   bool sb_ready();                whether a chord may go straight into the run
//   void sb_pen(bool whole);        the pen changed (whole: style or width too)
//   void sb_pen_kept();             the pen stays as it is
//   void sb_run();                  run_ is to be drawn (at least two points)
//   void sb_line(double x1, double y1, double x2, double y2);  a line outside any run
#pragma once

#include <QPointF>
#include <QRgb>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/basic_types.h"
#include "common/clip.h"
#include "ui/platform.h"
#include "ui/qt/qt_color.h"
#include "ui/qt/rasteriser.h"

namespace kolvex::qt {

constexpr double twips_per_pixel = 15;

// The stroke rules' state: the pen as drawn, the open run and what was
// drawn (course() is the part of it that decides how what follows is
// drawn).
struct StrokeState {
  std::vector<QPointF> run_;
  QPointF run_end_;
  bool run_tail_ = false;
  bool run_rasterised_ = false;  // how the run is drawn, fixed at its start
  int run_width_ = 1;
  QRgb run_rgb_ = 0;
  LineStyle style_ = LineStyle::solid;
  int width_ = 1;
  DrawMode mode_ = DrawMode::copy_pen;
  bool pen_dirty_ = true;
  Color pen_bgr_ = 0;  // the colour of the pen
  QRgb pen_rgb_ = 0;   // the same as an image pixel
  // What was drawn since it was last taken, in pixels (empty while
  // dirty_x1_ < dirty_x0_); kept as plain numbers because it grows by every
  // chord of every arc.
  double dirty_x0_ = 1, dirty_y0_ = 1, dirty_x1_ = 0, dirty_y1_ = 0;

  // What of the state decides how the commands that follow are drawn:
  // two builders whose courses are equal draw what follows alike. The
  // vertices of the open run before its last one only matter to whoever
  // draws the run; with no run open, none of the run's fields matter.
  struct Course {
    bool run_open = false;
    QPointF run_last, run_end;
    bool run_tail = false, run_rasterised = false;
    int run_width = 1;
    QRgb run_rgb = 0;
    LineStyle style = LineStyle::solid;
    int width = 1;
    DrawMode mode = DrawMode::copy_pen;
    bool pen_dirty = true;
    Color pen_bgr = 0;
    QRgb pen_rgb = 0;
    // Exact: QPointF's own comparison allows for rounding.
    bool operator==(const Course& o) const {
      auto same = [](const QPointF& a, const QPointF& b) {
        return a.x() == b.x() && a.y() == b.y();
      };
      return run_open == o.run_open && same(run_last, o.run_last) && same(run_end, o.run_end) &&
             run_tail == o.run_tail && run_rasterised == o.run_rasterised &&
             run_width == o.run_width && run_rgb == o.run_rgb && style == o.style &&
             width == o.width && mode == o.mode && pen_dirty == o.pen_dirty &&
             pen_bgr == o.pen_bgr && pen_rgb == o.pen_rgb;
    }
  };
  Course course() const {
    Course c;
    c.run_open = !run_.empty();
    if (c.run_open) {
      c.run_last = run_.back();
      c.run_end = run_end_;
      c.run_tail = run_tail_;
      c.run_rasterised = run_rasterised_;
      c.run_width = run_width_;
      c.run_rgb = run_rgb_;
    }
    c.style = style_;
    c.width = width_;
    c.mode = mode_;
    c.pen_dirty = pen_dirty_;
    c.pen_bgr = pen_bgr_;
    c.pen_rgb = pen_rgb_;
    return c;
  }
  void unite_dirty(const StrokeState& o) {
    if (o.dirty_x1_ < o.dirty_x0_) return;
    mark_dirty(o.dirty_x0_, o.dirty_y0_, o.dirty_x1_, o.dirty_y1_);
  }
  void mark_dirty(double x1, double y1, double x2, double y2) {
    if (dirty_x1_ < dirty_x0_) {
      dirty_x0_ = dirty_x1_ = x1;
      dirty_y0_ = dirty_y1_ = y1;
    }
    dirty_x0_ = std::min({dirty_x0_, x1, x2});
    dirty_x1_ = std::max({dirty_x1_, x1, x2});
    dirty_y0_ = std::min({dirty_y0_, y1, y2});
    dirty_y1_ = std::max({dirty_y1_, y1, y2});
  }
};

template <class Owner>
class StrokeBuilder : protected StrokeState {
 protected:
  Owner& owner() { return static_cast<Owner&>(*this); }

  // A command's pen as it comes: style, width, mode.
  void command_pen(LineStyle style, int width, DrawMode mode) {
    if (style != style_ || width != width_ || mode != mode_) {
      style_ = style;
      width_ = width;
      mode_ = mode;
      pen_dirty_ = true;
    }
  }

  // Lines in copy pen are set into the image by the rasteriser; inverted
  // lines and rectangles go through the painter.
  bool rasterised() const { return mode_ == DrawMode::copy_pen; }

  void apply_pen(Color c) {
    if (pen_dirty_) {
      draw_run();
      pen_dirty_ = false;
      pen_bgr_ = c;
      pen_rgb_ = qcolor_of(c).rgb();
      owner().sb_pen(true);
      return;
    }
    owner().sb_pen_kept();
    if (pen_bgr_ != c) {
      draw_run();
      pen_bgr_ = c;
      pen_rgb_ = qcolor_of(c).rgb();
      owner().sb_pen(false);
    }
  }

  void draw_run() {
    if (run_.empty()) return;
    if (run_tail_) run_.push_back(run_end_);
    if (run_.size() < 2) {  // a run kept open at a repaint that went no further
      run_.clear();
      return;
    }
    owner().sb_run();
    run_.clear();
    run_tail_ = false;
  }

  void line_now(double x1, double y1, double x2, double y2, Color c) {
    x1 /= twips_per_pixel;
    y1 /= twips_per_pixel;
    x2 /= twips_per_pixel;
    y2 /= twips_per_pixel;
    owner().sb_prepare();
    const QPointF a(x1, y1), b(x2, y2);
    const double w = owner().sb_width(), h = owner().sb_height();
    // Nearly every segment lies inside the image and needs no clipping (a
    // point that is not finite fails these tests too).
    bool clipped = false;
    if (!(x1 >= 0 && x1 <= w && x2 >= 0 && x2 <= w && y1 >= 0 && y1 <= h && y2 >= 0 && y2 <= h)) {
      // Of the rest, most lie wholly beyond one side of the margin: by a
      // pixel, and near enough that the clipper's quotients cannot round
      // onto that side, it rejects them too.
      constexpr double near = 1e6;
      auto below = [](double a, double b, double edge) {
        return a < edge - 1 && b < edge - 1 && a > -near && b > -near;
      };
      auto above = [](double a, double b, double edge) {
        return a > edge + 1 && b > edge + 1 && a < near && b < near;
      };
      if (below(x1, x2, -clip_margin) || above(x1, x2, w + clip_margin) ||
          below(y1, y2, -clip_margin) || above(y1, y2, h + clip_margin))
        return;
      if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
      if (!clip_segment(x1, y1, x2, y2, -clip_margin, -clip_margin, w + clip_margin,
                        h + clip_margin))
        return;
      clipped = a != QPointF(x1, y1) || b != QPointF(x2, y2);
    }
    apply_pen(c);
    // Dash patterns would run on across the vertices of a polyline, and in
    // invert mode a shared vertex must be inverted twice: only solid lines
    // drawn in copy pen go into a run.
    const bool solid = width_ > 1 || style_ == LineStyle::solid;
    if (!clipped && solid && mode_ == DrawMode::copy_pen) {
      if (!run_.empty() && a == run_end_) {
        run_end_ = b;
        const QPointF d = b - run_.back();
        run_tail_ = std::fabs(d.x()) < 0.5 && std::fabs(d.y()) < 0.5;
        if (!run_tail_) run_.push_back(b);
      } else {
        draw_run();
        run_.assign({a, b});
        run_end_ = b;
        run_tail_ = false;
        run_rasterised_ = rasterised();
        run_width_ = width_;
        run_rgb_ = pen_rgb_;
      }
    } else {
      draw_run();
      owner().sb_line(x1, y1, x2, y2);
    }
    mark_dirty(x1, y1, x2, y2);
  }

  // Connected lines, xy the points in twips (an arc's chords).
  void polyline_now(const float* xy, std::size_t points, Color c) {
    // Chord after chord as line_now() takes them; a chord that continues
    // the run, inside the image, with the pen already set, is what nearly
    // every chord of an arc is, and line_now() would only append its end to
    // the run: that is done here without the rest.
    const double w = owner().sb_width(), h = owner().sb_height();
    for (std::size_t i = 1; i < points; ++i) {
      const double x1 = xy[2 * i - 2], y1 = xy[2 * i - 1], x2 = xy[2 * i], y2 = xy[2 * i + 1];
      const QPointF a(x1 / twips_per_pixel, y1 / twips_per_pixel);
      const QPointF b(x2 / twips_per_pixel, y2 / twips_per_pixel);
      const bool appends = !run_.empty() && a.x() == run_end_.x() && a.y() == run_end_.y() &&
                           b.x() >= 0 && b.x() <= w && b.y() >= 0 && b.y() <= h && !pen_dirty_ &&
                           pen_bgr_ == c && mode_ == DrawMode::copy_pen &&
                           (width_ > 1 || style_ == LineStyle::solid) && owner().sb_ready();
      if (!appends) {
        line_now(x1, y1, x2, y2, c);
        continue;
      }
      run_end_ = b;
      const QPointF d = b - run_.back();
      run_tail_ = std::fabs(d.x()) < 0.5 && std::fabs(d.y()) < 0.5;
      if (!run_tail_) run_.push_back(b);
      mark_dirty(a.x(), a.y(), b.x(), b.y());
    }
  }

  // The run drawn as far as it is final, and kept open from its last vertex.
  void draw_run_so_far() {
    // A run the painter draws is a polyline whose joins depend on its
    // points; only rasterised runs, drawn segment by segment, can be split.
    if (run_.size() < 2 || !run_rasterised_) return;
    // The last vertex is final; what lies beyond it (a tail shorter than
    // half a pixel) may still merge with the next segment.
    const QPointF last = run_.back(), end = run_end_;
    const bool tail = run_tail_;
    run_tail_ = false;
    draw_run();
    run_.push_back(last);
    run_end_ = end;
    run_tail_ = tail;
  }
};

}  // namespace kolvex::qt
