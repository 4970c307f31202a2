// The canvas's draw queue: lines, arcs and rectangles (pixels in twips)
// are drawn into a persistent RGB32 image by a thread of the queue's own,
// in the order they came, while the run that hands them over goes on
// computing the next ones: a redraw of a long program hands over millions.
//
// Who owns what:
// - The user-interface thread calls every public member. It owns open_
//   and the pen of the next command (next_*), and, while the drawing
//   thread is idle (after finish(), or paused by pause()), everything the
//   drawing thread owns.
// - The drawing thread owns the image, the painter, the pen as drawn, the
//   polyline being gathered and the dirty rectangle while it draws a batch.
// - mutex_ guards queue_, spare_ and the flags drawing_, quit_, paused_,
//   parked_, image_wanted_; the atomics are hints read without it.
// - While a drawing's slices exist (slices()), the drawing thread is idle:
//   the slices read the queue's state when they are made, their threads
//   set the image's pixels when they are drawn, and the queue's state is
//   then the last slice's.
//
// With more than one band the drawing thread does not set the pixels
// itself: it turns the commands into strokes (the lines the rasteriser
// draws, arcs expanded, runs of chords merged, all clipped to the image)
// and hands them in chunks to the band threads. Band b owns the stripes
// of stripe_rows rows whose index is b modulo the bands, and draws every
// stroke of every chunk in order into its own rows only, so the pixels
// are those of one thread drawing them all. Whatever the painter draws
// (inverted lines, rectangles) and whatever replaces the image waits
// until the band threads have drawn every stroke before it; so does the
// drawing thread before it parks or goes idle (drawing_ false), so that
// the image is the user-interface thread's in the same moments as with
// one band. Between batches it lets the bands draw while it waits for the
// next batch, a repaint or finish(). band_mutex_ guards published_,
// band_done_, band_asleep_ and band_quit_; a chunk is the drawing
// thread's until it is published, then read-only until every band thread
// has drawn it.
//
// The chords of the arcs of a batch are computed ahead by expander threads
// as the batch is handed over (a few batches ahead of the drawing thread
// at most), into the batch's Expansion: the same polylines of the same
// floats as the drawing thread would compute, which then only takes them
// in order. expand_mutex_ guards pending_, expanded_ahead_, expand_quit_
// and every Expansion's state; an expansion being computed is its
// expander's, one computed (or never taken up) the drawing thread's.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ui/platform.h"
#include "ui/qt/rasteriser.h"
#include "ui/qt/stroke_builder.h"
#include "view/screen_arc.h"

namespace kolvex::qt {

class SliceStrokes;

class DrawQueue : private StrokeBuilder<DrawQueue> {
 public:
  // widget_size gives the size the image must cover (the widget's, read
  // on the user-interface thread when lines are handed over).
  // bands: how many threads set the pixels (1: the drawing thread itself).
  // expanders: how many threads compute the chords of arcs ahead (0: the
  // drawing thread computes them as it draws).
  explicit DrawQueue(std::function<QSize()> widget_size, int bands = default_bands(),
                     int expanders = default_expanders());
  // Two bands where there are the cores: the drawing thread's own share
  // (arcs, pens, runs) is what limits a redraw, and more bands made none
  // faster while taking cores from the run's thread on a busy machine.
  static int default_bands();
  static int default_expanders();
  ~DrawQueue();
  DrawQueue(const DrawQueue&) = delete;
  DrawQueue& operator=(const DrawQueue&) = delete;

  // --- user-interface thread: commands, in twips -----------------------------
  void line(double x1, double y1, double x2, double y2, Color c);
  void arc(const ScreenArc& a, Color c);  // its lines made by the drawing thread
  void rect(double x1, double y1, double x2, double y2, Color c);
  void set_style(LineStyle s) { next_style_ = s; }
  void set_width(int pixels);
  void set_draw_mode(DrawMode m) { next_mode_ = m; }

  // Hands what was not handed over yet to the drawing thread.
  void hand_over();
  // Waits until every command is drawn; the drawing thread is idle
  // afterwards until the next command, so the image is the caller's.
  void finish();
  // Holds the drawing thread between two batches, or inside one between
  // two lines (a repaint only needs a consistent image, not the last line),
  // until resume(). True when lines are still waiting to be drawn.
  bool pause();
  void resume();

  // With the thread idle or paused: the image grown to the widget's size,
  // every gathered polyline drawn into it.
  const QImage& settled_image();
  // The same for a repaint in the middle of a drawing: the run of
  // connected segments being gathered is drawn up to its last vertex and
  // stays open, so the lines that follow merge with it as they would
  // without the repaint (the pixels never depend on when one came).
  const QImage& shown_image();
  // With the thread idle or paused: what was drawn since the last call, in
  // pixels; nothing when nothing was.
  std::optional<QRectF> take_dirty();
  // At any time, without holding the drawing thread: what was drawn since
  // the last call as far as the drawing thread has told (it tells after
  // each batch), and whether lines are still waiting to be drawn. What a
  // batch in progress draws comes with a later call.
  std::optional<QRectF> take_told_dirty(bool& waiting);
  // Everything drawn is dropped and the image filled with the background.
  void clear(Color back);

  // Slices of a drawing spread over threads (Platform::canvas_slices,
  // slice_strokes.h): null unless the next lines are drawn in copy pen.
  // The queue is idle from here until the slices are drawn (`drawn` runs
  // then) or dropped.
  std::unique_ptr<CanvasSlices> slices(const std::vector<LineStyle>& styles,
                                       const std::vector<int>& widths, std::function<void()> drawn);

 private:
  enum class Shape : std::uint8_t { line, rect, arc };
  struct Command {
    float x1, y1, x2, y2;  // an arc: x1 holds its index in Batch::arcs
    Color colour;
    Shape shape;
    LineStyle style;
    std::uint8_t width;
    DrawMode mode;
  };
  // The chords of a batch's arcs, computed ahead: polyline after polyline
  // as expand_screen_arc() hands them out.
  struct Chords {
    std::vector<float> xy;                // every polyline's points, twips
    std::vector<std::uint32_t> polyline;  // per polyline: its first point; one more at the end
    std::vector<std::uint32_t> first;     // per arc: its first polyline; one more at the end
  };
  struct Expansion {
    enum class State : std::uint8_t { none, pending, running, done };
    const ScreenArc* arcs = nullptr;  // the batch's (their storage moves with it)
    std::size_t count = 0;
    // Only while computed or done: a few buffers go round (see
    // spare_chords_), however many batches wait.
    std::unique_ptr<Chords> chords;
    State state = State::none;
    void clear() {
      arcs = nullptr;
      count = 0;
      state = State::none;
    }
  };
  struct Batch {
    std::vector<Command> commands;
    std::vector<ScreenArc> arcs;
    std::unique_ptr<Expansion> expansion;  // stays where it is while the batch moves
    void clear() {
      commands.clear();
      arcs.clear();
      if (expansion) expansion->clear();
    }
  };
  // Lines as the rasteriser draws them, one after the other from point
  // to point: a single line, or a run of connected solid segments (a run
  // shares its points, which halves what is written and read per chord).
  struct Stroke {
    std::uint32_t first, points;  // in Chunk::points
    std::uint32_t rgb;
    LineStyle style;
    std::uint8_t width;
  };
  struct Chunk {
    std::vector<Stroke> strokes;
    std::vector<QPointF> points;  // pixels
    PixelBuffer buffer;           // the image as it is when the chunk is published
  };
  friend class StrokeBuilder<DrawQueue>;
  friend class SliceStrokes;
  friend class QueueSlices;
  // Draws the strokes into the stripes of stripe_rows rows of `all` whose
  // index is `band` modulo `bands`.
  static void draw_strokes(const PixelBuffer& all, const Stroke* strokes, std::size_t count,
                           const QPointF* points, int band, int bands);
  // The stripes a line from y1 to y2 can touch (false: none of the image).
  static bool stripes_of(const PixelBuffer& all, double y1, double y2, int width, int& first,
                         int& last);
  // One line into the stripes of `band`.
  static void draw_in_band(const PixelBuffer& all, const QPointF& a, const QPointF& b, QRgb rgb,
                           LineStyle style, int width, int band, int bands);
  static constexpr int stripe_rows = 16;
  static constexpr std::size_t chunk_ring = 8;  // the drawing thread waits beyond this

  void submit(const Command& c);
  void drawing_thread();
  void band_thread(int band);
  void expander_thread();
  static void expand(Expansion& e);
  static constexpr int expanded_ahead_most = 4;  // batches
  // The drawing thread, at a batch: true when its chords are there to take
  // (it waits for an expander that computes them); false when it computes
  // them itself.
  bool take_expansion(Batch& batch);
  void release_expansion(Batch& batch);
  void start_threads();
  // The drawing thread, with bands: the open chunk to the band threads;
  // settle() then waits until they have drawn everything.
  void publish();
  void settle();
  // Until every band has drawn the first `chunks` chunks published.
  void wait_for_bands(std::uint64_t chunks);
  bool banded() const { return deferred_; }

  // --- whoever owns the image (see above) ---------------------------------------
  void execute(const Command& c, const Batch& batch, bool expanded = false);
  void rect_now(double x1, double y1, double x2, double y2, Color c);
  QPainter& painter();
  void end_painter();
  void fit_image();
  // The stroke builder's (stroke_builder.h).
  void sb_prepare() { painter(); }
  double sb_width() const { return image_.width(); }
  double sb_height() const { return image_.height(); }
  bool sb_ready() const { return painter_.isActive(); }
  void sb_pen(bool whole);
  void sb_pen_kept();
  void sb_run();
  void sb_line(double x1, double y1, double x2, double y2);
  // The QPen of the pen as drawn (its colour pen_bgr_).
  void make_pen();
  StrokeState& stroke_state() { return *this; }
  // The band threads': one line, or a run, into the open chunk.
  void stroke(const QPointF* points, std::size_t n, QRgb rgb, LineStyle style, int width);
  // The rasteriser's view of the image; the painter lets go of its pixels
  // first when a copy handed out earlier shares them (that copy must keep
  // what it showed).
  PixelBuffer pixels();
  std::function<QSize()> widget_size_;

  // User-interface thread.
  Batch open_;  // not yet handed over
  LineStyle next_style_ = LineStyle::solid;
  int next_width_ = 1;
  DrawMode next_mode_ = DrawMode::copy_pen;

  // Shared, under mutex_.
  std::deque<Batch> queue_;
  std::vector<Batch> spare_;
  std::mutex mutex_;
  std::condition_variable work_ready_, work_done_;
  bool drawing_ = false, quit_ = false, paused_ = false;
  bool parked_ = false;        // stopped inside a batch for a repaint
  bool image_wanted_ = false;  // finish() waits: the band threads must not be left drawing
  std::atomic<bool> pause_requested_{false};
  std::atomic<bool> thread_idle_{true};  // nothing queued or being drawn
  std::thread thread_;
  // The size the drawing thread grows the image to (it does not read the
  // widget): set by the user-interface thread while the thread is idle or
  // paused.
  int target_w_ = 1, target_h_ = 1;

  // The drawing thread's while it draws.
  QImage image_;
  QPainter painter_;
  QPen pen_;
  Color back_ = 0;
  // The pen as drawn, the open run and the dirty rectangle are the stroke
  // builder's (StrokeState); pen_ holds its pen for the painter.
  bool pen_lost_ = false;  // the painter began again: its pen is to be set
  // The dirty rectangle as told to the user-interface thread (guarded by mutex_).
  double told_x0_ = 1, told_y0_ = 1, told_x1_ = 0, told_y1_ = 0;
  void tell_dirty();                  // with mutex_ held, by whoever owns dirty_*
  std::optional<QRectF> take_told();  // with mutex_ held: told_* handed out and emptied
  // Connected solid segments not yet drawn (the stroke builder's run_)
  // are drawn as one polyline: an arc arrives as hundreds of chords, many
  // shorter than a pixel, and one call per chord would cost more than the
  // run that computes them. A point closer than half a pixel to the last
  // one kept is left out (run_end_ still closes the polyline), which no
  // screen can show.

  // The bands (see above).
  const int bands_;
  bool deferred_ = false;  // strokes go to the band threads (the drawing thread's)
  std::vector<std::thread> band_threads_;
  std::array<Chunk, chunk_ring> chunks_;
  bool outstanding_ = false;  // published chunks may not be drawn yet (the drawing thread's)
  std::mutex band_mutex_;
  std::unique_ptr<std::condition_variable[]> band_work_;  // per band
  std::condition_variable band_free_;
  std::uint64_t published_ = 0;           // chunks published so far
  std::vector<std::uint64_t> band_done_;  // chunks drawn, per band
  bool band_quit_ = false;
  bool band_waited_ = false;       // the drawing thread waits for band_free_
  std::vector<char> band_asleep_;  // per band: waiting for its band_work_

  // The expanders (see above).
  const int expanders_;
  std::vector<std::thread> expander_threads_;
  std::mutex expand_mutex_;
  std::condition_variable expand_work_, expand_done_;
  std::deque<Expansion*> pending_;  // in the order of the batches
  int expanded_ahead_ = 0;          // taken up, not yet released by the drawing thread
  std::vector<std::unique_ptr<Chords>> spare_chords_;
  bool expand_quit_ = false;
};

// Inline: once per line of every band thread.
inline bool DrawQueue::stripes_of(const PixelBuffer& all, double y1, double y2, int width,
                                  int& first, int& last) {
  // The rows a line can touch, with a row to spare.
  const double reach = width * 0.5 + 1;
  const int row0 = std::max(0, static_cast<int>(std::min(y1, y2) - reach));
  const int row1 = std::min(all.height - 1, static_cast<int>(std::max(y1, y2) + reach));
  if (row0 > row1) return false;
  first = row0 / stripe_rows;
  last = row1 / stripe_rows;
  return true;
}

inline void DrawQueue::draw_in_band(const PixelBuffer& all, const QPointF& a, const QPointF& b,
                                    QRgb rgb, LineStyle style, int width, int band, int bands) {
  int first, last;
  if (!stripes_of(all, a.y(), b.y(), width, first, last)) return;
  for (int s = first; s <= last; ++s) {
    if (s % bands != band) continue;
    PixelBuffer part = all;
    part.first_row = s * stripe_rows;
    part.end_row = part.first_row + stripe_rows;
    raster(part, a.x(), a.y(), b.x(), b.y(), rgb, style, width);
  }
}

}  // namespace kolvex::qt
