#include "ui/run_worker.h"

#include <pthread.h>

#include <exception>
#include <thread>

#include "ui/path_thread.h"

namespace kolvex {

namespace {
// The worker this thread runs for (null on every other thread), and
// whether it is the thread that draws the run's moves behind it.
thread_local const RunWorker* serving = nullptr;
thread_local bool drawing_side = false;
}  // namespace

RunWorker::RunWorker(Platform& window) : window_(window) {
  static_assert(sizeof(Call) == 32);
  // The window tells of its sliders and of its size on its own thread;
  // whoever composed a state on this platform listens here.
  window_.on_slider_change = [this](Ctl c, int v) {
    if (on_slider_change) on_slider_change(c, v);
  };
  window_.on_resize = [this] {
    if (on_resize) on_resize();
  };
}

RunWorker::~RunWorker() = default;

bool RunWorker::on_worker() const {
  return serving == this;
}

void RunWorker::run(const std::function<void()>& job) {
  if (!threaded || running_ || on_worker()) {
    job();
    return;
  }
  running_ = true;
  use_ = window_.canvas_use();
  pixel_twips_ = window_.canvas_pixel_twips();
  copy_switches();
  done_ = false;
  events_wanted_ = false;
  pump_calls_ = 0;
  std::exception_ptr failed;
  std::thread worker([&] {
    ::pthread_setname_np(::pthread_self(), "kolvex-run");  // for profilers
    serving = this;
    try {
      job();
    } catch (...) {
      failed = std::current_exception();
    }
    hand_over();
    serving = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    window_wake_.notify_one();
  });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto next_events = std::chrono::steady_clock::now() + pace;
    for (;;) {
      window_wake_.wait_until(lock, next_events,
                              [&] { return done_ || request_ || !chunks_.empty(); });
      while (!chunks_.empty()) {
        Chunk c = std::move(chunks_.front());
        chunks_.pop_front();
        worker_wake_.notify_all();
        lock.unlock();
        show(c);
        c.clear();
        lock.lock();
        spare_.push_back(std::move(c));
      }
      if (request_) {
        const std::function<void()>* f = request_;
        lock.unlock();
        (*f)();
        copy_switches();
        lock.lock();
        request_ = nullptr;
        request_done_ = true;
        worker_wake_.notify_all();
        next_events = std::chrono::steady_clock::now() + pace;
        continue;
      }
      if (done_) break;
      if (std::chrono::steady_clock::now() >= next_events) {
        events_wanted_ = true;
        next_events = std::chrono::steady_clock::now() + pace;
      }
    }
  }
  worker.join();
  running_ = false;
  if (failed) std::rethrow_exception(failed);
}

PathSink& RunWorker::draw_behind(PathSink& next) {
  if (!on_worker() || drawing_side || path_thread_ || !draw_on_own_thread) return next;
  path_thread_ = std::make_unique<PathThread>(
      next, *this,
      [this] {
        serving = this;
        drawing_side = true;
      },
      [this] { hand_over(); });
  return *path_thread_;
}

void RunWorker::end_path_thread() {
  if (!path_thread_ || drawing_side) return;
  std::unique_ptr<PathThread> t = std::move(path_thread_);
  // Its last calls are handed over on its side, then it ends.
  t->finish();
}

PathThread* RunWorker::path_side() const {
  return drawing_side ? nullptr : path_thread_.get();
}

void RunWorker::copy_switches() {
  for (int i = 0; i < 5; ++i)
    switches_[static_cast<std::size_t>(i)] =
        window_.check_value(static_cast<Ctl>(static_cast<int>(Ctl::Check1) + i));
}

RunWorker::Call& RunWorker::add(Call::Kind k) {
  if (open_.calls.size() >= chunk_calls) hand_over();
  Call& c = open_.calls.emplace_back();
  c.kind = k;
  return c;
}

void RunWorker::hand_over() {
  if (open_.calls.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  worker_wake_.wait(lock, [&] { return chunks_.size() < chunks_most; });
  chunks_.push_back(std::move(open_));
  // The chunk the window's thread gave back longest ago, once there are
  // enough of them: its lines have left that thread's caches by then, so
  // writing into it does not wait for them (a chunk reused at once made
  // every line written a transfer between the two cores).
  if (spare_.size() >= spares_before_reuse) {
    open_ = std::move(spare_.front());
    spare_.pop_front();
  } else {
    open_ = Chunk{};
  }
  window_wake_.notify_one();
}

void RunWorker::on_window(const std::function<void()>& f) const {
  auto& self = const_cast<RunWorker&>(*this);
  // The moves drawn behind the run are all handed over first (the
  // drawing side's open chunk among them), so the window's thread makes
  // the call where a run on one thread would.
  if (PathThread* t = path_side()) t->drain();
  self.hand_over();
  std::unique_lock<std::mutex> lock(mutex_);
  request_ = &f;
  request_done_ = false;
  window_wake_.notify_one();
  worker_wake_.wait(lock, [&] { return request_done_; });
}

void RunWorker::show(const Chunk& chunk) {
  Platform& w = window_;
  for (const Call& c : chunk.calls) {
    switch (c.kind) {
      case Call::Kind::clear:
        w.canvas_clear();
        break;
      case Call::Kind::line:
        w.canvas_line(c.x1, c.y1, c.x2, c.y2, c.colour);
        break;
      case Call::Kind::arc:
        w.canvas_arc(chunk.arcs[c.index], c.colour);
        break;
      case Call::Kind::rect:
        w.canvas_rect(c.x1, c.y1, c.x2, c.y2, c.colour);
        break;
      case Call::Kind::style:
        w.canvas_set_style(static_cast<LineStyle>(c.code));
        break;
      case Call::Kind::width:
        w.canvas_set_width(c.n);
        break;
      case Call::Kind::mode:
        w.canvas_set_draw_mode(static_cast<DrawMode>(c.code));
        break;
      case Call::Kind::caption:
        w.set_caption(static_cast<Ctl>(c.code),
                      std::string_view(chunk.text).substr(c.index, static_cast<std::size_t>(c.n)));
        break;
      case Call::Kind::caption_fixed: {
        const Fixed& f = chunk.fixed[c.index];
        w.set_caption_fixed(static_cast<Ctl>(c.code),
                            std::string_view(chunk.text).substr(f.text, f.length), f.value,
                            f.decimals, f.min_int_digits, f.int_optional);
        break;
      }
      case Call::Kind::picture:
        w.set_run_picture(static_cast<RunPicture>(c.code));
        break;
    }
  }
}

// --- what a run shows: into the chunks on the worker ----------------------------

void RunWorker::canvas_clear() {
  if (!on_worker()) return window_.canvas_clear();
  if (PathThread* t = path_side()) return t->show_clear();
  add(Call::Kind::clear);
}

void RunWorker::canvas_line(float x1, float y1, float x2, float y2, Color c) {
  if (!on_worker()) return window_.canvas_line(x1, y1, x2, y2, c);
  if (PathThread* t = path_side()) return t->show_line(x1, y1, x2, y2, c);
  Call& k = add(Call::Kind::line);
  k.x1 = x1;
  k.y1 = y1;
  k.x2 = x2;
  k.y2 = y2;
  k.colour = c;
}

void RunWorker::canvas_arc(const ScreenArc& arc, Color c) {
  if (!on_worker()) return window_.canvas_arc(arc, c);
  if (PathThread* t = path_side()) return t->show_arc(arc, c);
  Call& k = add(Call::Kind::arc);
  k.index = static_cast<std::uint32_t>(open_.arcs.size());
  k.colour = c;
  open_.arcs.push_back(arc);
}

void RunWorker::canvas_rect(float x1, float y1, float x2, float y2, Color c) {
  if (!on_worker()) return window_.canvas_rect(x1, y1, x2, y2, c);
  if (PathThread* t = path_side()) return t->show_rect(x1, y1, x2, y2, c);
  Call& k = add(Call::Kind::rect);
  k.x1 = x1;
  k.y1 = y1;
  k.x2 = x2;
  k.y2 = y2;
  k.colour = c;
}

void RunWorker::canvas_set_style(LineStyle s) {
  if (!on_worker()) return window_.canvas_set_style(s);
  if (PathThread* t = path_side()) return t->show_style(s);
  add(Call::Kind::style).code = static_cast<std::uint8_t>(s);
}

void RunWorker::canvas_set_width(int pixels) {
  if (!on_worker()) return window_.canvas_set_width(pixels);
  if (PathThread* t = path_side()) return t->show_width(pixels);
  add(Call::Kind::width).n = pixels;
}

void RunWorker::canvas_set_draw_mode(DrawMode m) {
  if (!on_worker()) return window_.canvas_set_draw_mode(m);
  if (PathThread* t = path_side()) return t->show_mode(m);
  add(Call::Kind::mode).code = static_cast<std::uint8_t>(m);
}

void RunWorker::set_caption(Ctl c, std::string_view text) {
  if (!on_worker()) return window_.set_caption(c, text);
  if (PathThread* t = path_side()) return t->show_caption(c, text);
  Call& k = add(Call::Kind::caption);
  k.code = static_cast<std::uint8_t>(c);
  k.index = static_cast<std::uint32_t>(open_.text.size());
  k.n = static_cast<std::int32_t>(text.size());
  open_.text.append(text);
}

void RunWorker::set_caption_fixed(Ctl c, std::string_view prefix, double value, int decimals,
                                  int min_int_digits, bool int_optional) {
  if (!on_worker())
    return window_.set_caption_fixed(c, prefix, value, decimals, min_int_digits, int_optional);
  if (PathThread* t = path_side())
    return t->show_caption_fixed(c, prefix, value, decimals, min_int_digits, int_optional);
  Call& k = add(Call::Kind::caption_fixed);
  k.code = static_cast<std::uint8_t>(c);
  k.index = static_cast<std::uint32_t>(open_.fixed.size());
  open_.fixed.push_back({value, decimals, min_int_digits, int_optional,
                         static_cast<std::uint32_t>(open_.text.size()),
                         static_cast<std::uint32_t>(prefix.size())});
  open_.text.append(prefix);
}

void RunWorker::set_run_picture(RunPicture p) {
  if (!on_worker()) return window_.set_run_picture(p);
  if (PathThread* t = path_side()) return t->show_picture(p);
  add(Call::Kind::picture).code = static_cast<std::uint8_t>(p);
}

// --- read on the worker from what the window's thread copied -----------------

CanvasUse RunWorker::canvas_use() const {
  return on_worker() ? use_ : window_.canvas_use();
}

double RunWorker::canvas_pixel_twips() const {
  return on_worker() ? pixel_twips_ : window_.canvas_pixel_twips();
}

int RunWorker::check_value(Ctl c) const {
  if (!on_worker()) return window_.check_value(c);
  if (check_box(c))
    return switches_[static_cast<std::size_t>(static_cast<int>(c) - static_cast<int>(Ctl::Check1))];
  return on_window_value<int>([&] { return window_.check_value(c); });
}

// A drawing in slices hands its canvas to threads of its own; on the
// worker it is drawn line by line instead (the same pixels, by the slices'
// contract).
std::unique_ptr<CanvasSlices> RunWorker::canvas_slices(const std::vector<LineStyle>& styles,
                                                       const std::vector<int>& widths) {
  if (on_worker()) return nullptr;
  return window_.canvas_slices(styles, widths);
}

// --- the events and the waits: the worker held meanwhile ---------------------

void RunWorker::pump_events() {
  if (!on_worker()) return window_.pump_events();
  if (!pump_every_call) {
    // As the window's own pump: at most every 16th call (a run's first
    // blocks are drawn before the first events come in), and only when the
    // window's thread has asked for events since the last time.
    if (++pump_calls_ < 16) return;
    pump_calls_ = 0;
    if (!events_wanted_.load(std::memory_order_relaxed)) return;
  }
  events_wanted_ = false;
  on_window([this] { window_.pump_events_now(); });
}

void RunWorker::pump_events_now() {
  if (!on_worker()) return window_.pump_events_now();
  events_wanted_ = false;
  on_window([this] { window_.pump_events_now(); });
}

void RunWorker::wait_events() {
  if (!on_worker()) return window_.wait_events();
  on_window([this] { window_.wait_events(); });
}

void RunWorker::sleep_ms(int ms) {
  if (!on_worker()) return window_.sleep_ms(ms);
  on_window([this, ms] { window_.sleep_ms(ms); });
  // What came during a draw wait (a stop, a pause) is let in at the next
  // block's pump, as the window's own pump does after a sleep.
  events_wanted_ = true;
  pump_calls_ = 15;
}

void RunWorker::message_box(std::string_view text) {
  if (!on_worker()) return window_.message_box(text);
  on_window([this, text] { window_.message_box(text); });
}

// --- everything else: made on the window's thread ----------------------------

void RunWorker::canvas_set_persistent(bool on) {
  if (!on_worker()) return window_.canvas_set_persistent(on);
  on_window([&] { window_.canvas_set_persistent(on); });
}

std::string RunWorker::caption(Ctl c) const {
  if (!on_worker()) return window_.caption(c);
  return on_window_value<std::string>([&] { return window_.caption(c); });
}

void RunWorker::set_check_value(Ctl c, int v) {
  if (!on_worker()) return window_.set_check_value(c, v);
  on_window([&] { window_.set_check_value(c, v); });
}

int RunWorker::slider_value(Ctl c) const {
  if (!on_worker()) return window_.slider_value(c);
  return on_window_value<int>([&] { return window_.slider_value(c); });
}

void RunWorker::set_slider_value(Ctl c, int v) {
  if (!on_worker()) return window_.set_slider_value(c, v);
  on_window([&] { window_.set_slider_value(c, v); });
}

void RunWorker::set_enabled(Ctl c, bool on) {
  if (!on_worker()) return window_.set_enabled(c, on);
  on_window([&] { window_.set_enabled(c, on); });
}

bool RunWorker::enabled(Ctl c) const {
  if (!on_worker()) return window_.enabled(c);
  return on_window_value<bool>([&] { return window_.enabled(c); });
}

void RunWorker::set_visible(Ctl c, bool on) {
  if (!on_worker()) return window_.set_visible(c, on);
  on_window([&] { window_.set_visible(c, on); });
}

void RunWorker::set_back_color(Ctl c, Color col) {
  if (!on_worker()) return window_.set_back_color(c, col);
  on_window([&] { window_.set_back_color(c, col); });
}

void RunWorker::set_position(Ctl c, float left, float top) {
  if (!on_worker()) return window_.set_position(c, left, top);
  on_window([&] { window_.set_position(c, left, top); });
}

void RunWorker::set_line_points(Ctl c, float x1, float y1, float x2, float y2) {
  if (!on_worker()) return window_.set_line_points(c, x1, y1, x2, y2);
  on_window([&] { window_.set_line_points(c, x1, y1, x2, y2); });
}

void RunWorker::set_pointer(Pointer p) {
  if (!on_worker()) return window_.set_pointer(p);
  on_window([&] { window_.set_pointer(p); });
}

void RunWorker::set_window_caption(std::string_view text) {
  if (!on_worker()) return window_.set_window_caption(text);
  on_window([&] { window_.set_window_caption(text); });
}

Rect RunWorker::window_geometry() const {
  if (!on_worker()) return window_.window_geometry();
  return on_window_value<Rect>([&] { return window_.window_geometry(); });
}

void RunWorker::set_window_geometry(const Rect& r) {
  if (!on_worker()) return window_.set_window_geometry(r);
  on_window([&] { window_.set_window_geometry(r); });
}

Rect RunWorker::work_area() const {
  if (!on_worker()) return window_.work_area();
  return on_window_value<Rect>([&] { return window_.work_area(); });
}

std::optional<FileChoice> RunWorker::open_file_dialog(
    std::string_view initial_folder,
    const std::vector<std::pair<std::string, std::string>>& filters) {
  if (!on_worker()) return window_.open_file_dialog(initial_folder, filters);
  return on_window_value<std::optional<FileChoice>>(
      [&] { return window_.open_file_dialog(initial_folder, filters); });
}

std::optional<Color> RunWorker::color_dialog(Color initial) {
  if (!on_worker()) return window_.color_dialog(initial);
  return on_window_value<std::optional<Color>>([&] { return window_.color_dialog(initial); });
}

std::string RunWorker::input_box(std::string_view prompt, std::string_view title) {
  if (!on_worker()) return window_.input_box(prompt, title);
  return on_window_value<std::string>([&] { return window_.input_box(prompt, title); });
}

bool RunWorker::start_process(const std::string& program, const std::vector<std::string>& args) {
  if (!on_worker()) return window_.start_process(program, args);
  return on_window_value<bool>([&] { return window_.start_process(program, args); });
}

bool RunWorker::open_url(const std::string& url) {
  if (!on_worker()) return window_.open_url(url);
  return on_window_value<bool>([&] { return window_.open_url(url); });
}

}  // namespace kolvex
