// A run on a thread of its own, and the platform it sees there.
//
// The window's state is composed on a RunWorker, which stands in front of
// the window's platform. On the window's thread every call goes straight
// through. run(job) starts the job (the read of a file: interpretation,
// path sink, projection, recording) on the worker thread and serves it
// from the calling thread until it ends, so the caller sees a run that
// returns when it is over, as before:
// - What the run shows (canvas lines, arcs, pens, status fields, the run
//   picture) is written, in order, into chunks that the window's thread
//   takes and hands to the window's platform while the worker goes on:
//   the window gets the very calls a run on its own thread makes, in the
//   same order, so it draws the same pixels and shows the same labels.
// - The run's switches (the check boxes Check1 to Check5) are read from
//   values the window's thread copies after everything it did for the run.
// - Whatever else the run asks (letting events in, a draw wait, a wait
//   for a step, a message box, a caption read) blocks the worker: its
//   chunks are handed over first, then the window's thread makes the call
//   and the worker goes on when it returns.
// - Events are let in with the worker held at one of the run's own
//   pumps (between blocks, or inside a long one): the window's thread asks
//   for it about once per pacing interval, and the pump that sees the
//   request waits while the window handles the events. So whatever an
//   event changes (a switch, a setting, the stop request, ■, closing,
//   終　了) acts where it did before, from the run's next test, and the
//   window's thread never touches the run's records while the worker runs.
//
// Who owns what: mutex_ guards chunks_, spare_, request_, request_done_
// and done_; the open chunk is the worker's; a chunk taken from chunks_ is
// the window's thread's until it goes back to spare_. The records of the
// run (the window's state) are the worker's from the start of run() until
// it returns, except while the worker waits for a call the window's
// thread makes for it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/platform.h"

namespace kolvex {

class PathSink;
class PathThread;

class RunWorker final : public Platform {
 public:
  explicit RunWorker(Platform& window);
  ~RunWorker() override;
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  // Off: run() runs its job on the calling thread, as a platform without
  // a worker would.
  bool threaded = true;
  // How often the window's thread holds the worker to let events in.
  std::chrono::milliseconds pace{8};
  // Every pump of the run lets events in (tests: the window then sees
  // the calls of a run on its own thread exactly, events included).
  bool pump_every_call = false;

  // The moves of a run on the worker are drawn on a thread of their own
  // behind the interpreter (PathThread), where the run asks for it.
  bool draw_on_own_thread = true;

  // Runs job to its end: on the worker thread (the calling thread serving
  // it meanwhile) when threaded and no run is on the worker already,
  // otherwise here.
  void run(const std::function<void()>& job);
  // True on the worker thread of this platform (and on the thread that
  // draws behind it).
  bool on_worker() const;
  // On the worker: a path sink that hands its calls to `next` on a thread
  // of its own, with everything the run shows meanwhile in its order
  // (`next` itself elsewhere, or when off). end_path_thread() makes the
  // calls still on their way and ends that thread; the run's end does so
  // too.
  PathSink& draw_behind(PathSink& next);
  void end_path_thread();
  Platform& window() { return window_; }

  // --- Platform ---------------------------------------------------------
  void canvas_clear() override;
  void canvas_line(float x1, float y1, float x2, float y2, Color c) override;
  void canvas_arc(const ScreenArc& arc, Color c) override;
  void canvas_rect(float x1, float y1, float x2, float y2, Color c) override;
  void canvas_set_style(LineStyle s) override;
  void canvas_set_width(int pixels) override;
  void canvas_set_draw_mode(DrawMode m) override;
  void canvas_set_persistent(bool on) override;
  CanvasUse canvas_use() const override;
  std::unique_ptr<CanvasSlices> canvas_slices(const std::vector<LineStyle>& styles,
                                              const std::vector<int>& widths) override;
  double canvas_pixel_twips() const override;
  void set_caption(Ctl c, std::string_view text) override;
  void set_caption_fixed(Ctl c, std::string_view prefix, double value, int decimals,
                         int min_int_digits, bool int_optional) override;
  std::string caption(Ctl c) const override;
  int check_value(Ctl c) const override;
  void set_check_value(Ctl c, int v) override;
  int slider_value(Ctl c) const override;
  void set_slider_value(Ctl c, int v) override;
  void set_enabled(Ctl c, bool on) override;
  bool enabled(Ctl c) const override;
  void set_visible(Ctl c, bool on) override;
  void set_back_color(Ctl c, Color col) override;
  void set_position(Ctl c, float left, float top) override;
  void set_line_points(Ctl c, float x1, float y1, float x2, float y2) override;
  void set_run_picture(RunPicture p) override;
  void set_pointer(Pointer p) override;
  void set_window_caption(std::string_view text) override;
  Rect window_geometry() const override;
  void set_window_geometry(const Rect& r) override;
  Rect work_area() const override;
  void pump_events() override;
  void pump_events_now() override;
  void wait_events() override;
  void sleep_ms(int ms) override;
  void message_box(std::string_view text) override;
  std::optional<FileChoice> open_file_dialog(
      std::string_view initial_folder,
      const std::vector<std::pair<std::string, std::string>>& filters) override;
  std::optional<Color> color_dialog(Color initial) override;
  std::string input_box(std::string_view prompt, std::string_view title) override;
  bool start_process(const std::string& program, const std::vector<std::string>& args) override;
  bool open_url(const std::string& url) override;

 private:
  // One call of what a run shows, kept for the window's thread: 32 bytes,
  // with the rare parts (an arc, the number of a caption) in the chunk's
  // side vectors and every text in one buffer, so that a run of a million
  // blocks hands its calls over without an allocation per call.
  struct Call {
    float x1, y1, x2, y2;
    Color colour;
    std::uint32_t index;  // into the chunk's arcs, fixed or text
    enum class Kind : std::uint8_t {
      clear,
      line,
      arc,
      rect,
      style,
      width,
      mode,
      caption,
      caption_fixed,
      picture
    } kind;
    std::uint8_t code;  // the style, mode, picture or control
    std::int32_t n;     // a width, or a text's length
  };
  struct Fixed {  // set_caption_fixed's number
    double value;
    int decimals, min_int_digits;
    bool int_optional;
    std::uint32_t text, length;  // the prefix in the chunk's text
  };
  struct Chunk {
    std::vector<Call> calls;
    std::vector<ScreenArc> arcs;
    std::vector<Fixed> fixed;
    std::string text;
    void clear() {
      calls.clear();
      arcs.clear();
      fixed.clear();
      text.clear();
    }
  };
  static constexpr std::size_t chunk_calls = 4096;
  static constexpr std::size_t chunks_most = 16;  // the worker waits beyond this
  // Chunks given back before one is written again (some 3 MB of calls).
  static constexpr std::size_t spares_before_reuse = 24;

  // The worker's: a call into the open chunk, handed over when it is full.
  Call& add(Call::Kind k);
  void hand_over();
  // The thread behind the run, on the run's own side (null on the
  // drawing side and when the moves are drawn here): what the run shows
  // goes through it.
  PathThread* path_side() const;
  // The worker's: f made on the window's thread, the worker waiting.
  void on_window(const std::function<void()>& f) const;
  template <class T>
  T on_window_value(const std::function<T()>& f) const {
    T result{};
    on_window([&] { result = f(); });
    return result;
  }
  // The window's thread's.
  void show(const Chunk& c);
  void copy_switches();
  bool check_box(Ctl c) const { return c >= Ctl::Check1 && c <= Ctl::Check5; }

  // The worker's own fields, those it shares with the window's thread and
  // the switches lie on cache lines apart: the worker reads the switches
  // at every block, and the window's thread wakes on the mutex often.
  Platform& window_;
  std::unique_ptr<PathThread> path_thread_;
  CanvasUse use_ = CanvasUse::exact;
  double pixel_twips_ = twips_per_pixel;
  // What the run shows goes into open_ on the thread that draws (the
  // worker's own, or the one behind it), the pumps are counted on the
  // worker's.
  alignas(64) Chunk open_;
  alignas(64) unsigned pump_calls_ = 0;  // pumps since events were last let in
  alignas(64) mutable std::mutex mutex_;
  mutable std::condition_variable window_wake_, worker_wake_;
  std::deque<Chunk> chunks_;
  std::deque<Chunk> spare_;
  mutable const std::function<void()>* request_ = nullptr;
  mutable bool request_done_ = false;
  bool done_ = false;
  bool running_ = false;  // the window's thread's
  alignas(64) std::atomic<bool> events_wanted_{false};
  alignas(64) std::array<std::atomic<int>, 5> switches_{};
};

}  // namespace kolvex
