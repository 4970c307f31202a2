// Picture1, the canvas: a persistent image that everything drawn goes
// into, repainted from it whenever the widget is exposed, so the drawing
// survives other windows, repaints and resizes. The axis indicator's three
// lines are drawn above the image, and the displays Text1 to Text6 are
// child widgets above it; clearing the image leaves all of them in place.
//
// Coordinates arrive in twips (15 to a logical pixel). Lines are clipped to
// the image in double precision before they reach the painter, so a path
// far outside the view (or a non-finite point, which is skipped) costs
// nothing and cannot overflow the rasteriser.
//
// Lines and rectangles are drawn into the image by a thread of the
// canvas's own, in the order they came, while the run that hands them over
// goes on computing the next ones: a redraw of a long program hands over
// millions. Everything that looks at the image (a repaint, image(), a
// clear, a resize) first waits until every line handed over is drawn.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/platform.h"
#include "ui/qt/qt_color.h"
#include "view/mouse.h"
#include "view/screen_arc.h"

namespace kolvex::qt {

constexpr double twips_per_pixel = 15;

// A label that reports a click of the left button (Text1 opens the scale
// entry this way).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> on_click;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  bool pressed_ = false;
};

class Canvas : public QWidget {
 public:
  explicit Canvas(QWidget* parent);
  ~Canvas() override;

  // --- drawing, in twips ----------------------------------------------------
  void clear();
  void line(double x1, double y1, double x2, double y2, Color c);
  // An arc whose lines the drawing thread makes (expand_screen_arc).
  void arc(const ScreenArc& a, Color c);
  void rect(double x1, double y1, double x2, double y2, Color c);
  void set_style(LineStyle s);
  void set_width(int pixels);
  void set_draw_mode(DrawMode m);
  void set_persistent(bool on) { persistent_ = on; }
  bool persistent() const { return persistent_; }
  // The background: the canvas is cleared to it.
  void set_back_color(Color c);
  Color back_color() const { return back_; }

  // The axis indicator's lines Line1 to Line3 (index 0 to 2), twips.
  void set_overlay_line(int i, float x1, float y1, float x2, float y2);
  void set_overlay_visible(int i, bool on);
  struct OverlayLine {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool visible = true;
  };
  const OverlayLine& overlay_line(int i) const { return overlay_[static_cast<std::size_t>(i)]; }

  // The persistent image, with every pending line drawn (for tests and the
  // screenshot; the widget shows the same pixels).
  const QImage& image();
  // Asks for a repaint of what was drawn since the last one.
  void flush();
  // The same once every line handed over is drawn.
  void show_drawn();

  // Segments (twips) drawn above the image to show which block drew them;
  // gone at the next clear or set_highlight.
  void set_highlight(std::vector<std::array<float, 4>> segments);
  const std::vector<std::array<float, 4>>& highlight() const { return highlight_; }
  // What the canvas shows: the image, the axis indicator, the highlight and
  // the displays on it.
  QImage picture();

  // --- events back to the window ------------------------------------------------
  std::function<void(MouseButton, float, float)> on_mouse_down;
  std::function<void(float, float)> on_mouse_move;
  std::function<void(float, float)> on_mouse_up;
  // Local file paths of a drop, in the order the drop carried them.
  std::function<void(const std::vector<std::string>&)> on_drop;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // --- the drawing thread ------------------------------------------------
  enum class Shape : std::uint8_t { line, rect, arc };
  struct Command {
    float x1, y1, x2, y2;  // an arc: x1 holds its index in Batch::arcs
    Color colour;
    Shape shape;
    LineStyle style;
    std::uint8_t width;
    DrawMode mode;
  };
  struct Batch {
    std::vector<Command> commands;
    std::vector<ScreenArc> arcs;
    void clear() {
      commands.clear();
      arcs.clear();
    }
  };
  void submit(const Command& c);
  // Hands what was not handed over yet to the drawing thread.
  void hand_over();
  // Waits until every command handed over is drawn; the drawing thread is
  // idle afterwards until the next submit, so the image is ours.
  void finish();
  // Holds the drawing thread between two batches (a repaint only needs a
  // consistent image, not the last line), until resume_drawing(). True
  // when lines are still waiting to be drawn.
  bool pause_drawing();
  void resume_drawing();
  void drawing_thread();
  void execute(const Command& c, const Batch& batch);
  void line_now(double x1, double y1, double x2, double y2, Color c);
  void rect_now(double x1, double y1, double x2, double y2, Color c);

  Batch open_;  // not yet handed over
  std::deque<Batch> queue_;
  std::vector<Batch> spare_;
  std::mutex mutex_;
  std::condition_variable work_ready_, work_done_;
  bool drawing_ = false, quit_ = false, paused_ = false;
  bool parked_ = false;  // stopped inside a batch for a repaint
  std::atomic<bool> pause_requested_{false};
  std::atomic<bool> thread_idle_{true};  // nothing queued or being drawn
  std::thread thread_;
  // The pen as the next command gets it, and the widget size the drawing
  // thread grows the image to (it does not read the widget).
  LineStyle next_style_ = LineStyle::solid;
  int next_width_ = 1;
  DrawMode next_mode_ = DrawMode::copy_pen;
  int target_w_ = 1, target_h_ = 1;
  bool repaint_armed_ = false;

  QPainter& painter();
  void end_painter();
  void fit_image();
  void apply_pen(Color c);
  void mark_dirty(double x1, double y1, double x2, double y2);
  void draw_run();
  // Lines one pixel wide in copy pen are set into the image here rather
  // than by the painter (see raster_line).
  bool rasterised() const { return mode_ == DrawMode::copy_pen; }
  void raster_line(double x1, double y1, double x2, double y2, QRgb rgb, LineStyle style);
  // A line wider than a pixel, with round ends (always solid).
  void raster_wide_line(double x1, double y1, double x2, double y2, QRgb rgb, int width);
  // Either of the two for the pen as it is.
  void raster(double x1, double y1, double x2, double y2, QRgb rgb, LineStyle style, int width) {
    if (width <= 1)
      raster_line(x1, y1, x2, y2, rgb, style);
    else
      raster_wide_line(x1, y1, x2, y2, rgb, width);
  }

  QImage image_;
  QPainter painter_;
  QPen pen_;
  LineStyle style_ = LineStyle::solid;
  int width_ = 1;
  DrawMode mode_ = DrawMode::copy_pen;
  bool pen_dirty_ = true;
  Color back_ = 0;
  bool persistent_ = false;
  std::array<OverlayLine, 3> overlay_{};
  // What was drawn since the last repaint, in pixels (empty while
  // dirty_x1_ < dirty_x0_); kept as plain numbers because it grows by every
  // chord of every arc.
  double dirty_x0_ = 1, dirty_y0_ = 1, dirty_x1_ = 0, dirty_y1_ = 0;
  Color pen_bgr_ = 0;  // the colour pen_ holds
  QRgb pen_rgb_ = 0;   // the same as an image pixel
  // Repaints are gathered: a redraw of a long program draws far more lines
  // between two event pumps than a screen can show, and one repaint per
  // pump would cost more than the drawing.
  QTimer repaint_timer_;
  // Connected solid segments not yet drawn, drawn as one polyline: an arc
  // arrives as hundreds of chords, many shorter than a pixel, and one call
  // per chord would cost more than the run that computes them. A point
  // closer than half a pixel to the last one kept is left out (run_end_
  // still closes the polyline), which no screen can show.
  std::vector<std::array<float, 4>> highlight_;
  std::vector<QPointF> run_;
  QPointF run_end_;
  bool run_tail_ = false;
  bool run_rasterised_ = false;  // how the run is drawn, fixed at its start
  int run_width_ = 1;
  QRgb run_rgb_ = 0;
};

}  // namespace kolvex::qt
