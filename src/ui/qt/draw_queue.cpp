#include "ui/qt/draw_queue.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>

#include "ui/qt/qt_color.h"
#include "ui/qt/slice_strokes.h"

namespace kolvex::qt {

namespace {
constexpr std::size_t commands_per_batch = 16384;
constexpr std::size_t small_batch = 4096;
constexpr std::size_t batches_in_flight = 16;  // the run waits beyond this
// Points per chunk for the band threads: enough that handing a chunk over
// costs little against drawing it, few enough that the band threads start
// soon after a batch does.
constexpr std::size_t points_per_chunk = 16384;
}  // namespace

int DrawQueue::default_bands() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, 2);
}

int DrawQueue::default_expanders() {
  // The chords of the arcs are the largest share of the drawing thread's
  // own work; where there are the cores, threads of their own compute
  // them ahead.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return cores >= 4 ? 1 : 0;
}

DrawQueue::DrawQueue(std::function<QSize()> widget_size, int bands, int expanders)
    : widget_size_(std::move(widget_size)),
      bands_(std::max(bands, 1)),
      expanders_(std::max(expanders, 0)) {
  image_ = QImage(1, 1, QImage::Format_RGB32);
  image_.fill(qcolor_of(back_));
  band_done_.assign(static_cast<std::size_t>(bands_), 0);
  band_asleep_.assign(static_cast<std::size_t>(bands_), false);
  band_work_ = std::make_unique<std::condition_variable[]>(static_cast<std::size_t>(bands_));
  if (bands_ > 1)
    for (Chunk& c : chunks_) {
      c.strokes.reserve(points_per_chunk / 2);
      c.points.reserve(points_per_chunk);
    }
}

DrawQueue::~DrawQueue() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    work_ready_.notify_one();
    thread_.join();
  }
  // The drawing thread waited for any batch it had begun; the expanders
  // leave what is still pending.
  {
    std::lock_guard<std::mutex> lock(expand_mutex_);
    expand_quit_ = true;
  }
  expand_work_.notify_all();
  for (std::thread& t : expander_threads_) t.join();
  // The drawing thread left nothing for them: it settles before it waits.
  {
    std::lock_guard<std::mutex> lock(band_mutex_);
    band_quit_ = true;
  }
  for (int b = 0; b < bands_; ++b) band_work_[b].notify_all();
  for (std::thread& t : band_threads_) t.join();
  // The image goes with the queue: a run still open (a window closed in
  // the middle of a run) is dropped, not drawn, since drawing it would
  // wait for the bands that have just ended.
  run_.clear();
  run_tail_ = false;
  if (painter_.isActive()) painter_.end();
}

// --- the user-interface thread ------------------------------------------------

void DrawQueue::line(double x1, double y1, double x2, double y2, Color c) {
  submit({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
          static_cast<float>(y2), c, Shape::line, next_style_,
          static_cast<std::uint8_t>(next_width_), next_mode_});
}

void DrawQueue::arc(const ScreenArc& a, Color c) {
  // Exactly representable as a float: a batch holds far fewer arcs than 2^24.
  const auto index = static_cast<float>(open_.arcs.size());
  open_.arcs.push_back(a);
  submit({index, 0, 0, 0, c, Shape::arc, next_style_, static_cast<std::uint8_t>(next_width_),
          next_mode_});
}

void DrawQueue::rect(double x1, double y1, double x2, double y2, Color c) {
  submit({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
          static_cast<float>(y2), c, Shape::rect, next_style_,
          static_cast<std::uint8_t>(next_width_), next_mode_});
}

void DrawQueue::set_width(int pixels) {
  // Wider than any pen the program asks for is no wider on the screen.
  next_width_ = std::clamp(pixels, 1, 255);
}

void DrawQueue::submit(const Command& c) {
  if (open_.commands.capacity() == 0) open_.commands.reserve(commands_per_batch);
  open_.commands.push_back(c);
  // A full batch goes to the drawing thread; so does a smaller one when the
  // thread has nothing to do, so that it never waits while lines pile up
  // here (the last of them would otherwise be drawn after the run).
  const std::size_t n = open_.commands.size();
  if (n >= commands_per_batch || (n >= small_batch && thread_idle_.load(std::memory_order_relaxed)))
    hand_over();
}

void DrawQueue::hand_over() {
  if (open_.commands.empty()) return;
  // The image grows to the widget's size as it is when the lines are
  // handed over (a widget that is not shown gets no resize event).
  const QSize size = widget_size_();
  if (size.width() != target_w_ || size.height() != target_h_) {
    finish();  // takes the new size, then draws what was open
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) start_threads();
  lock.unlock();
  if (expanders_ > 0 && !open_.arcs.empty()) {
    // Computed while this batch waits for its turn (and this thread for
    // room in the queue).
    if (!open_.expansion) open_.expansion = std::make_unique<Expansion>();
    Expansion& e = *open_.expansion;
    e.arcs = open_.arcs.data();
    e.count = open_.arcs.size();
    e.state = Expansion::State::pending;
    {
      std::lock_guard<std::mutex> expand_lock(expand_mutex_);
      pending_.push_back(&e);
    }
    expand_work_.notify_one();
  }
  lock.lock();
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

void DrawQueue::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  image_wanted_ = true;
  work_ready_.notify_all();
  work_done_.wait(lock, [this] { return queue_.empty() && !drawing_; });
  image_wanted_ = false;
  lock.unlock();
  // The thread is idle: the size it grows the image to may change, and
  // what was not handed over yet is drawn here.
  const QSize size = widget_size_();
  target_w_ = size.width();
  target_h_ = size.height();
  for (const Command& c : open_.commands) execute(c, open_);
  open_.clear();
}

bool DrawQueue::pause() {
  std::unique_lock<std::mutex> lock(mutex_);
  paused_ = true;
  pause_requested_.store(true, std::memory_order_relaxed);
  work_ready_.notify_all();  // a thread waiting for the next batch settles first
  work_done_.wait(lock, [this] { return !drawing_ || parked_; });
  return drawing_ || !queue_.empty();
}

void DrawQueue::resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    pause_requested_.store(false, std::memory_order_relaxed);
  }
  work_ready_.notify_all();
}

const QImage& DrawQueue::settled_image() {
  const QSize size = widget_size_();
  target_w_ = size.width();
  target_h_ = size.height();
  end_painter();
  fit_image();
  return image_;
}

const QImage& DrawQueue::shown_image() {
  const QSize size = widget_size_();
  target_w_ = size.width();
  target_h_ = size.height();
  draw_run_so_far();
  // (the painter lets go of the image; the open run stays open)
  if (painter_.isActive()) painter_.end();
  fit_image();
  return image_;
}

void DrawQueue::tell_dirty() {
  if (dirty_x1_ < dirty_x0_) return;
  if (told_x1_ < told_x0_) {
    told_x0_ = dirty_x0_;
    told_y0_ = dirty_y0_;
    told_x1_ = dirty_x1_;
    told_y1_ = dirty_y1_;
  } else {
    told_x0_ = std::min(told_x0_, dirty_x0_);
    told_y0_ = std::min(told_y0_, dirty_y0_);
    told_x1_ = std::max(told_x1_, dirty_x1_);
    told_y1_ = std::max(told_y1_, dirty_y1_);
  }
  dirty_x0_ = 1;
  dirty_x1_ = 0;
}

std::optional<QRectF> DrawQueue::take_told() {
  if (told_x1_ < told_x0_) return std::nullopt;
  const QRectF r(QPointF(told_x0_, told_y0_), QPointF(told_x1_, told_y1_));
  told_x0_ = 1;
  told_x1_ = 0;
  return r;
}

std::optional<QRectF> DrawQueue::take_dirty() {
  std::lock_guard<std::mutex> lock(mutex_);
  tell_dirty();  // this thread owns what the drawing thread drew last
  return take_told();
}

std::optional<QRectF> DrawQueue::take_told_dirty(bool& waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An idle drawing thread left its last rectangle to this thread (the
  // lines drawn by finish() too).
  if (!drawing_) tell_dirty();
  waiting = drawing_ || !queue_.empty();
  return take_told();
}

void DrawQueue::clear(Color back) {
  finish();
  back_ = back;
  run_.clear();
  run_tail_ = false;
  end_painter();
  fit_image();
  image_.fill(qcolor_of(back_));
  dirty_x0_ = 1;
  dirty_x1_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  told_x0_ = 1;
  told_x1_ = 0;
}

std::unique_ptr<CanvasSlices> DrawQueue::slices(const std::vector<LineStyle>& styles,
                                                const std::vector<int>& widths,
                                                std::function<void()> drawn) {
  if (next_mode_ != DrawMode::copy_pen || styles.empty() || styles.size() != widths.size())
    return nullptr;
  finish();
  // The cores less one set the pixels (at most 8), each taking up sets of
  // stripes of rows in turn: three sets a thread, so that a thread whose
  // stripes hold more of the drawing does not hold the others up.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int threads = std::clamp(cores - 1, 1, 8);
  return std::make_unique<QueueSlices>(*this, styles, widths, threads, 3 * threads,
                                       std::move(drawn));
}

// --- the drawing thread -------------------------------------------------------------

void DrawQueue::start_threads() {
  // Named for profilers and debuggers.
  thread_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "kolvex-draw");
    drawing_thread();
  });
  if (bands_ > 1)
    for (int b = 0; b < bands_; ++b)
      band_threads_.emplace_back([this, b] {
        ::pthread_setname_np(::pthread_self(), "kolvex-band");
        band_thread(b);
      });
  for (int i = 0; i < expanders_; ++i)
    expander_threads_.emplace_back([this] {
      ::pthread_setname_np(::pthread_self(), "kolvex-arcs");
      expander_thread();
    });
}

void DrawQueue::expander_thread() {
  std::unique_lock<std::mutex> lock(expand_mutex_);
  for (;;) {
    expand_work_.wait(lock, [this] {
      return expand_quit_ || (!pending_.empty() && expanded_ahead_ < expanded_ahead_most);
    });
    if (expand_quit_) return;
    Expansion& e = *pending_.front();
    pending_.pop_front();
    e.state = Expansion::State::running;
    ++expanded_ahead_;
    if (!spare_chords_.empty()) {
      e.chords = std::move(spare_chords_.back());
      spare_chords_.pop_back();
    } else {
      e.chords = std::make_unique<Chords>();
    }
    lock.unlock();
    expand(e);
    lock.lock();
    e.state = Expansion::State::done;
    expand_done_.notify_all();
  }
}

void DrawQueue::expand(Expansion& e) {
  Chords& c = *e.chords;
  struct Sink : ArcSink {
    Chords& c;
    explicit Sink(Chords& chords) : c(chords) {}
    void polyline(const float* xy, std::size_t points) override {
      c.polyline.push_back(static_cast<std::uint32_t>(c.xy.size() / 2));
      c.xy.insert(c.xy.end(), xy, xy + 2 * points);
    }
  } sink(c);
  c.first.reserve(e.count + 1);
  for (std::size_t i = 0; i < e.count; ++i) {
    c.first.push_back(static_cast<std::uint32_t>(c.polyline.size()));
    expand_screen_arc(e.arcs[i], sink);
  }
  c.first.push_back(static_cast<std::uint32_t>(c.polyline.size()));
  c.polyline.push_back(static_cast<std::uint32_t>(c.xy.size() / 2));
}

bool DrawQueue::take_expansion(Batch& batch) {
  if (!batch.expansion) return false;
  Expansion& e = *batch.expansion;
  std::unique_lock<std::mutex> lock(expand_mutex_);
  if (e.state == Expansion::State::none) return false;
  if (e.state == Expansion::State::pending) {
    // No expander took it up yet: this thread computes the chords as it
    // draws, as soon as it would have them from the buffer.
    pending_.erase(std::find(pending_.begin(), pending_.end(), &e));
    e.state = Expansion::State::none;
    return false;
  }
  expand_done_.wait(lock, [&e] { return e.state == Expansion::State::done; });
  return true;
}

void DrawQueue::release_expansion(Batch& batch) {
  if (!batch.expansion || !batch.expansion->chords) return;
  Expansion& e = *batch.expansion;
  e.chords->xy.clear();
  e.chords->polyline.clear();
  e.chords->first.clear();
  {
    std::lock_guard<std::mutex> lock(expand_mutex_);
    spare_chords_.push_back(std::move(e.chords));
    --expanded_ahead_;
  }
  expand_work_.notify_one();
}

void DrawQueue::drawing_thread() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return quit_ || (!paused_ && !queue_.empty()); });
    if (quit_) return;
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    drawing_ = true;
    thread_idle_.store(false, std::memory_order_relaxed);
    lock.unlock();
    work_done_.notify_all();  // room in the queue for a run that waits for it
    deferred_ = bands_ > 1;
    const bool expanded = take_expansion(batch);
    for (std::size_t i = 0; i < batch.commands.size(); ++i) {
      // A repaint waits for a consistent image: between two commands
      // every few hundred, the thread stops for it.
      if ((i & 255) == 0 && pause_requested_.load(std::memory_order_relaxed)) {
        if (deferred_) settle();
        lock.lock();
        if (paused_) {
          deferred_ = false;  // the user-interface thread may draw meanwhile
          parked_ = true;
          work_done_.notify_all();
          work_ready_.wait(lock, [this] { return !paused_ || quit_; });
          parked_ = false;
          deferred_ = bands_ > 1;
        }
        lock.unlock();
      }
      execute(batch.commands[i], batch, expanded);
    }
    release_expansion(batch);
    batch.clear();
    lock.lock();
    tell_dirty();
    spare_.push_back(std::move(batch));
    // The next batch follows at once. The thread stops (drawing_ false)
    // only once the band threads have drawn everything; while nobody waits
    // for the image it lets them draw and waits for the next batch, so
    // that a run that hands over batches more slowly than they are drawn
    // does not wait for the bands after each.
    for (;;) {
      if (!queue_.empty() && !paused_) break;
      if (!outstanding_) {
        deferred_ = false;
        drawing_ = false;
        thread_idle_.store(queue_.empty(), std::memory_order_relaxed);
        work_done_.notify_all();
        break;
      }
      const bool wanted = paused_ || image_wanted_ || quit_;
      lock.unlock();
      if (wanted) {
        settle();
        lock.lock();
        continue;
      }
      publish();
      lock.lock();
      thread_idle_.store(true, std::memory_order_relaxed);
      work_ready_.wait(lock,
                       [this] { return quit_ || paused_ || image_wanted_ || !queue_.empty(); });
      thread_idle_.store(false, std::memory_order_relaxed);
    }
  }
}

void DrawQueue::publish() {
  Chunk& c = chunks_[published_ % chunk_ring];
  if (c.strokes.empty()) return;
  // The image's pixels are shared with a copy only when the user-interface
  // thread took one while the bands were idle; they are copied first then.
  if (!image_.isDetached()) wait_for_bands(published_);
  c.buffer = pixels();
  {
    // The first band is woken here, and each band wakes two more as it
    // takes up a chunk: waking them all at once would cost this thread
    // some microseconds per band and chunk.
    std::lock_guard<std::mutex> lock(band_mutex_);
    ++published_;
    if (band_asleep_[0]) band_work_[0].notify_one();
  }
  // The next chunk is free once every band has drawn what it held.
  Chunk& next = chunks_[published_ % chunk_ring];
  if (published_ >= chunk_ring) wait_for_bands(published_ - chunk_ring + 1);
  next.strokes.clear();
  next.points.clear();
}

void DrawQueue::wait_for_bands(std::uint64_t chunks) {
  std::unique_lock<std::mutex> lock(band_mutex_);
  band_waited_ = true;
  band_free_.wait(lock, [this, chunks] {
    return std::all_of(band_done_.begin(), band_done_.end(),
                       [chunks](std::uint64_t d) { return d >= chunks; });
  });
  band_waited_ = false;
}

void DrawQueue::settle() {
  publish();
  wait_for_bands(published_);
  outstanding_ = false;
}

void DrawQueue::band_thread(int band) {
  const auto mine = static_cast<std::size_t>(band);
  std::unique_lock<std::mutex> lock(band_mutex_);
  for (;;) {
    while (!band_quit_ && band_done_[mine] == published_) {
      band_asleep_[mine] = true;
      band_work_[mine].wait(lock);
      band_asleep_[mine] = false;
    }
    if (band_quit_) return;
    // The bands that this one wakes, asleep, have this chunk to draw too
    // (awake, they take it up themselves): a tree, so that the last band
    // wakes after a few wake-ups, not after all the others.
    for (const std::size_t next : {2 * mine + 1, 2 * mine + 2})
      if (next < band_asleep_.size() && band_asleep_[next]) band_work_[next].notify_one();
    const Chunk& c = chunks_[band_done_[mine] % chunk_ring];
    lock.unlock();
    draw_strokes(c.buffer, c.strokes.data(), c.strokes.size(), c.points.data(), band, bands_);
    lock.lock();
    ++band_done_[mine];
    if (band_waited_) band_free_.notify_one();
  }
}

void DrawQueue::draw_strokes(const PixelBuffer& all, const Stroke* strokes, std::size_t count,
                             const QPointF* points, int band, int bands) {
  for (std::size_t n = 0; n < count; ++n) {
    const Stroke& k = strokes[n];
    const QPointF* p = points + k.first;
    for (std::uint32_t i = 1; i < k.points; ++i)
      draw_in_band(all, p[i - 1], p[i], k.rgb, k.style, k.width, band, bands);
  }
}

void DrawQueue::stroke(const QPointF* points, std::size_t n, QRgb rgb, LineStyle style, int width) {
  // A long run goes over several chunks, each part starting where the last
  // one ended.
  for (;;) {
    Chunk& open = chunks_[published_ % chunk_ring];
    const std::size_t part =
        std::min(n, std::max<std::size_t>(2, points_per_chunk - open.points.size()));
    open.strokes.push_back({static_cast<std::uint32_t>(open.points.size()),
                            static_cast<std::uint32_t>(part), rgb, style,
                            static_cast<std::uint8_t>(width)});
    open.points.insert(open.points.end(), points, points + part);
    outstanding_ = true;
    if (open.points.size() < points_per_chunk) return;
    publish();
    if (part == n) return;
    points += part - 1;
    n -= part - 1;
  }
}

// --- drawing into the image (its owner's thread) ------------------------------------

void DrawQueue::execute(const Command& c, const Batch& batch, bool expanded) {
  command_pen(c.style, c.width, c.mode);
  switch (c.shape) {
    case Shape::line:
      line_now(c.x1, c.y1, c.x2, c.y2, c.colour);
      break;
    case Shape::rect:
      rect_now(c.x1, c.y1, c.x2, c.y2, c.colour);
      break;
    case Shape::arc: {
      const auto index = static_cast<std::size_t>(c.x1);
      if (expanded) {  // the same polylines, computed ahead
        const Chords& k = *batch.expansion->chords;
        for (std::uint32_t j = k.first[index], end = k.first[index + 1]; j < end; ++j)
          polyline_now(k.xy.data() + 2 * std::size_t{k.polyline[j]},
                       k.polyline[j + 1] - k.polyline[j], c.colour);
        break;
      }
      struct Sink : ArcSink {
        DrawQueue& q;
        Color colour;
        Sink(DrawQueue& queue, Color c) : q(queue), colour(c) {}
        void polyline(const float* xy, std::size_t points) override {
          q.polyline_now(xy, points, colour);
        }
      } sink(*this, c.colour);
      expand_screen_arc(batch.arcs[index], sink);
      break;
    }
  }
}

QPainter& DrawQueue::painter() {
  if (!painter_.isActive()) {
    // Beginning may copy the pixels or grow the image.
    if (deferred_) settle();
    fit_image();
    painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    // A painter begins with a pen of its own. Only that pen is set again:
    // the pen as drawn did not change, so a run of connected segments kept
    // open over a repaint (which ends the painter) goes on as without one.
    pen_lost_ = true;
  }
  return painter_;
}

void DrawQueue::end_painter() {
  draw_run();
  if (painter_.isActive()) painter_.end();
}

PixelBuffer DrawQueue::pixels() {
  // The painter holds nothing back here: a polyline that the painter draws
  // is drawn before anything is rasterised.
  if (!image_.isDetached() && painter_.isActive()) painter_.end();
  return {reinterpret_cast<std::uint32_t*>(image_.bits()), image_.bytesPerLine() / 4,
          image_.width(), image_.height()};
}

void DrawQueue::sb_run() {
  if (run_rasterised_ && deferred_) {
    stroke(run_.data(), run_.size(), run_rgb_, LineStyle::solid, run_width_);
  } else if (run_rasterised_) {
    const PixelBuffer b = pixels();
    for (std::size_t i = 1; i < run_.size(); ++i)
      raster(b, run_[i - 1].x(), run_[i - 1].y(), run_[i].x(), run_[i].y(), run_rgb_,
             LineStyle::solid, run_width_);
  } else if (painter_.isActive()) {
    if (deferred_) settle();
    painter_.drawPolyline(run_.data(), static_cast<int>(run_.size()));
  }
}

void DrawQueue::sb_line(double x1, double y1, double x2, double y2) {
  if (rasterised() && deferred_) {
    const QPointF ends[2] = {{x1, y1}, {x2, y2}};
    stroke(ends, 2, pen_rgb_, style_, width_);
  } else if (rasterised()) {
    raster(pixels(), x1, y1, x2, y2, pen_rgb_, style_, width_);
  } else {
    if (deferred_) settle();
    painter().drawLine(QLineF(x1, y1, x2, y2));
  }
}

void DrawQueue::make_pen() {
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
  pen_.setColor(qcolor_of(pen_bgr_));
}

void DrawQueue::sb_pen(bool whole) {
  QPainter& p = painter();
  if (whole) {
    make_pen();
    p.setCompositionMode(mode_ == DrawMode::invert ? QPainter::RasterOp_NotDestination
                                                   : QPainter::CompositionMode_SourceOver);
    pen_lost_ = false;
  } else {
    pen_.setColor(qcolor_of(pen_bgr_));
  }
  p.setPen(pen_);
}

void DrawQueue::sb_pen_kept() {
  if (!pen_lost_) return;
  QPainter& p = painter();
  p.setCompositionMode(mode_ == DrawMode::invert ? QPainter::RasterOp_NotDestination
                                                 : QPainter::CompositionMode_SourceOver);
  p.setPen(pen_);
  pen_lost_ = false;
}

void DrawQueue::rect_now(double x1, double y1, double x2, double y2, Color c) {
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
  if (deferred_) settle();
  painter().drawRect(QRectF(left, top, right - left, bottom - top));
  mark_dirty(left, top, right, bottom);
}

void DrawQueue::fit_image() {
  // The image only grows, so a window made smaller and then larger again
  // still shows what was drawn. A widget that is not shown gets no resize
  // event, so drawing checks this too.
  if (image_.width() >= target_w_ && image_.height() >= target_h_) return;
  if (deferred_) settle();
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

}  // namespace kolvex::qt
