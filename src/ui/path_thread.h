// The moves of a run drawn on a thread of their own, behind the run.
//
// A run on the run worker interprets the program; what becomes of its moves
// (the recording of the geometry cache, the machine time stage, the
// projection onto the canvas) takes about as long again. A PathThread is a
// path sink that the interpreter hands its calls to: it writes them, as
// plain values, into a ring of byte chunks, and a thread of its own reads
// them and makes the very same calls, in the same order, on the sink
// behind it. Whatever the run's own side shows in the meantime (status
// fields, the run picture, canvas calls) goes through the same ring, so
// the platform behind sees every call in the order of a run that does it
// all on one thread.
//
// drain() is the one meeting point: it returns once the thread has made
// every call written so far and run `at_drain` there (the run worker hands
// its calls to the window then). The run worker drains before everything
// that waits for the window (letting events in, a draw wait, a step, a
// message box), so the window sees, and its events act on, exactly what
// it would without the thread; a message of the path is drained at once,
// since the user's answer to it may stop the run at its next block.
//
// Who owns what: the writing side (the run's thread) owns the open chunk;
// a chunk in the ring between `written_` and `read_` is the thread's until
// it counts it read. Only these two counters are shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "interpreter/path_sink.h"
#include "ui/platform.h"

namespace kolvex {

class PathThread final : public PathSink {
 public:
  // Starts the thread: `started` runs on it first, then the calls go to
  // `next` and the shown calls to `shown` there; `at_drain` runs there at
  // every drain, after the calls before it.
  PathThread(PathSink& next, Platform& shown, std::function<void()> started,
             std::function<void()> at_drain);
  ~PathThread() override;
  PathThread(const PathThread&) = delete;
  PathThread& operator=(const PathThread&) = delete;

  // Waits until the thread has made every call written so far.
  void drain();
  // Drains, ends the thread and rethrows what it threw, if anything.
  void finish();

  // --- PathSink, on the writing side ------------------------------------
  void begin_run() override;
  void end_run() override;
  void block(const BlockPlace& place) override;
  void pen(const Pen& pen) override;
  void line(const Triple& from, const Triple& to) override;
  void arc(const ArcMove& arc) override;
  void dwell(double value) override;
  void tool_change(double tool) override;
  void move_feed(double per_minute) override;
  void motion_stop() override;
  void message(std::string_view text) override;
  void contour_line(const Triple& from, const Triple& to) override;
  void contour_arc(const ArcMove& arc) override;

  // --- what the writing side shows, in its order among the moves ---------
  void show_clear();
  void show_line(float x1, float y1, float x2, float y2, Color c);
  void show_arc(const ScreenArc& arc, Color c);
  void show_rect(float x1, float y1, float x2, float y2, Color c);
  void show_style(LineStyle s);
  void show_width(int pixels);
  void show_mode(DrawMode m);
  void show_caption(Ctl c, std::string_view text);
  void show_caption_fixed(Ctl c, std::string_view prefix, double value, int decimals,
                          int min_int_digits, bool int_optional);
  void show_picture(RunPicture p);

 private:
  struct Chunk {
    std::vector<unsigned char> bytes;
    std::size_t used = 0;
    bool fence = false;  // at_drain after its calls
    bool last = false;   // the thread ends after it
  };
  // Some 8 MB of chunks: a chunk is written again only long after the
  // thread read it, once the lines it read have left its core's caches.
  // A ring of a few chunks, small enough to stay there, made the writing
  // side wait for the other core to give up every line it wrote into,
  // and the interpretation took twice as long in most runs.
  static constexpr std::uint32_t ring_size = 64;
  static constexpr std::size_t chunk_bytes = std::size_t{128} << 10;

  // The writing side's: room for a record of n bytes in the open chunk.
  unsigned char* room(std::size_t n);
  void publish(bool fence, bool last);
  void put_text(unsigned char tag, std::uint8_t code, std::string_view text);

  void thread_main();
  void play(const Chunk& c);

  PathSink& next_;
  Platform& shown_;
  std::function<void()> started_, at_drain_;
  Chunk ring_[ring_size];
  // What the last records held, on both sides alike: a line that starts
  // where the last one ended, a block near the last one, a pen or a feed
  // as before are written short (the ring's bytes are what moves between
  // the two threads' cores).
  struct Last {
    Triple to{0, 0, 0};
    std::size_t offset = 0;
    Pen pen{};
    double feed = 0;
  };

  // The writing side's, on cache lines of its own (it writes them at
  // every call): the number of its open chunk and where it writes next.
  alignas(64) std::uint32_t open_ = 0;
  unsigned char* at_ = nullptr;
  unsigned char* end_ = nullptr;
  bool finished_ = false;
  Last written_last_;
  // Chunks written and chunks read, counted from the start (wrapping).
  alignas(64) std::atomic<std::uint32_t> written_{0};
  alignas(64) std::atomic<std::uint32_t> read_{0};
  // The thread's.
  alignas(64) std::exception_ptr failed_;  // set before it counts its chunk read
  std::vector<CallFrame> frames_;          // a block's calls, aligned
  Last read_last_;
  std::thread thread_;
};

}  // namespace kolvex
