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
constexpr std::uint32_t none32 = 0xFFFFFFFFu;
// Longer lines are left to the reader: a record holds 32-bit places.
constexpr std::size_t longest_line = std::size_t{1} << 30;

std::uint32_t to32(std::size_t v) {
  return v == npos ? none32 : static_cast<std::uint32_t>(v);
}
std::size_t from32(std::uint32_t v) {
  return v == none32 ? npos : v;
}

// A record: the line's bytes up to the next line, the text's length, the
// letters present and read, the codes, the comment and the first D and
// E; then the place of every letter present and the value of every
// letter read, in the order of the letters.
enum : std::size_t {
  r_size,
  r_advance,
  r_length,
  r_present,
  r_read,
  r_codes,
  r_comment_open,
  r_comment_close,
  r_first_d,
  r_first_e,
  r_values,  // where the values start
  r_head
};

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
  std::size_t record = 0, record_at = 0, text_at = 0, line_at = 0;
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

  void acquire() {
    std::unique_lock<std::mutex> l(m);
    Chunk& c = ring[cur % ring_size];
    run_waits = true;
    ready_cv.wait(l, [&] { return c.index == cur; });
    run_waits = false;
    chunk = &c;
    record = record_at = text_at = 0;
    line_at = c.begin;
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

bool BlockPrefetch::take(std::size_t pos, std::string& text, Block& block, std::size_t& next) {
  Impl& s = *impl_;
  while (!s.done) {
    if (!s.chunk) {
      if (s.cur >= s.total) {
        s.done = true;
        break;
      }
      s.acquire();
    }
    Impl::Chunk& c = *s.chunk;
    if (s.record < c.count) {
      if (pos < s.line_at) return false;  // read elsewhere, before the blocks prepared
      const std::uint32_t* r = c.records.data() + s.record_at;
      const std::size_t length = r[r_length];
      if (pos == s.line_at) {
        text.assign(c.text.data() + s.text_at, length);
        unpack(r, text, block);
        next = s.line_at + r[r_advance];
      }
      // A read position further on in this chunk leaves the blocks before
      // it behind (should it come back, it reads them itself up to the
      // next prepared one). One beyond the chunk is taken for a call that
      // will come back: the blocks wait for it.
      const bool taken = pos == s.line_at;
      if (!taken && pos >= c.end) return false;
      s.line_at += r[r_advance];
      s.text_at += length;
      s.record_at += r[r_size];
      ++s.record;
      if (taken) return true;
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

void BlockPrefetch::unpack(const std::uint32_t* r, std::string_view text, Block& b) {
  b.text_ = text;
  b.present_ = r[r_present];
  b.read_ = r[r_read];
  b.codes_present_ = r[r_codes];
  b.comment_open_ = from32(r[r_comment_open]);
  b.comment_close_ = from32(r[r_comment_close]);
  b.first_d_ = from32(r[r_first_d]);
  b.first_e_ = from32(r[r_first_e]);
  b.places_ = r + r_head;  // the chunk stays until the next block is taken
  const std::uint32_t* q = r + r[r_values];
  for (std::uint32_t bits = b.read_; bits; bits &= bits - 1) {
    std::memcpy(&b.value_[static_cast<std::size_t>(std::countr_zero(bits))], q, sizeof(double));
    q += 2;
  }
}

}  // namespace kolvex
