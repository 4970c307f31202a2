#include "interpreter/geometry_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "ui/main_state.h"

namespace kolvex {

namespace {

// The labels a run writes (positions, block, T/D/S/F); time and length
// are among them.
constexpr Ctl run_labels[] = {Ctl::Label1, Ctl::Label2, Ctl::Label3, Ctl::Label4, Ctl::Label5,
                              Ctl::Label6, Ctl::Label7, Ctl::Label8, Ctl::Label9, Ctl::Label10};
constexpr Ctl run_checks[] = {Ctl::Check2, Ctl::Check3, Ctl::Check4, Ctl::Check5};

enum Tag : unsigned char {
  tag_block,             // offset delta, no calls
  tag_block_calls,       // offset delta, depth, frames
  tag_block_same_calls,  // offset delta, the calls of the last block with calls
  tag_pen,
  tag_line,       // from, to
  tag_line_on,    // to; from is the last line's end
  tag_circle,     // a circle's fields, first point
  tag_circle_on,  // the same, first point the last line's end
  tag_arc,        // every field
  tag_dwell,
  tag_tool,
  tag_message,
};

constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

}  // namespace

struct GeometryCache::Key {
  std::string file;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
  Settings settings;
  std::array<int, 4> checks{};
  int max_call_depth = 0;
  long long max_blocks = 0;
  bool operator==(const Key&) const = default;
};

struct GeometryCache::EndState {
  InterpState interp;
  LatheStandardState lathe_standard;
  RunStats stats;
  Findings findings;
  // The known codes the reading passed over, which the findings list sums up.
  std::vector<std::uint32_t> not_acted_on;
  std::string last_block;
  std::array<std::string, std::size(run_labels)> labels;
};

namespace {

bool make_key(const MainState& st, GeometryCache::Key& k) {
  struct stat s {};
  if (st.run.current_file.empty() || ::stat(st.run.current_file.c_str(), &s) != 0) return false;
  k.file = st.run.current_file;
  k.dev = s.st_dev;
  k.ino = s.st_ino;
  k.size = s.st_size;
  k.mtime_s = s.st_mtim.tv_sec;
  k.mtime_ns = s.st_mtim.tv_nsec;
  k.ctime_s = s.st_ctim.tv_sec;
  k.ctime_ns = s.st_ctim.tv_nsec;
  k.settings = st.settings;
  for (std::size_t i = 0; i < std::size(run_checks); ++i)
    k.checks[i] = st.ui.check_value(run_checks[i]);
  k.max_call_depth = st.max_call_depth;
  k.max_blocks = st.max_blocks;
  return true;
}

std::size_t limit_bytes(const Settings& s) {
  const double mb = s.geometry_cache_mb;
  if (!(mb > 0)) return 0;
  if (mb >= 1e12) return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(mb * 1024 * 1024);
}

}  // namespace

// Records in 1 MB chunks, so that growing never copies what is there and
// the memory is what the limit says, not the double a vector may reserve.
class GeometryCache::Recorder : public PathSinkRelay {
 public:
  Recorder(PathSink& next, std::size_t limit) : PathSinkRelay(next), limit_(limit) {}

  bool overflowed() const { return overflowed_; }
  std::size_t bytes() const { return chunks_.size() * chunk_bytes; }

  void begin_run() override {
    chunks_.clear();
    used_ = chunk_bytes;
    overflowed_ = false;
    reset_memory();
    PathSinkRelay::begin_run();
  }
  void block(const BlockPlace& place) override {
    if (!overflowed_) {
      const long long delta =
          static_cast<long long>(place.offset) - static_cast<long long>(last_offset_);
      last_offset_ = place.offset;
      if (place.call_depth == 0) {
        put_tag(tag_block);
        put_signed(delta);
      } else if (same_calls(place)) {
        put_tag(tag_block_same_calls);
        put_signed(delta);
      } else {
        put_tag(tag_block_calls);
        put_signed(delta);
        put_unsigned(place.call_depth);
        for (std::size_t i = 0; i < place.call_depth; ++i) put(place.calls[i]);
        last_calls_.assign(place.calls, place.calls + place.call_depth);
      }
    }
    PathSinkRelay::block(place);
  }
  void pen(const Pen& p) override {
    // A drawing keeps the pen until the next: the same pen again changes
    // nothing.
    if (!overflowed_ &&
        !(have_pen_ && p.style == pen_.style && p.width == pen_.width && p.colour == pen_.colour)) {
      have_pen_ = true;
      pen_ = p;
      put_tag(tag_pen);
      put(static_cast<unsigned char>(p.style));
      put(p.width);
      put(p.colour);
    }
    PathSinkRelay::pen(p);
  }
  void line(const Triple& from, const Triple& to) override {
    if (!overflowed_) {
      if (have_end_ && same(from, end_)) {
        put_tag(tag_line_on);
      } else {
        put_tag(tag_line);
        put(from);
      }
      put(to);
      end_ = to;
      have_end_ = true;
    }
    PathSinkRelay::line(from, to);
  }
  void arc(const ArcMove& m) override {
    if (!overflowed_) {
      if (m.circle()) {
        const bool on = have_end_ && same(m.first, end_);
        put_tag(on ? tag_circle_on : tag_circle);
        put(m.centre);
        put(m.radius);
        put(m.cos_axes);
        put(m.sin_axes);
        put(m.from);
        put(m.to);
        put(m.chords);
        put(m.reach);
        if (!on) put(m.first);
      } else {
        put_tag(tag_arc);
        put(m);
      }
      // Where the arc ends is not among its fields.
      have_end_ = false;
    }
    PathSinkRelay::arc(m);
  }
  void dwell(double v) override {
    if (!overflowed_) {
      put_tag(tag_dwell);
      put(v);
    }
    PathSinkRelay::dwell(v);
  }
  void tool_change(double t) override {
    if (!overflowed_) {
      put_tag(tag_tool);
      put(t);
    }
    PathSinkRelay::tool_change(t);
  }
  void message(std::string_view text) override {
    if (!overflowed_) {
      put_tag(tag_message);
      put_unsigned(text.size());
      put_bytes(text.data(), text.size());
    }
    PathSinkRelay::message(text);
  }

  struct Reader {
    const Recorder* rec;
    std::size_t chunk = 0, at = 0;
    bool at_end() const {
      const std::size_t n = rec->chunks_.size();
      return n == 0 || chunk > n - 1 || (chunk == n - 1 && at >= rec->used_);
    }
    void get_bytes(void* out, std::size_t n) {
      auto* o = static_cast<unsigned char*>(out);
      while (n > 0) {
        if (at == chunk_bytes) {
          ++chunk;
          at = 0;
        }
        const std::size_t k = std::min(n, chunk_bytes - at);
        std::memcpy(o, rec->chunks_[chunk].get() + at, k);
        o += k;
        at += k;
        n -= k;
      }
    }
    template <class T>
    T get() {
      T v;
      get_bytes(&v, sizeof v);
      return v;
    }
    std::size_t get_unsigned() {
      std::size_t v = 0;
      for (int shift = 0;; shift += 7) {
        unsigned char b;
        get_bytes(&b, 1);
        v |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
      }
    }
    long long get_signed() {
      const std::size_t z = get_unsigned();
      return static_cast<long long>(z >> 1) ^ -static_cast<long long>(z & 1);
    }
  };

  // Where a playback stands, and what the records ahead are written
  // against.
  struct Cursor {
    explicit Cursor(const Recorder* rec) : r{rec} {}
    Reader r;
    std::size_t offset = 0;
    std::vector<CallFrame> calls;
    bool with_calls = false;  // whether the block read last carries its calls
    bool block_held = false;  // read, but not handed on yet
    Pen pen;
    Triple end{0, 0, 0};
    std::string text;
  };

  // Hands the recorded calls to `to` from where the cursor stands. At every
  // block `at_block(offset)` is asked before the block goes on, and after
  // every message `after_message()`: false from either ends the call
  // (false; a block held back goes on first at the next call). True once
  // the recording is through.
  template <class AtBlock, class AfterMessage>
  bool play(Cursor& c, PathSink& to, AtBlock&& at_block, AfterMessage&& after_message) const;

  // Hands the recorded calls to `to`; false when a stop ended it early.
  bool replay(MainState& st, PathSink& to) const;

 private:
  static bool same(const Triple& a, const Triple& b) {
    // Bit for bit: a replay must hand over the very doubles (-0 and 0
    // project alike, but a NaN never equals itself and is stored whole).
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  bool same_calls(const BlockPlace& place) const {
    if (place.call_depth != last_calls_.size()) return false;
    for (std::size_t i = 0; i < place.call_depth; ++i) {
      const CallFrame &a = place.calls[i], &b = last_calls_[i];
      if (a.call_offset != b.call_offset || a.o_line_offset != b.o_line_offset ||
          std::memcmp(&a.repetition, &b.repetition, sizeof(double)) != 0 ||
          std::memcmp(&a.repetitions, &b.repetitions, sizeof(double)) != 0)
        return false;
    }
    return true;
  }
  void reset_memory() {
    last_offset_ = 0;
    last_calls_.clear();
    have_pen_ = false;
    have_end_ = false;
  }
  void put_tag(Tag t) { put(static_cast<unsigned char>(t)); }
  template <class T>
  void put(const T& v) {
    put_bytes(&v, sizeof v);
  }
  void put_unsigned(std::size_t v) {
    unsigned char b[10];
    int n = 0;
    do {
      b[n] = static_cast<unsigned char>(v & 0x7F);
      v >>= 7;
      if (v) b[n] |= 0x80;
      ++n;
    } while (v);
    put_bytes(b, static_cast<std::size_t>(n));
  }
  void put_signed(long long v) {
    put_unsigned((static_cast<std::size_t>(v) << 1) ^ static_cast<std::size_t>(v >> 63));
  }
  void put_bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
      if (used_ == chunk_bytes) {
        if ((chunks_.size() + 1) * chunk_bytes > limit_) {
          // Past the limit the recording is of no use: it goes at once.
          overflowed_ = true;
          chunks_.clear();
          chunks_.shrink_to_fit();
          return;
        }
        chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(chunk_bytes));
        used_ = 0;
      }
      const std::size_t k = std::min(n, chunk_bytes - used_);
      std::memcpy(chunks_.back().get() + used_, p, k);
      used_ += k;
      p += k;
      n -= k;
    }
  }

  std::size_t limit_;
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  std::size_t used_ = chunk_bytes;  // bytes used of the last chunk
  bool overflowed_ = false;
  // What the next record is written against.
  std::size_t last_offset_ = 0;
  std::vector<CallFrame> last_calls_;
  Pen pen_;
  bool have_pen_ = false;
  Triple end_{0, 0, 0};
  bool have_end_ = false;
};

template <class AtBlock, class AfterMessage>
bool GeometryCache::Recorder::play(Cursor& c, PathSink& to, AtBlock&& at_block,
                                   AfterMessage&& after_message) const {
  auto hand_block = [&] {
    if (c.with_calls)
      to.block({c.offset, c.calls.data(), c.calls.size()});
    else
      to.block({c.offset, nullptr, 0});
  };
  if (c.block_held) {
    c.block_held = false;
    hand_block();
  }
  Reader& r = c.r;
  while (!r.at_end()) {
    const Tag tag = static_cast<Tag>(r.get<unsigned char>());
    switch (tag) {
      case tag_block:
      case tag_block_same_calls:
      case tag_block_calls: {
        c.offset = static_cast<std::size_t>(static_cast<long long>(c.offset) + r.get_signed());
        if (tag == tag_block_calls) {
          c.calls.resize(r.get_unsigned());
          for (CallFrame& f : c.calls) f = r.get<CallFrame>();
        }
        c.with_calls = tag != tag_block;
        if (!at_block(c.offset)) {
          c.block_held = true;
          return false;
        }
        hand_block();
        break;
      }
      case tag_pen:
        c.pen.style = static_cast<LineStyle>(r.get<unsigned char>());
        c.pen.width = r.get<int>();
        c.pen.colour = r.get<Color>();
        to.pen(c.pen);
        break;
      case tag_line: {
        const Triple from = r.get<Triple>();
        c.end = r.get<Triple>();
        to.line(from, c.end);
        break;
      }
      case tag_line_on: {
        const Triple from = c.end;
        c.end = r.get<Triple>();
        to.line(from, c.end);
        break;
      }
      case tag_circle:
      case tag_circle_on: {
        const bool on = tag == tag_circle_on;
        ArcMove m;
        m.centre = r.get<Triple>();
        m.radius = m.end_radius = r.get<double>();
        m.cos_axes = r.get<std::uint8_t>();
        m.sin_axes = r.get<std::uint8_t>();
        m.from = r.get<double>();
        m.to = r.get<double>();
        m.chords = r.get<int>();
        m.reach = r.get<double>();
        m.first = on ? c.end : r.get<Triple>();
        to.arc(m);
        break;
      }
      case tag_arc:
        to.arc(r.get<ArcMove>());
        break;
      case tag_dwell:
        to.dwell(r.get<double>());
        break;
      case tag_tool:
        to.tool_change(r.get<double>());
        break;
      case tag_message:
        c.text.resize(r.get_unsigned());
        r.get_bytes(c.text.data(), c.text.size());
        to.message(c.text);
        if (!after_message()) return false;
        break;
    }
  }
  return true;
}

bool GeometryCache::Recorder::replay(MainState& st, PathSink& to) const {
  Cursor c(this);
  return play(
      c, to,
      [&st](std::size_t offset) {
        // Where the run stands, for whoever looks while it goes on.
        st.stats.current_block_offset = offset;
        // A run lets events in once per block; so does its replay.
        st.ui.pump_events();
        return !st.run.stop_requested;
      },
      [&st] { return !st.run.stop_requested; });
}

struct GeometryCache::Playback::Cursor : GeometryCache::Recorder::Cursor {
  using Recorder::Cursor::Cursor;
};

GeometryCache::Playback::Playback(const Recorder& rec)
    : rec_(rec), cursor_(std::make_unique<Cursor>(&rec)) {}
GeometryCache::Playback::~Playback() = default;

bool GeometryCache::Playback::play(PathSink& to, std::chrono::steady_clock::time_point deadline) {
  // The clock is read every 32nd block (a read costs as much as a few
  // blocks), so every call hands on at least 31 blocks.
  unsigned blocks = 0;
  return rec_.play(
      *cursor_, to,
      [&](std::size_t) {
        return ++blocks % 32 != 0 || std::chrono::steady_clock::now() < deadline;
      },
      [] { return true; });
}

std::unique_ptr<GeometryCache::Playback> GeometryCache::playback() const {
  if (!complete_ || !recorder_ || !end_) return nullptr;
  return std::unique_ptr<Playback>(new Playback(*recorder_));
}

GeometryCache::GeometryCache() = default;
GeometryCache::~GeometryCache() = default;

void GeometryCache::clear() {
  ++epoch_;
  last_seconds_ = -1;
  live_seconds_ = -1;
  recorder_.reset();
  key_.reset();
  end_.reset();
  complete_ = false;
}

std::size_t GeometryCache::bytes() const {
  return recorder_ ? recorder_->bytes() : 0;
}

bool GeometryCache::can_replay(const MainState& st) const {
  return st.run.redraw_mode && holds(st);
}

bool GeometryCache::holds(const MainState& st) const {
  if (!enabled || !complete_ || !key_ || !recorder_ || !end_) return false;
  Key now;
  return make_key(st, now) && now == *key_;
}

PathSink& GeometryCache::record(MainState& st, PathSink& next) {
  clear();
  started_ = std::chrono::steady_clock::now();
  if (!enabled || !st.run.redraw_mode) return next;
  const std::size_t limit = limit_bytes(st.settings);
  if (limit == 0) return next;
  auto key = std::make_unique<Key>();
  if (!make_key(st, *key)) return next;
  // The recordings of the generated benchmark programs take 1.9 times the
  // bytes of their files (a block of 24 bytes becomes a line of 27 and
  // its block's 2): a file whose recording cannot fit is not recorded at
  // all, rather than dropped once the limit is reached.
  if (static_cast<double>(key->size) * 1.5 > static_cast<double>(limit)) return next;
  key_ = std::move(key);
  recorder_ = std::make_unique<Recorder>(next, limit);
  return *recorder_;
}

bool GeometryCache::replay(MainState& st, std::string& last_block) {
  ++replays_;
  ++epoch_;
  started_ = std::chrono::steady_clock::now();
  if (!recorder_->replay(st, *st.path)) return false;
  st.interp = end_->interp;
  st.lathe_standard = end_->lathe_standard;
  st.stats = end_->stats;
  st.findings = end_->findings;
  st.checks.not_acted_on = end_->not_acted_on;
  last_block = end_->last_block;
  return true;
}

void GeometryCache::after_run(MainState& st, bool replayed, bool complete,
                              const std::string& last_block) {
  if (replayed) {
    if (!complete) return;
    for (std::size_t i = 0; i < std::size(run_labels); ++i)
      st.ui.set_caption(run_labels[i], end_->labels[i]);
    last_seconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return;
  }
  if (!recorder_) return;
  // A run that was stopped, restarted, or read a file or settings that
  // changed under it is no recording of what a run makes now.
  Key now;
  if (!complete || st.run.stop_requested || st.run.restart_requested || st.stats.open_failed ||
      recorder_->overflowed() || !make_key(st, now) || !(now == *key_)) {
    clear();
    return;
  }
  auto end = std::make_unique<EndState>();
  end->interp = st.interp;
  end->lathe_standard = st.lathe_standard;
  end->stats = st.stats;
  end->findings = st.findings;
  end->not_acted_on = st.checks.not_acted_on;
  end->last_block = last_block;
  for (std::size_t i = 0; i < std::size(run_labels); ++i)
    end->labels[i] = st.ui.caption(run_labels[i]);
  end_ = std::move(end);
  complete_ = true;
  last_seconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  live_seconds_ = -1;
}

}  // namespace kolvex
