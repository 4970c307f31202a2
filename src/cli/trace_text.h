// The trace's text, put together as the run goes and written out in order.
//
// Nearly all of a trace is numbers in their shortest form (four to a `seg`
// record, a dozen to an arc's `move`), and writing them is most of a trace's
// cost. The run's thread therefore only notes each number's bits next to the
// literal text around it; full pieces of a few hundred kilobytes are turned
// into text by worker threads, and the pieces are written to the stream in
// the order they were filled. The text is byte for byte what formatting on
// the run's thread would give: the same std::to_chars, only elsewhere.
//
//   t.text("seg "); t.number(-22128.328214597233); t.put('\n');
//     -> "seg -22128.328214597233\n"
#pragma once

#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kolvex {

class TraceText {
 public:
  // workers: how many threads format pieces (one more writes them to out,
  // which nobody else may use until flush returns); 0 formats and writes
  // every piece on the calling thread.
  TraceText(std::ostream& out, unsigned workers);
  ~TraceText();  // writes what is left
  TraceText(const TraceText&) = delete;
  TraceText& operator=(const TraceText&) = delete;

  void put(char c) {
    room(2);
    char* w = piece_.data() + used_;
    w[0] = c;
    w[1] = literal_escape;
    used_ += c == escape ? 2 : 1;
  }
  void text(std::string_view s) {
    room(2 * s.size());
    char* w = piece_.data() + used_;
    if (s.find(escape) == std::string_view::npos) {
      std::memcpy(w, s.data(), s.size());
      used_ += s.size();
    } else {
      for (char c : s) put(c);
    }
  }
  // A literal of the code, which holds no NUL: no search for one.
  template <std::size_t N>
  void literal(const char (&s)[N]) {
    room(N);
    std::memcpy(piece_.data() + used_, s, N - 1);
    used_ += N - 1;
  }
  // The shortest text that reads back to v, as std::to_chars writes it.
  void number(double v) {
    room(2 + sizeof v);
    char* w = piece_.data() + used_;
    w[0] = escape;
    w[1] = number_mark;
    std::memcpy(w + 2, &v, sizeof v);
    used_ += 2 + sizeof v;
  }
  void integer(long long v) {
    room(24);
    char* w = piece_.data() + used_;
    used_ = static_cast<std::size_t>(std::to_chars(w, w + 24, v).ptr - piece_.data());
  }
  // Hands a full piece on; call after each record.
  void spill() {
    if (used_ >= piece_size) hand_on();
  }
  // Writes everything given so far.
  void flush();

  // The text of one piece: literal bytes as they are, each noted number in
  // its shortest form.
  static std::string format(std::string_view piece);
  static void format(std::string_view piece, std::string& text);

 private:
  // A NUL in the piece starts a mark: number_mark and a double's 8 bytes,
  // or literal_escape for a NUL of the text itself.
  static constexpr char escape = '\0';
  static constexpr char number_mark = 'n';
  static constexpr char literal_escape = '0';
  static constexpr std::size_t piece_size = 1 << 18;

  // A piece handed on and its text. Jobs are used again, so that their
  // buffers are not allocated afresh (and their pages faulted in) for every
  // piece.
  struct Job {
    std::string piece, text;
    std::size_t used = 0;  // of piece
    bool done = false;     // under mutex_
  };

  // Makes room for n more bytes in the piece.
  void room(std::size_t n) {
    if (piece_.size() - used_ < n) piece_.resize(2 * (used_ + n));
  }
  void hand_on();
  void stop();   // ends and joins the threads
  void work();   // a worker thread: formats jobs from todo_ until stopping_
  void write();  // the writer thread: writes pending_'s jobs in order

  std::ostream& out_;
  unsigned workers_;
  std::string piece_;  // its size is the room; used_ bytes are filled
  std::size_t used_ = 0;
  std::vector<std::thread> threads_;  // the workers, then the writer
  std::mutex mutex_;
  std::condition_variable todo_ready_, job_done_, written_;
  // Under mutex_: pieces handed on, oldest first, until written; those not
  // yet formatted; jobs to use again.
  std::deque<std::unique_ptr<Job>> pending_;
  std::deque<Job*> todo_;
  std::vector<std::unique_ptr<Job>> spare_;
  bool stopping_ = false;
};

}  // namespace kolvex
