#include "ui/path_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "view/screen_arc.h"

namespace kolvex {

namespace {

// A record is its tag, then its values as they lie in memory.
enum Tag : unsigned char {
  tag_begin_run,
  tag_end_run,
  tag_block,       // offset, depth, the frames
  tag_block_near,  // no calls, the offset 0 to 2^32 - 1 bytes after the last block's
  tag_pen,
  tag_pen_same,  // the pen of the last pen record
  tag_line,
  tag_line_on,  // from the end of the last line: only its end
  tag_arc,      // flags, then the values they do not leave out
  tag_dwell,
  tag_tool,
  tag_feed,
  tag_feed_same,
  tag_motion_stop,
  tag_message,  // length, text
  tag_contour_line,
  tag_contour_arc,
  tag_show_clear,
  tag_show_line,  // x1 y1 x2 y2 colour
  tag_show_arc,
  tag_show_rect,
  tag_show_style,
  tag_show_width,
  tag_show_mode,
  tag_show_caption,        // control, length, text
  tag_show_caption_fixed,  // control, value, decimals, digits, optional, length, text
  tag_show_picture,
};

struct FourFloats {
  float x1, y1, x2, y2;
  Color c;
};

struct FixedNumber {
  double value;
  int decimals, min_int_digits;
  bool int_optional;
};

// An arc's flags: values left out because they are what is said here.
enum : unsigned char {
  arc_first_on = 1,     // first is the end of the last line
  arc_round = 2,        // end_radius is the radius, no lead
  arc_reach_radius = 4  // reach is the radius
};

bool same_bits(const void* a, const void* b, std::size_t n) {
  return std::memcmp(a, b, n) == 0;
}

template <class T>
unsigned char* put(unsigned char* p, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &v, sizeof v);
  return p + sizeof v;
}

template <class T>
const unsigned char* get(const unsigned char* p, T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(&v, p, sizeof v);
  return p + sizeof v;
}

}  // namespace

PathThread::PathThread(PathSink& next, Platform& shown, std::function<void()> started,
                       std::function<void()> at_drain)
    : next_(next), shown_(shown), started_(std::move(started)), at_drain_(std::move(at_drain)) {
  // Chunks get their bytes when first written: a small program takes one.
  ring_[0].bytes.resize(chunk_bytes);
  at_ = ring_[0].bytes.data();
  end_ = at_ + ring_[0].bytes.size();
  thread_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "kolvex-path");  // for profilers
    thread_main();
  });
}

PathThread::~PathThread() {
  if (!finished_) {
    try {
      finish();
    } catch (...) {  // (a destructor reports nothing: finish() is how to hear of it)
    }
  }
}

// --- the writing side ---------------------------------------------------------------

unsigned char* PathThread::room(std::size_t n) {
  if (static_cast<std::size_t>(end_ - at_) < n) {
    Chunk& c = ring_[open_ % ring_size];
    if (at_ != c.bytes.data()) publish(false, false);
    Chunk& fresh = ring_[open_ % ring_size];
    if (n > fresh.bytes.size()) {
      fresh.bytes.resize(n);
      at_ = fresh.bytes.data();
      end_ = at_ + fresh.bytes.size();
    }
  }
  unsigned char* p = at_;
  at_ += n;
  return p;
}

void PathThread::publish(bool fence, bool last) {
  Chunk& c = ring_[open_ % ring_size];
  c.used = static_cast<std::size_t>(at_ - c.bytes.data());
  c.fence = fence;
  c.last = last;
  ++open_;
  written_.store(open_, std::memory_order_release);
  written_.notify_one();
  // The next chunk is free once the thread has read the one that used its
  // place before.
  for (;;) {
    const std::uint32_t r = read_.load(std::memory_order_acquire);
    if (open_ - r < ring_size) break;
    read_.wait(r, std::memory_order_acquire);
  }
  Chunk& next = ring_[open_ % ring_size];
  if (next.bytes.empty()) next.bytes.resize(chunk_bytes);
  next.used = 0;
  next.fence = next.last = false;
  at_ = next.bytes.data();
  end_ = at_ + next.bytes.size();
}

void PathThread::drain() {
  if (finished_) return;
  publish(true, false);
  const std::uint32_t target = open_;
  for (;;) {
    const std::uint32_t r = read_.load(std::memory_order_acquire);
    if (static_cast<std::int32_t>(r - target) >= 0) break;
    read_.wait(r, std::memory_order_acquire);
  }
}

void PathThread::finish() {
  if (!finished_) {
    publish(true, true);
    thread_.join();
    finished_ = true;
  }
  if (failed_) {
    std::exception_ptr f = failed_;
    failed_ = nullptr;
    std::rethrow_exception(f);
  }
}

void PathThread::put_text(unsigned char tag, std::uint8_t code, std::string_view text) {
  const auto n = static_cast<std::uint32_t>(text.size());
  unsigned char* p = room(1 + 1 + sizeof n + text.size());
  *p++ = tag;
  *p++ = code;
  p = put(p, n);
  if (n) std::memcpy(p, text.data(), n);
}

void PathThread::begin_run() {
  *room(1) = tag_begin_run;
}

void PathThread::end_run() {
  *room(1) = tag_end_run;
}

void PathThread::block(const BlockPlace& place) {
  const std::size_t before = written_last_.offset;
  written_last_.offset = place.offset;
  if (place.call_depth == 0 && place.offset >= before && place.offset - before <= 0xFFFFFFFFu) {
    unsigned char* p = room(1 + sizeof(std::uint32_t));
    *p++ = tag_block_near;
    put(p, static_cast<std::uint32_t>(place.offset - before));
    return;
  }
  const std::size_t frames = place.call_depth * sizeof(CallFrame);
  unsigned char* p = room(1 + 2 * sizeof(std::size_t) + frames);
  *p++ = tag_block;
  p = put(p, place.offset);
  p = put(p, place.call_depth);
  if (frames) std::memcpy(p, place.calls, frames);
}

void PathThread::pen(const Pen& pen) {
  if (pen.style == written_last_.pen.style && pen.width == written_last_.pen.width &&
      pen.colour == written_last_.pen.colour) {
    *room(1) = tag_pen_same;
    return;
  }
  written_last_.pen = pen;
  unsigned char* p = room(1 + sizeof pen);
  *p++ = tag_pen;
  put(p, pen);
}

void PathThread::line(const Triple& from, const Triple& to) {
  const bool on = same_bits(from.data(), written_last_.to.data(), sizeof from);
  written_last_.to = to;
  if (on) {
    unsigned char* p = room(1 + sizeof(Triple));
    *p++ = tag_line_on;
    put(p, to);
    return;
  }
  unsigned char* p = room(1 + 2 * sizeof(Triple));
  *p++ = tag_line;
  put(put(p, from), to);
}

void PathThread::arc(const ArcMove& m) {
  unsigned char flags = 0;
  if (same_bits(m.first.data(), written_last_.to.data(), sizeof m.first)) flags |= arc_first_on;
  const Triple zero{0, 0, 0};
  if (same_bits(&m.end_radius, &m.radius, sizeof m.radius) &&
      same_bits(m.lead.data(), zero.data(), sizeof zero))
    flags |= arc_round;
  if (same_bits(&m.reach, &m.radius, sizeof m.radius)) flags |= arc_reach_radius;
  unsigned char* p = room(1 + 1 + 2 + sizeof(Triple) + 4 * sizeof(double) + sizeof m.chords +
                          2 * sizeof(Triple) + sizeof(double));
  *p++ = tag_arc;
  *p++ = flags;
  *p++ = m.cos_axes;
  *p++ = m.sin_axes;
  p = put(put(put(put(p, m.centre), m.radius), m.from), m.to);
  p = put(p, m.chords);
  if (!(flags & arc_first_on)) p = put(p, m.first);
  if (!(flags & arc_round)) p = put(put(p, m.end_radius), m.lead);
  if (!(flags & arc_reach_radius)) p = put(p, m.reach);
  at_ = p;  // what the values left out did not need goes back
}

void PathThread::dwell(double value) {
  unsigned char* p = room(1 + sizeof value);
  *p++ = tag_dwell;
  put(p, value);
}

void PathThread::tool_change(double tool) {
  unsigned char* p = room(1 + sizeof tool);
  *p++ = tag_tool;
  put(p, tool);
}

void PathThread::move_feed(double per_minute) {
  if (same_bits(&per_minute, &written_last_.feed, sizeof per_minute)) {
    *room(1) = tag_feed_same;
    return;
  }
  written_last_.feed = per_minute;
  unsigned char* p = room(1 + sizeof per_minute);
  *p++ = tag_feed;
  put(p, per_minute);
}

void PathThread::motion_stop() {
  *room(1) = tag_motion_stop;
}

void PathThread::message(std::string_view text) {
  put_text(tag_message, 0, text);
  // The user answers it before the run goes on (a ■ meanwhile stops the
  // run at its next block, as without the thread).
  drain();
}

void PathThread::contour_line(const Triple& from, const Triple& to) {
  unsigned char* p = room(1 + 2 * sizeof(Triple));
  *p++ = tag_contour_line;
  put(put(p, from), to);
}

void PathThread::contour_arc(const ArcMove& arc) {
  unsigned char* p = room(1 + sizeof arc);
  *p++ = tag_contour_arc;
  put(p, arc);
}

void PathThread::show_clear() {
  *room(1) = tag_show_clear;
}

void PathThread::show_line(float x1, float y1, float x2, float y2, Color c) {
  const FourFloats f{x1, y1, x2, y2, c};
  unsigned char* p = room(1 + sizeof f);
  *p++ = tag_show_line;
  put(p, f);
}

void PathThread::show_arc(const ScreenArc& arc, Color c) {
  unsigned char* p = room(1 + sizeof arc + sizeof c);
  *p++ = tag_show_arc;
  put(put(p, arc), c);
}

void PathThread::show_rect(float x1, float y1, float x2, float y2, Color c) {
  const FourFloats f{x1, y1, x2, y2, c};
  unsigned char* p = room(1 + sizeof f);
  *p++ = tag_show_rect;
  put(p, f);
}

void PathThread::show_style(LineStyle s) {
  unsigned char* p = room(2);
  *p++ = tag_show_style;
  *p = static_cast<unsigned char>(s);
}

void PathThread::show_width(int pixels) {
  unsigned char* p = room(1 + sizeof pixels);
  *p++ = tag_show_width;
  put(p, pixels);
}

void PathThread::show_mode(DrawMode m) {
  unsigned char* p = room(2);
  *p++ = tag_show_mode;
  *p = static_cast<unsigned char>(m);
}

void PathThread::show_caption(Ctl c, std::string_view text) {
  put_text(tag_show_caption, static_cast<std::uint8_t>(c), text);
}

void PathThread::show_caption_fixed(Ctl c, std::string_view prefix, double value, int decimals,
                                    int min_int_digits, bool int_optional) {
  const FixedNumber f{value, decimals, min_int_digits, int_optional};
  const auto n = static_cast<std::uint32_t>(prefix.size());
  unsigned char* p = room(2 + sizeof f + sizeof n + prefix.size());
  *p++ = tag_show_caption_fixed;
  *p++ = static_cast<unsigned char>(c);
  p = put(put(p, f), n);
  if (n) std::memcpy(p, prefix.data(), n);
}

void PathThread::show_picture(RunPicture pic) {
  unsigned char* p = room(2);
  *p++ = tag_show_picture;
  *p = static_cast<unsigned char>(pic);
}

// --- the thread ---------------------------------------------------------------------

void PathThread::thread_main() {
  if (started_) started_();
  std::uint32_t r = 0;
  for (;;) {
    std::uint32_t w = written_.load(std::memory_order_acquire);
    while (w == r) {
      written_.wait(w, std::memory_order_acquire);
      w = written_.load(std::memory_order_acquire);
    }
    for (; r != w; ++r) {
      const Chunk& c = ring_[r % ring_size];
      // After a failure the calls are passed over (the writing side never
      // waits on a thread that has stopped reading); finish() tells of it.
      if (!failed_) {
        try {
          play(c);
          if (c.fence && at_drain_) at_drain_();
        } catch (...) {
          failed_ = std::current_exception();
        }
      }
      const bool last = c.last;
      read_.store(r + 1, std::memory_order_release);
      read_.notify_one();
      if (last) return;
    }
  }
}

void PathThread::play(const Chunk& c) {
  const unsigned char* p = c.bytes.data();
  const unsigned char* const end = p + c.used;
  while (p < end) {
    const unsigned char tag = *p++;
    switch (tag) {
      case tag_begin_run:
        next_.begin_run();
        break;
      case tag_end_run:
        next_.end_run();
        break;
      case tag_block_near: {
        std::uint32_t delta;
        p = get(p, delta);
        read_last_.offset += delta;
        BlockPlace place;
        place.offset = read_last_.offset;
        next_.block(place);
        break;
      }
      case tag_block: {
        BlockPlace place;
        p = get(get(p, place.offset), place.call_depth);
        read_last_.offset = place.offset;
        frames_.resize(place.call_depth);
        if (place.call_depth) {
          std::memcpy(frames_.data(), p, place.call_depth * sizeof(CallFrame));
          p += place.call_depth * sizeof(CallFrame);
        }
        place.calls = frames_.data();
        next_.block(place);
        break;
      }
      case tag_pen:
        p = get(p, read_last_.pen);
        next_.pen(read_last_.pen);
        break;
      case tag_pen_same:
        next_.pen(read_last_.pen);
        break;
      case tag_line_on: {
        const Triple from = read_last_.to;
        p = get(p, read_last_.to);
        next_.line(from, read_last_.to);
        break;
      }
      case tag_line: {
        Triple from;
        p = get(get(p, from), read_last_.to);
        next_.line(from, read_last_.to);
        break;
      }
      case tag_arc: {
        ArcMove m;
        const unsigned char flags = *p++;
        m.cos_axes = *p++;
        m.sin_axes = *p++;
        p = get(get(get(get(p, m.centre), m.radius), m.from), m.to);
        p = get(p, m.chords);
        if (flags & arc_first_on)
          m.first = read_last_.to;
        else
          p = get(p, m.first);
        if (flags & arc_round) {
          m.end_radius = m.radius;
          m.lead = {0, 0, 0};
        } else {
          p = get(get(p, m.end_radius), m.lead);
        }
        if (flags & arc_reach_radius)
          m.reach = m.radius;
        else
          p = get(p, m.reach);
        next_.arc(m);
        break;
      }
      case tag_contour_line: {
        Triple a, b;
        p = get(get(p, a), b);
        next_.contour_line(a, b);
        break;
      }
      case tag_contour_arc: {
        ArcMove m;
        p = get(p, m);
        next_.contour_arc(m);
        break;
      }
      case tag_dwell:
      case tag_tool: {
        double v;
        p = get(p, v);
        if (tag == tag_dwell)
          next_.dwell(v);
        else
          next_.tool_change(v);
        break;
      }
      case tag_feed:
        p = get(p, read_last_.feed);
        next_.move_feed(read_last_.feed);
        break;
      case tag_feed_same:
        next_.move_feed(read_last_.feed);
        break;
      case tag_motion_stop:
        next_.motion_stop();
        break;
      case tag_message:
      case tag_show_caption: {
        const unsigned char code = *p++;
        std::uint32_t n;
        p = get(p, n);
        const std::string_view text(reinterpret_cast<const char*>(p), n);
        p += n;
        if (tag == tag_message)
          next_.message(text);
        else
          shown_.set_caption(static_cast<Ctl>(code), text);
        break;
      }
      case tag_show_caption_fixed: {
        const unsigned char code = *p++;
        FixedNumber f;
        std::uint32_t n;
        p = get(get(p, f), n);
        const std::string_view prefix(reinterpret_cast<const char*>(p), n);
        p += n;
        shown_.set_caption_fixed(static_cast<Ctl>(code), prefix, f.value, f.decimals,
                                 f.min_int_digits, f.int_optional);
        break;
      }
      case tag_show_clear:
        shown_.canvas_clear();
        break;
      case tag_show_line:
      case tag_show_rect: {
        FourFloats f;
        p = get(p, f);
        if (tag == tag_show_line)
          shown_.canvas_line(f.x1, f.y1, f.x2, f.y2, f.c);
        else
          shown_.canvas_rect(f.x1, f.y1, f.x2, f.y2, f.c);
        break;
      }
      case tag_show_arc: {
        ScreenArc a;
        Color col;
        p = get(get(p, a), col);
        shown_.canvas_arc(a, col);
        break;
      }
      case tag_show_style:
        shown_.canvas_set_style(static_cast<LineStyle>(*p++));
        break;
      case tag_show_width: {
        int w;
        p = get(p, w);
        shown_.canvas_set_width(w);
        break;
      }
      case tag_show_mode:
        shown_.canvas_set_draw_mode(static_cast<DrawMode>(*p++));
        break;
      case tag_show_picture:
        shown_.set_run_picture(static_cast<RunPicture>(*p++));
        break;
      default:
        return;  // (cannot happen: every record is written above)
    }
  }
}

}  // namespace kolvex
