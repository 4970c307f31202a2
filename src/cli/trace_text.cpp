#include "cli/trace_text.h"

#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

namespace kolvex {

TraceText::TraceText(std::ostream& out, unsigned workers) : out_(out), workers_(0) {
  piece_.resize(piece_size + 4096);
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    if (!threads_.empty()) {
      threads_.emplace_back([this] { write(); });
      workers_ = workers;
    }
  } catch (const std::system_error&) {
    // Not all the threads could be made: this thread does the work.
    stop();
  }
}

TraceText::~TraceText() {
  try {
    flush();
  } catch (...) {
    // A stream that throws: the threads are still stopped below.
  }
  stop();
}

void TraceText::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  todo_ready_.notify_all();
  job_done_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  workers_ = 0;
}

void TraceText::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    todo_ready_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
    if (todo_.empty()) return;
    Job* job = todo_.front();
    todo_.pop_front();
    lock.unlock();
    format(std::string_view(job->piece.data(), job->used), job->text);
    lock.lock();
    job->done = true;
    job_done_.notify_all();
  }
}

void TraceText::write() {
  std::unique_lock lock(mutex_);
  for (;;) {
    job_done_.wait(lock,
                   [this] { return stopping_ || (!pending_.empty() && pending_.front()->done); });
    if (pending_.empty() || !pending_.front()->done) return;
    Job* const job = pending_.front().get();
    lock.unlock();
    out_.write(job->text.data(), static_cast<std::streamsize>(job->text.size()));
    lock.lock();
    spare_.push_back(std::move(pending_.front()));
    pending_.pop_front();
    written_.notify_all();
  }
}

std::string TraceText::format(std::string_view piece) {
  std::string text;
  format(piece, text);
  return text;
}

void TraceText::format(std::string_view piece, std::string& out) {
  // A number's mark takes 10 bytes and its text at most 24.
  out.resize(piece.size() * 3 + 64);
  char* o = out.data();
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    const char* const mark =
        static_cast<const char*>(std::memchr(p, escape, static_cast<std::size_t>(end - p)));
    const char* const stop = mark ? mark : end;
    std::memcpy(o, p, static_cast<std::size_t>(stop - p));
    o += stop - p;
    if (!mark) break;
    if (mark[1] == number_mark) {
      double v;
      std::memcpy(&v, mark + 2, sizeof v);
      o = std::to_chars(o, o + 32, v).ptr;
      p = mark + 2 + sizeof v;
    } else {
      *o++ = escape;
      p = mark + 2;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void TraceText::hand_on() {
  if (workers_ > 0) {
    std::unique_lock lock(mutex_);
    // Two pieces a worker at most are waiting: memory stays bounded when
    // the stream is slower than the run.
    written_.wait(lock, [this] { return pending_.size() < 2 * workers_; });
    std::unique_ptr<Job> job;
    if (spare_.empty()) {
      job = std::make_unique<Job>();
    } else {
      job = std::move(spare_.back());
      spare_.pop_back();
    }
    job->piece.swap(piece_);
    job->used = used_;
    job->done = false;
    used_ = 0;
    Job* const j = job.get();
    pending_.push_back(std::move(job));
    todo_.push_back(j);
    lock.unlock();
    todo_ready_.notify_one();
    if (piece_.size() < piece_size + 4096) piece_.resize(piece_size + 4096);
    return;
  }
  std::string text;
  format(std::string_view(piece_.data(), used_), text);
  used_ = 0;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void TraceText::flush() {
  hand_on();
  if (workers_ > 0) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return pending_.empty(); });
  }
}

}  // namespace kolvex
