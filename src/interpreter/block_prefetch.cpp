#include "interpreter/block_prefetch.h"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/sjis.h"
#include "interpreter/block_reader.h"

namespace kolvex {

unsigned prefetch_workers() {
  if (const char* e = std::getenv("KOLVEX_PREFETCH"))
    return static_cast<unsigned>(std::min(std::max(std::atoi(e), 0), 64));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, 3u) : 0;
}

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);
// Longer lines are left to the reader: a record holds 32-bit places.
constexpr std::size_t longest_line = std::size_t{1} << 30;

std::uint32_t to32(std::size_t v) {
  return v == npos ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace

struct BlockPrefetch::Impl {
  struct Chunk {
    std::size_t index = npos;  // the chunk it holds, once prepared
    std::size_t begin = 0, end = 0;
    std::size_t count = 0;  // records
    std::string text;       // the texts one after another; its size only grows
    std::vector<std::uint32_t> records;
    std::condition_variable freed;  // the worker of the chunk after it waits here
  };

  std::string_view bytes;
  std::size_t start = 0, chunk_bytes = 0, total = 0;
  std::unique_ptr<Chunk[]> ring;
  std::size_t ring_size = 0;
  std::mutex m;
  std::condition_variable ready_cv;
  bool run_waits = false;      // the run waits on ready_cv
  std::size_t next_chunk = 0;  // the next a worker takes
  std::size_t released = 0;    // chunks before it are taken by the run
  bool stopping = false;
  std::vector<std::thread> workers;

  // The run's side, touched by its thread only.
  std::size_t cur = 0;
  Chunk* chunk = nullptr;
  bool done = false;

  // Where chunk k starts: after the line end at or past its nominal start.
  std::size_t boundary(std::size_t k) const {
    if (k == 0) return start;
    const std::size_t x = start + k * chunk_bytes - 1;
    if (x >= bytes.size()) return bytes.size();
    const void* lf = std::memchr(bytes.data() + x, '\n', bytes.size() - x);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1
              : bytes.size();
  }

  void fill(Chunk& c, std::size_t k) {
    c.begin = boundary(k);
    c.end = k + 1 < total ? boundary(k + 1) : bytes.size();
    if (c.end < c.begin) c.end = c.begin;
    c.count = 0;
    c.records.clear();
    std::size_t used = 0;
    Block b;
    std::string decoded;
    const char* const base = bytes.data();
    for (std::size_t p = c.begin; p < c.end;) {
      const void* lf = std::memchr(base + p, '\n', c.end - p);
      const std::size_t line_end =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : c.end;
      const std::size_t after = lf ? line_end + 1 : c.end;
      if (after - p > longest_line) break;
      const std::size_t raw = line_end - p;
      if (c.text.size() < used + raw) c.text.resize(std::max(2 * c.text.size(), used + raw));
      std::size_t n = 0;
      if (!BlockPrefetch::scan_ascii(b, base + p, raw, c.text.data() + used, n)) {
        decoded.clear();
        sjis_decode_append(std::string_view(base + p, raw), decoded);
        BlockPrefetch::scan_decoded(b, decoded, n);
        if (c.text.size() < used + n) c.text.resize(std::max(2 * c.text.size(), used + n));
        std::memcpy(c.text.data() + used, decoded.data(), n);
      }
      used += n;
      BlockPrefetch::pack(b, static_cast<std::uint32_t>(after - p), static_cast<std::uint32_t>(n),
                          c.records);
      ++c.count;
      p = after;
    }
  }

  void work() {
    std::unique_lock<std::mutex> l(m);
    for (;;) {
      if (stopping || next_chunk >= total) return;
      const std::size_t k = next_chunk++;
      Chunk& c = ring[k % ring_size];
      c.freed.wait(l, [&] { return stopping || k < released + ring_size; });
      if (stopping) return;
      l.unlock();
      fill(c, k);
      l.lock();
      c.index = k;
      if (run_waits) ready_cv.notify_one();
    }
  }

  void acquire(Cursor& k) {
    std::unique_lock<std::mutex> l(m);
    Chunk& c = ring[cur % ring_size];
    run_waits = true;
    ready_cv.wait(l, [&] { return c.index == cur; });
    run_waits = false;
    chunk = &c;
    k.record = c.records.data();
    k.text = c.text.data();
    k.line_at = c.begin;
    k.left = c.count;
  }

  // The slot is free for the chunk ring_size further on.
  void release() {
    std::lock_guard<std::mutex> l(m);
    ring[cur % ring_size].freed.notify_one();
    chunk = nullptr;
    released = ++cur;
  }
};

BlockPrefetch::BlockPrefetch(std::string_view bytes, std::size_t start, unsigned workers,
                             std::size_t chunk_bytes)
    : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.bytes = bytes;
  s.start = start < bytes.size() ? start : bytes.size();
  s.chunk_bytes = chunk_bytes > 0 ? chunk_bytes : 1;
  s.total = (bytes.size() - s.start + s.chunk_bytes - 1) / s.chunk_bytes;
  if (workers == 0) workers = 1;
  s.ring_size = 2 * static_cast<std::size_t>(workers);
  s.ring = std::make_unique<Impl::Chunk[]>(s.ring_size);
  s.done = s.total == 0;
  for (unsigned w = 0; w < workers && w < s.total; ++w)
    s.workers.emplace_back([&s] {
      ::pthread_setname_np(::pthread_self(), "kolvex-prepare");  // for profilers
      s.work();
    });
}

BlockPrefetch::~BlockPrefetch() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> l(s.m);
    s.stopping = true;
  }
  for (std::size_t k = 0; k < s.ring_size; ++k) s.ring[k].freed.notify_all();
  for (std::thread& t : s.workers) t.join();
}

bool BlockPrefetch::take_other(std::size_t pos, std::string& text, Block& block,
                               std::size_t& next) {
  Impl& s = *impl_;
  Cursor& k = cursor_;
  while (!s.done) {
    if (!s.chunk) {
      if (s.cur >= s.total) {
        s.done = true;
        break;
      }
      s.acquire(k);
    }
    Impl::Chunk& c = *s.chunk;
    if (k.left > 0) {
      if (pos < k.line_at) return false;  // read elsewhere, before the blocks prepared
      if (pos == k.line_at) {
        take_record(text, block, next);
        return true;
      }
      // A read position further on in this chunk leaves the blocks before
      // it behind (should it come back, it reads them itself up to the
      // next prepared one). One beyond the chunk is taken for a call that
      // will come back: the blocks wait for it.
      if (pos >= c.end) return false;
      skip_record();
      continue;
    }
    // A line the workers left (too long) is read by the reader.
    if (pos < c.end) return false;
    s.release();
  }
  return false;
}

bool BlockPrefetch::scan_ascii(Block& b, const char* src, std::size_t n, char* out,
                               std::size_t& out_n) {
  return b.scan<true, true, true>(src, n, out, out_n);
}

void BlockPrefetch::scan_decoded(Block& b, std::string& text, std::size_t& out_n) {
  b.scan<true, false, true>(text.data(), text.size(), text.data(), out_n);
}

void BlockPrefetch::pack(const Block& b, std::uint32_t advance, std::uint32_t length,
                         std::vector<std::uint32_t>& out) {
  const std::size_t at = out.size();
  out.resize(at + r_head);
  std::uint32_t* r = out.data() + at;
  r[r_advance] = advance;
  r[r_length] = length;
  r[r_present] = b.present_;
  r[r_read] = b.read_;
  r[r_codes] = b.codes_present_;
  r[r_comment_open] = to32(b.comment_open_);
  r[r_comment_close] = to32(b.comment_close_);
  r[r_first_d] = to32(b.first_d_);
  r[r_first_e] = to32(b.first_e_);
  for (std::uint32_t bits = b.present_; bits; bits &= bits - 1)
    out.push_back(
        static_cast<std::uint32_t>(b.letter_[static_cast<std::size_t>(std::countr_zero(bits))]));
  out[at + r_values] = static_cast<std::uint32_t>(out.size() - at);
  for (std::uint32_t bits = b.read_; bits; bits &= bits - 1) {
    std::uint32_t w[2];
    std::memcpy(w, &b.value_[static_cast<std::size_t>(std::countr_zero(bits))], sizeof w);
    out.push_back(w[0]);
    out.push_back(w[1]);
  }
  out[at + r_size] = static_cast<std::uint32_t>(out.size() - at);
}

}  // namespace kolvex
