#include "ui/qt/canvas.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace kolvex::qt {

void ClickLabel::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  e->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->pos());
  pressed_ = false;
  e->accept();
  if (click && on_click) on_click();
}

namespace {

// Liang-Barsky: clips the segment to the rectangle; false when nothing of
// it is inside. An end moved onto a side takes that side's coordinate
// exactly, so a line from -1e30 to 1e30 along a row stays on its row.
bool clip_segment(double& x1, double& y1, double& x2, double& y2, double xmin, double ymin,
                  double xmax, double ymax) {
  double t0 = 0, t1 = 1;
  int side0 = -1, side1 = -1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      if (r > t0) {
        t0 = r;
        side0 = i;
      }
    } else {
      if (r < t0) return false;
      if (r < t1) {
        t1 = r;
        side1 = i;
      }
    }
  }
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const double sides[4] = {xmin, xmax, ymin, ymax};
  auto end_at = [&](double t, int side, double& x, double& y) {
    if (side < 0) return;  // the end was inside
    if (side < 2) {
      x = sides[side];
      y = y1 + t * dy;
    } else {
      y = sides[side];
      x = x1 + t * dx;
    }
  };
  double nx1 = x1, ny1 = y1, nx2 = x2, ny2 = y2;
  end_at(t0, side0, nx1, ny1);
  end_at(t1, side1, nx2, ny2);
  x1 = std::clamp(nx1, xmin, xmax);
  y1 = std::clamp(ny1, ymin, ymax);
  x2 = std::clamp(nx2, xmin, xmax);
  y2 = std::clamp(ny2, ymin, ymax);
  return true;
}

// A margin around the image keeps the ends of clipped lines, and any pen
// width, off the visible pixels.
constexpr double clip_margin = 8;

}  // namespace

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
  // Not Qt::WA_OpaquePaintEvent, although every repaint covers its whole
  // region: Qt repaints an opaque widget on its own, without the widgets
  // above it, when it believes nothing overlaps it, and it believes that of
  // any widget a child of which was just moved (the axis labels move at
  // every view change). The canvas would then paint over the view buttons
  // and the bottom panel, which lie above it. A canvas that is not opaque
  // is always repainted together with whatever lies above it; the cost is
  // the window's background filled under each repaint.
  setAcceptDrops(true);
  image_ = QImage(1, 1, QImage::Format_RGB32);
  image_.fill(qcolor_of(back_));
  repaint_timer_.setSingleShot(true);
  repaint_timer_.setInterval(15);
  QObject::connect(&repaint_timer_, &QTimer::timeout, this, [this] { flush(); });
}

Canvas::~Canvas() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    work_ready_.notify_one();
    thread_.join();
  }
  end_painter();
}

// --- the drawing thread ---------------------------------------------------------

namespace {
constexpr std::size_t commands_per_batch = 16384;
constexpr std::size_t small_batch = 4096;
constexpr std::size_t batches_in_flight = 16;  // the run waits beyond this
}  // namespace

void Canvas::submit(const Command& c) {
  if (open_.commands.capacity() == 0) open_.commands.reserve(commands_per_batch);
  open_.commands.push_back(c);
  if (!repaint_armed_) {
    repaint_armed_ = true;
    repaint_timer_.start();
  }
  // A full batch goes to the drawing thread; so does a smaller one when the
  // thread has nothing to do, so that it never waits while lines pile up
  // here (the last of them would otherwise be drawn after the run).
  const std::size_t n = open_.commands.size();
  if (n >= commands_per_batch || (n >= small_batch && thread_idle_.load(std::memory_order_relaxed)))
    hand_over();
}

void Canvas::hand_over() {
  if (open_.commands.empty()) return;
  // The image grows to the widget's size as it is when the lines are
  // handed over (a widget that is not shown gets no resize event).
  if (width() != target_w_ || height() != target_h_) {
    finish();  // takes the new size, then draws what was open
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { drawing_thread(); });
  work_done_.wait(lock, [this] { return queue_.size() < batches_in_flight; });
  queue_.push_back(std::move(open_));
  if (!spare_.empty()) {
    open_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    open_ = {};
  }
  open_.clear();
  lock.unlock();
  work_ready_.notify_one();
}

void Canvas::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  work_done_.wait(lock, [this] { return queue_.empty() && !drawing_; });
  lock.unlock();
  // The thread is idle: the size it grows the image to may change, and
  // what was not handed over yet is drawn here.
  target_w_ = width();
  target_h_ = height();
  for (const Command& c : open_.commands) execute(c, open_);
  open_.clear();
}

bool Canvas::pause_drawing() {
  std::unique_lock<std::mutex> lock(mutex_);
  paused_ = true;
  pause_requested_.store(true, std::memory_order_relaxed);
  work_done_.wait(lock, [this] { return !drawing_ || parked_; });
  return drawing_ || !queue_.empty();
}

void Canvas::resume_drawing() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    pause_requested_.store(false, std::memory_order_relaxed);
  }
  work_ready_.notify_all();
}

void Canvas::drawing_thread() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return quit_ || (!paused_ && !queue_.empty()); });
    if (quit_) return;
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    drawing_ = true;
    thread_idle_.store(false, std::memory_order_relaxed);
    lock.unlock();
    for (std::size_t i = 0; i < batch.commands.size(); ++i) {
      // A repaint waits for a consistent image: between two commands
      // every few hundred, the thread stops for it.
      if ((i & 255) == 0 && pause_requested_.load(std::memory_order_relaxed)) {
        lock.lock();
        if (paused_) {
          parked_ = true;
          work_done_.notify_all();
          work_ready_.wait(lock, [this] { return !paused_ || quit_; });
          parked_ = false;
        }
        lock.unlock();
      }
      execute(batch.commands[i], batch);
    }
    batch.clear();
    lock.lock();
    spare_.push_back(std::move(batch));
    drawing_ = false;
    thread_idle_.store(queue_.empty(), std::memory_order_relaxed);
    work_done_.notify_all();
  }
}

void Canvas::execute(const Command& c, const Batch& batch) {
  if (c.style != style_ || c.width != width_ || c.mode != mode_) {
    style_ = c.style;
    width_ = c.width;
    mode_ = c.mode;
    pen_dirty_ = true;
  }
  switch (c.shape) {
    case Shape::line:
      line_now(c.x1, c.y1, c.x2, c.y2, c.colour);
      break;
    case Shape::rect:
      rect_now(c.x1, c.y1, c.x2, c.y2, c.colour);
      break;
    case Shape::arc: {
      for_each_arc_line(
          batch.arcs[static_cast<std::size_t>(c.x1)],
          [&](float x1, float y1, float x2, float y2) { line_now(x1, y1, x2, y2, c.colour); });
      break;
    }
  }
}

void Canvas::line(double x1, double y1, double x2, double y2, Color c) {
  submit({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
          static_cast<float>(y2), c, Shape::line, next_style_,
          static_cast<std::uint8_t>(next_width_), next_mode_});
}

void Canvas::arc(const ScreenArc& a, Color c) {
  // Exactly representable as a float: a batch holds far fewer arcs than 2^24.
  const auto index = static_cast<float>(open_.arcs.size());
  open_.arcs.push_back(a);
  submit({index, 0, 0, 0, c, Shape::arc, next_style_, static_cast<std::uint8_t>(next_width_),
          next_mode_});
}

void Canvas::rect(double x1, double y1, double x2, double y2, Color c) {
  submit({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
          static_cast<float>(y2), c, Shape::rect, next_style_,
          static_cast<std::uint8_t>(next_width_), next_mode_});
}

QPainter& Canvas::painter() {
  if (!painter_.isActive()) {
    fit_image();
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    pen_dirty_ = true;
  }
  return painter_;
}

void Canvas::end_painter() {
  draw_run();
  if (painter_.isActive()) painter_.end();
}

void Canvas::draw_run() {
  if (run_.empty()) return;
  if (run_tail_) run_.push_back(run_end_);
  if (run_rasterised_) {
    for (std::size_t i = 1; i < run_.size(); ++i)
      raster(run_[i - 1].x(), run_[i - 1].y(), run_[i].x(), run_[i].y(), run_rgb_, LineStyle::solid,
             run_width_);
  } else if (painter_.isActive()) {
    painter_.drawPolyline(run_.data(), static_cast<int>(run_.size()));
  }
  run_.clear();
  run_tail_ = false;
}

// A line one pixel wide: one pixel in every column (for a line steeper than
// 45 degrees, every row) whose centre the line passes, in the row where the
// line is at that centre; the pixel of the end point is left to the line
// that goes on from there, as the painter's flat-capped lines do. Dots and
// dash-dot-dot follow the painter's patterns (1 on, 2 off; 4 on, 2 off,
// 1 on, 2 off, 1 on, 2 off), counted in pixels from the start of the line.
// A redraw hands the canvas millions of these, which the painter's general
// path draws several times slower. Coordinates are pixels, already clipped
// to the image and its margin.
void Canvas::raster_line(double x1, double y1, double x2, double y2, QRgb rgb, LineStyle style) {
  // The pixels may be shared with a copy of the image handed out earlier:
  // that copy must keep what it showed. The painter then starts again on
  // the image's own pixels.
  if (!image_.isDetached()) end_painter();
  uchar* const bits = image_.bits();
  const qsizetype bpl = image_.bytesPerLine();
  const int w = image_.width(), h = image_.height();
  unsigned pattern = 1, period = 1;
  if (style == LineStyle::dot) {
    pattern = 0b001;
    period = 3;
  } else if (style == LineStyle::dashdotdot) {
    pattern = 0b001001001111;
    period = 12;
  }
  const bool steep = std::fabs(y2 - y1) > std::fabs(x2 - x1);
  // Walk the major axis a (x, or y when steep); b is the other one.
  const double a1 = steep ? y1 : x1, a2 = steep ? y2 : x2;
  const double b1 = steep ? x1 : y1, b2 = steep ? x2 : y2;
  if (a1 == a2) return;
  const double slope = (b2 - b1) / (a2 - a1);
  const int a_size = steep ? h : w, b_size = steep ? w : h;
  // Centres k + 0.5 within [a1, a2) going up, (a2, a1] going down.
  const int dir = a2 > a1 ? 1 : -1;
  const int first =
      dir > 0 ? static_cast<int>(std::ceil(a1 - 0.5)) : static_cast<int>(std::floor(a1 - 0.5));
  const int stop =
      dir > 0 ? static_cast<int>(std::ceil(a2 - 0.5)) : static_cast<int>(std::floor(a2 - 0.5));
  // Only the part of the line within the image; the dash phase still
  // counts from its start.
  int lo = first, hi = stop;  // k in [lo, hi) going up, (hi, lo] going down
  if (dir > 0) {
    lo = std::max(lo, 0);
    hi = std::min(hi, a_size);
    if (lo >= hi) return;
  } else {
    lo = std::min(lo, a_size - 1);
    hi = std::max(hi, -1);
    if (lo <= hi) return;
  }
  unsigned phase = static_cast<unsigned>(std::abs(lo - first)) % period;
  // floor by truncation: every b here lies above -offset (the image's margin
  // is a few pixels).
  constexpr double offset = 65536;
  const double b0 = b1 - (a1 - 0.5) * slope + offset;
  for (int k = lo; k != hi; k += dir) {
    const bool on = (pattern >> phase) & 1u;
    if (++phase == period) phase = 0;
    if (!on) continue;
    const int j = static_cast<int>(b0 + k * slope) - static_cast<int>(offset);
    if (static_cast<unsigned>(j) >= static_cast<unsigned>(b_size)) continue;
    if (steep)
      reinterpret_cast<QRgb*>(bits + k * bpl)[j] = rgb;
    else
      reinterpret_cast<QRgb*>(bits + j * bpl)[k] = rgb;
  }
}

// A line of the given width with round ends: every pixel whose centre lies
// within half the width of the segment, found row by row (the shape is
// convex, so each row is one run of pixels). A centre exactly on the edge
// counts on the top and left sides only, as the painter's fill does.
void Canvas::raster_wide_line(double x1, double y1, double x2, double y2, QRgb rgb, int width) {
  if (!image_.isDetached()) end_painter();
  uchar* const bits = image_.bits();
  const qsizetype bpl = image_.bytesPerLine();
  const int w = image_.width(), h = image_.height();
  const double r = width / 2.0, r2 = r * r;
  const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
  const int row0 = std::max(0, static_cast<int>(std::floor(std::min(y1, y2) - r - 0.5)));
  const int row1 = std::min(h - 1, static_cast<int>(std::ceil(std::max(y1, y2) + r - 0.5)));
  // Half-open on the right: a centre at exactly xr is left out.
  auto widen = [](double& lo, double& hi, double a, double b) {
    if (a < lo) lo = a;
    if (b > hi) hi = b;
  };
  for (int j = row0; j <= row1; ++j) {
    const double cy = j + 0.5;
    double lo = INFINITY, hi = -INFINITY;
    // The two round ends.
    for (const double* e : {&x1, &x2}) {
      const double ey = e == &x1 ? y1 : y2, d = cy - ey;
      if (d * d < r2 || (d * d == r2 && d < 0)) {
        const double half = std::sqrt(r2 - d * d);
        widen(lo, hi, *e - half, *e + half);
      }
    }
    // The band between them: points at distance below r from the line,
    // whose projection falls within the segment.
    if (len2 > 0) {
      const double len = std::sqrt(len2);
      double t_lo = -INFINITY, t_hi = INFINITY;  // x range of the band on this row
      if (dy != 0) {
        // |(x - x1) dy - (cy - y1) dx| / len < r
        const double base = x1 + (cy - y1) * dx / dy, spread = r * len / std::fabs(dy);
        t_lo = base - spread;
        t_hi = base + spread;
      } else if (!(std::fabs(cy - y1) < r || (std::fabs(cy - y1) == r && cy < y1))) {
        t_lo = INFINITY;
      }
      // 0 <= ((x - x1) dx + (cy - y1) dy) / len2 <= 1
      double p_lo = -INFINITY, p_hi = INFINITY;
      if (dx != 0) {
        const double a = x1 - (cy - y1) * dy / dx, b = a + len2 / dx;
        p_lo = std::min(a, b);
        p_hi = std::max(a, b);
      } else {
        const double t = (cy - y1) * dy / len2;
        if (t < 0 || t > 1) p_lo = INFINITY;
      }
      const double lo_b = std::max(t_lo, p_lo), hi_b = std::min(t_hi, p_hi);
      if (lo_b <= hi_b) widen(lo, hi, lo_b, hi_b);
    }
    if (!(lo <= hi)) continue;
    // Centres i + 0.5 in [lo, hi).
    const int i0 = std::max(0, static_cast<int>(std::ceil(lo - 0.5)));
    const int i1 = std::min(w, static_cast<int>(std::ceil(hi - 0.5)));
    QRgb* const line = reinterpret_cast<QRgb*>(bits + j * bpl);
    for (int i = i0; i < i1; ++i) line[i] = rgb;
  }
}

void Canvas::apply_pen(Color c) {
  QPainter& p = painter();
  if (pen_dirty_) {
    draw_run();
    pen_ = QPen();
    pen_.setWidth(width_);
    // Wider lines are always solid: the dash pattern would scale with the
    // width otherwise.
    Qt::PenStyle style = Qt::SolidLine;
    if (width_ <= 1) {
      if (style_ == LineStyle::dot) style = Qt::DotLine;
      if (style_ == LineStyle::dashdotdot) style = Qt::DashDotDotLine;
    }
    pen_.setStyle(style);
    pen_.setCapStyle(width_ <= 1 ? Qt::FlatCap : Qt::RoundCap);
    pen_.setJoinStyle(Qt::RoundJoin);
    p.setCompositionMode(mode_ == DrawMode::invert ? QPainter::RasterOp_NotDestination
                                                   : QPainter::CompositionMode_SourceOver);
    pen_dirty_ = false;
    pen_.setColor(qcolor_of(c));
    pen_bgr_ = c;
    pen_rgb_ = qcolor_of(c).rgb();
    p.setPen(pen_);
    return;
  }
  if (pen_bgr_ != c) {
    draw_run();
    pen_bgr_ = c;
    pen_rgb_ = qcolor_of(c).rgb();
    pen_.setColor(qcolor_of(c));
    p.setPen(pen_);
  }
}

void Canvas::mark_dirty(double x1, double y1, double x2, double y2) {
  if (dirty_x1_ < dirty_x0_) {
    dirty_x0_ = dirty_x1_ = x1;
    dirty_y0_ = dirty_y1_ = y1;
  }
  dirty_x0_ = std::min({dirty_x0_, x1, x2});
  dirty_x1_ = std::max({dirty_x1_, x1, x2});
  dirty_y0_ = std::min({dirty_y0_, y1, y2});
  dirty_y1_ = std::max({dirty_y1_, y1, y2});
}

void Canvas::flush() {
  hand_over();
  // Lines still waiting for the drawing thread get a repaint of their own.
  repaint_armed_ = pause_drawing();
  if (repaint_armed_) repaint_timer_.start();
  if (dirty_x1_ < dirty_x0_) {
    resume_drawing();
    return;
  }
  const int m = 3 + 2;  // the widest pen and a pixel of rounding
  update(QRect(QPoint(static_cast<int>(std::floor(dirty_x0_)) - m,
                      static_cast<int>(std::floor(dirty_y0_)) - m),
               QPoint(static_cast<int>(std::ceil(dirty_x1_)) + m,
                      static_cast<int>(std::ceil(dirty_y1_)) + m)));
  dirty_x0_ = 1;
  dirty_x1_ = 0;
  resume_drawing();
}

void Canvas::show_drawn() {
  finish();
  flush();
}

void Canvas::set_highlight(std::vector<std::array<float, 4>> segments) {
  highlight_ = std::move(segments);
  update();
}

QImage Canvas::picture() {
  finish();
  flush();
  return grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Canvas::clear() {
  finish();
  highlight_.clear();
  run_.clear();
  run_tail_ = false;
  end_painter();
  fit_image();
  image_.fill(qcolor_of(back_));
  dirty_x0_ = 1;
  dirty_x1_ = 0;
  repaint_timer_.stop();
  repaint_armed_ = false;
  update();
}

void Canvas::set_back_color(Color c) {
  back_ = c;
  clear();
}

void Canvas::line_now(double x1, double y1, double x2, double y2, Color c) {
  x1 /= twips_per_pixel;
  y1 /= twips_per_pixel;
  x2 /= twips_per_pixel;
  y2 /= twips_per_pixel;
  painter();
  const QPointF a(x1, y1), b(x2, y2);
  const double w = image_.width(), h = image_.height();
  // Nearly every segment lies inside the image and needs no clipping (a
  // point that is not finite fails these tests too).
  bool clipped = false;
  if (!(x1 >= 0 && x1 <= w && x2 >= 0 && x2 <= w && y1 >= 0 && y1 <= h && y2 >= 0 && y2 <= h)) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
      return;
    if (!clip_segment(x1, y1, x2, y2, -clip_margin, -clip_margin, w + clip_margin, h + clip_margin))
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
    if (rasterised())
      raster(x1, y1, x2, y2, pen_rgb_, style_, width_);
    else
      painter().drawLine(QLineF(x1, y1, x2, y2));
  }
  mark_dirty(x1, y1, x2, y2);
}

void Canvas::rect_now(double x1, double y1, double x2, double y2, Color c) {
  double v[4] = {x1 / twips_per_pixel, y1 / twips_per_pixel, x2 / twips_per_pixel,
                 y2 / twips_per_pixel};
  for (double& d : v)
    if (!std::isfinite(d)) return;
  painter();
  // An axis-parallel outline can be clamped to the margin without changing
  // any visible pixel.
  const double hi[4] = {image_.width() + clip_margin, image_.height() + clip_margin,
                        image_.width() + clip_margin, image_.height() + clip_margin};
  for (int i = 0; i < 4; ++i) v[i] = std::clamp(v[i], -clip_margin, hi[i]);
  const double left = std::min(v[0], v[2]), right = std::max(v[0], v[2]);
  const double top = std::min(v[1], v[3]), bottom = std::max(v[1], v[3]);
  apply_pen(c);
  draw_run();
  painter().drawRect(QRectF(left, top, right - left, bottom - top));
  mark_dirty(left, top, right, bottom);
}

void Canvas::set_style(LineStyle s) {
  next_style_ = s;
}

void Canvas::set_width(int pixels) {
  // Wider than any pen the program asks for is no wider on the screen.
  next_width_ = std::clamp(pixels, 1, 255);
}

void Canvas::set_draw_mode(DrawMode m) {
  next_mode_ = m;
}

void Canvas::set_overlay_line(int i, float x1, float y1, float x2, float y2) {
  OverlayLine& l = overlay_[static_cast<std::size_t>(i)];
  l.x1 = x1;
  l.y1 = y1;
  l.x2 = x2;
  l.y2 = y2;
  update();
}

void Canvas::set_overlay_visible(int i, bool on) {
  overlay_[static_cast<std::size_t>(i)].visible = on;
  update();
}

const QImage& Canvas::image() {
  finish();
  end_painter();
  fit_image();
  return image_;
}

void Canvas::paintEvent(QPaintEvent* e) {
  pause_drawing();
  struct Resume {
    Canvas* c;
    ~Resume() { c->resume_drawing(); }
  } resume{this};
  target_w_ = width();
  target_h_ = height();
  end_painter();
  fit_image();
  QPainter p(this);
  const QRect r = e->rect();
  p.fillRect(r, qcolor_of(back_));
  p.drawImage(r.topLeft(), image_, r);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(255, 0, 0), 1));
  for (const OverlayLine& l : overlay_) {
    if (!l.visible) continue;
    double x1 = l.x1 / twips_per_pixel, y1 = l.y1 / twips_per_pixel;
    double x2 = l.x2 / twips_per_pixel, y2 = l.y2 / twips_per_pixel;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
      continue;
    if (clip_segment(x1, y1, x2, y2, -clip_margin, -clip_margin, width() + clip_margin,
                     height() + clip_margin))
      p.drawLine(QLineF(x1, y1, x2, y2));
  }
  if (!highlight_.empty()) {
    // The complement of the background stands out on any background.
    p.setPen(QPen(qcolor_of(~back_ & 0xFFFFFF), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& h : highlight_) {
      double x1 = h[0] / twips_per_pixel, y1 = h[1] / twips_per_pixel;
      double x2 = h[2] / twips_per_pixel, y2 = h[3] / twips_per_pixel;
      if (clip_segment(x1, y1, x2, y2, -clip_margin, -clip_margin, width() + clip_margin,
                       height() + clip_margin))
        p.drawLine(QLineF(x1, y1, x2, y2));
    }
  }
}

void Canvas::resizeEvent(QResizeEvent*) {
  finish();
  fit_image();
}

void Canvas::fit_image() {
  // The image only grows, so a window made smaller and then larger again
  // still shows what was drawn. A widget that is not shown gets no resize
  // event, so drawing checks this too.
  if (image_.width() >= target_w_ && image_.height() >= target_h_) return;
  const int w = std::max(image_.width(), target_w_), h = std::max(image_.height(), target_h_);
  end_painter();
  QImage grown(w, h, QImage::Format_RGB32);
  grown.fill(qcolor_of(back_));
  {
    QPainter p(&grown);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
  }
  image_ = std::move(grown);
}

namespace {

float twips(double px) {
  return static_cast<float>(px * twips_per_pixel);
}

}  // namespace

void Canvas::mousePressEvent(QMouseEvent* e) {
  MouseButton b;
  switch (e->button()) {
    case Qt::LeftButton:
      b = MouseButton::left;
      break;
    case Qt::RightButton:
      b = MouseButton::right;
      break;
    case Qt::MiddleButton:
      b = MouseButton::middle;
      break;
    default:
      return;
  }
  e->accept();
  if (on_mouse_down) on_mouse_down(b, twips(e->position().x()), twips(e->position().y()));
}

void Canvas::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  if (on_mouse_move) on_mouse_move(twips(e->position().x()), twips(e->position().y()));
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (on_mouse_up) on_mouse_up(twips(e->position().x()), twips(e->position().y()));
}

namespace {

std::vector<std::string> local_files(const QMimeData* m) {
  std::vector<std::string> paths;
  if (!m || !m->hasUrls()) return paths;
  for (const QUrl& u : m->urls())
    if (u.isLocalFile() && !u.toLocalFile().isEmpty())
      paths.push_back(QFile::encodeName(u.toLocalFile()).toStdString());
  return paths;
}

}  // namespace

void Canvas::dragEnterEvent(QDragEnterEvent* e) {
  if (!local_files(e->mimeData()).empty()) e->acceptProposedAction();
}

void Canvas::dragMoveEvent(QDragMoveEvent* e) {
  if (!local_files(e->mimeData()).empty()) e->acceptProposedAction();
}

void Canvas::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths = local_files(e->mimeData());
  if (paths.empty()) return;  // text, links and the like: not for us
  e->acceptProposedAction();
  if (on_drop) on_drop(paths);
}

}  // namespace kolvex::qt
