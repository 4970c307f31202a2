// How the cache works and how the recording is encoded.
//
// What the user sees of a redraw is always that of a run, but in the window a
// redraw need not read the file: the *geometry cache* (`MainState::geometry`)
// keeps what the last run in redraw mode handed its path sink - blocks, pens,
// lines, arcs, dwells, tool changes and messages, in their order - and what the
// run left behind (interpreter state, statistics, findings, the status fields).
// It is keyed on the file (path, device, inode, size, modification and change
// times to the nanosecond), the whole settings record (`Settings` compares
// field by field, so a setting added later is part of the key by itself), the
// run switches and the nesting limit, taken at the start and checked again at
// the end of the recorded run. While the key holds, `run_program` replays the
// calls into the path sink between the run's own begin and end: the drawing
// gets the very calls a run makes, so canvas, extents, pen, labels and messages
// are those of a run (an "Address Error!" arc shows its message at every
// redraw). The replay pumps events once per block, and a stop ends it as it
// ends a run. A run that was stopped, restarted, ended by the nesting limit, or
// read a file or settings that changed under it is not kept. The recording is
// compact and lossless: it gives back the very doubles. Drawing coordinates are
// in 0.001 mm, so most are integers: each axis has a register holding the last
// integer written, and a coordinate that is an integer within 2^53 (and not -0)
// is kept as the zigzag varint of its difference from that register; anything
// else (fractions, -0, larger values, NaNs, infinities) as its eight bytes,
// which a bit in the point's header says. A point's header also says which
// elements differ from the point before (those that do not are not stored): a
// line that starts where the last one ended stores its end's header in its tag
// byte, then only the changed elements. An arc stores its first point against
// the last point, its centre against its first point, and leaves out what it
// can give again bit for bit - the radius when it is the plane distance of the
// centre from the first point or from the point before (sqrt of the squares, or
// hypot), end_radius equal to the radius, a zero lead, a reach of radius, 1.5
// radius or end_radius, a full circle's `to` of `from + 2 pi` - each checked on
// the very doubles when recording; `from` and `to` stay whole. Block offsets
// are varint differences, those of 0 to 63 bytes in the tag byte itself; a pen
// that does not change is not stored. The generated benchmark programs take
// some 13.4 bytes a block (0.6 times the file's bytes; 42 before). Records
// never straddle the 1 MB chunks the recording lives in (only a message's text
// does), so reading one needs no bounds checks. Past `GeometryCacheMB` (section
// "Kolvex", default 256, 0 for none) it is dropped and view changes read the
// file; a file of more than 4/3 of the limit is not recorded at all. The
// recording can also be drawn outside a run, in slices that each end by a
// deadline (`GeometryCache::Playback`), for the path that follows a moving
// slider (see the window's additions). Only the window turns the cache on
// (`GeometryCache::enabled`): the command-line modes and the pick run a file
// once.

#include "ui/geometry_cache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "common/files.h"
#include "interpreter/standard_macro.h"
#include "ui/main_state.h"

namespace kolvex {

namespace {

// The labels a run writes (positions, block, T/D/S/F); time and length
// are among them.
constexpr Ctl run_labels[] = {Ctl::Label1, Ctl::Label2, Ctl::Label3, Ctl::Label4, Ctl::Label5,
                              Ctl::Label6, Ctl::Label7, Ctl::Label8, Ctl::Label9, Ctl::Label10};
constexpr Ctl run_checks[] = {Ctl::Check2, Ctl::Check3, Ctl::Check4, Ctl::Check5};

// A record starts with a tag byte. Coordinates go through per-axis
// registers (see put_point): a point's header has bit i set when element i
// differs from the point it is written against, and bit i + 3 when that
// element is kept as its eight bytes rather than as the difference of
// integers from the axis's register.
enum Tag : unsigned char {
  tag_line_on = 0x00,  // + the end's header (from: the last point)
  tag_line = 0x40,     // + the start's header against the last point, then the end's header byte
  tag_block_calls = 0x80,  // offset delta, depth, frames
  tag_block_same_calls,    // offset delta, the calls of the last block with calls
  tag_block,               // offset delta, no calls
  tag_pen,
  tag_arc,  // flags, axes, first point, centre, what the flags leave
  tag_dwell,
  tag_tool,
  tag_message,
  tag_block_near = 0xC0,  // + an offset delta of 0 to 63, no calls
};

// The arc's flags: how the values that are often predictable are kept.
enum : unsigned {
  arc_radius_mask = 3,    // 0 a number, else the distance in the plane of the
  arc_radius_first = 1,   // centre from `first` (sqrt of the squares),
  arc_radius_before = 2,  // from the last point before the arc (the same),
  arc_radius_hypot = 3,   // from `first` (hypot)
  arc_reach_shift = 2,    // 0 a number, 1 the radius, 2 1.5 radius, 3 end_radius
  arc_end_radius = 16,    // end_radius differs from the radius: a number
  arc_lead = 32,          // a lead: a header byte, then its elements
  arc_full = 64,          // to is from + 2 pi
};

// Enough for any record but a message's text (an arc with every value
// kept whole takes 140 bytes): a record never straddles two chunks.
constexpr std::size_t max_record = 160;

// An arc's axes byte: cos_axes | sin_axes << 3, or this and the two sets
// in a byte each.
constexpr unsigned char axes_whole = 0xFF;

constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t unzigzag(std::uint64_t z) {
  return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
}

unsigned char* put_varint(unsigned char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return p;
}
const unsigned char* get_varint(const unsigned char* p, std::uint64_t& v) {
  std::uint64_t b = *p++;
  v = b & 0x7F;
  for (unsigned shift = 7; b & 0x80; shift += 7) {
    b = *p++;
    v |= (b & 0x7F) << shift;
  }
  return p;
}

unsigned char* put_raw(unsigned char* p, double v) {
  std::memcpy(p, &v, sizeof v);
  return p + sizeof v;
}
const unsigned char* get_raw(const unsigned char* p, double& v) {
  std::memcpy(&v, p, sizeof v);
  return p + sizeof v;
}

// Drawing coordinates are in 0.001 mm, so most are integers: those come
// back exactly as the double of the integer (-0 does not, nor does
// anything past 2^53 or not finite).
bool integral(double v, std::int64_t& k) {
  constexpr double two53 = 9007199254740992.0;
  if (!(v >= -two53 && v <= two53)) return false;
  k = static_cast<std::int64_t>(v);
  return static_cast<double>(k) == v && !(k == 0 && std::signbit(v));
}

// A value on its own: an even varint is an integer (zigzag, shifted), 1
// is followed by the eight bytes.
unsigned char* put_number(unsigned char* p, double v) {
  std::int64_t k;
  if (integral(v, k)) return put_varint(p, zigzag(k) << 1);
  *p++ = 1;
  return put_raw(p, v);
}
const unsigned char* get_number(const unsigned char* p, double& v) {
  std::uint64_t u;
  p = get_varint(p, u);
  if (u & 1) return get_raw(p, v);
  v = static_cast<double>(unzigzag(u >> 1));
  return p;
}

// The header of `v` against `ref` (see Tag); k gets the integers.
unsigned point_header(const Triple& v, const Triple& ref, std::int64_t k[3]) {
  unsigned h = 0;
  for (unsigned i = 0; i < 3; ++i) {
    if (same_bits(v[i], ref[i])) continue;
    h |= 1u << i;
    if (!integral(v[i], k[i])) h |= 8u << i;
  }
  return h;
}
unsigned char* put_point(unsigned char* p, unsigned h, const Triple& v, const std::int64_t k[3],
                         std::int64_t reg[3]) {
  for (unsigned i = 0; i < 3; ++i) {
    if (!(h & (1u << i))) continue;
    if (h & (8u << i)) {
      p = put_raw(p, v[i]);
    } else {
      p = put_varint(p, zigzag(k[i] - reg[i]));
      reg[i] = k[i];
    }
  }
  return p;
}
// v holds the point written against; the elements the header names change.
const unsigned char* get_point(const unsigned char* p, unsigned h, Triple& v, std::int64_t reg[3]) {
  for (unsigned i = 0; i < 3; ++i) {
    if (!(h & (1u << i))) continue;
    if (h & (8u << i)) {
      p = get_raw(p, v[i]);
    } else {
      std::uint64_t z;
      p = get_varint(p, z);
      reg[i] += unzigzag(z);
      v[i] = static_cast<double>(reg[i]);
    }
  }
  return p;
}

// The element of an axis set of one axis, else -1.
constexpr int single_axis[8] = {-1, 0, 1, -1, 2, -1, -1, -1};

// The radius an arc's record may leave out, computed the same way on
// both sides (the recording keeps the mode only when it gives the very
// double).
double plane_radius(const Triple& c, const Triple& p, int a, int b, bool hypot) {
  const double x = p[a] - c[a], y = p[b] - c[b];
  return hypot ? std::hypot(x, y) : std::sqrt(x * x + y * y);
}

}  // namespace

struct GeometryCache::Key {
  std::string file;
  FileStamp stamp;
  Settings settings;
  std::array<int, 4> checks{};
  int max_call_depth = 0;
  long long max_blocks = 0;
  // The tool table file the settings name (the standard reading reads it
  // at the start of every run): a changed one draws something else.
  FileStamp table;
  // The macro variables file's bytes: a run starts from them.
  std::string macro_variables;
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
  if (st.run.current_file.empty() || !stamp_of(st.run.current_file, k.stamp)) return false;
  k.file = st.run.current_file;
  k.settings = st.settings;
  for (std::size_t i = 0; i < std::size(run_checks); ++i)
    k.checks[i] = st.ui.check_value(run_checks[i]);
  k.max_call_depth = st.limits.max_call_depth;
  k.max_blocks = st.limits.max_blocks;
  // (a table that cannot be stated keeps the stamp of none)
  k.table = FileStamp{};
  if (!st.settings.tool_table.empty()) stamp_of(st.settings.tool_table, k.table);
  k.macro_variables.clear();
  if (!st.settings.macro_variables_file.empty()) {
    std::ifstream in(macro_variables_path(st.settings, st.run.current_file), std::ios::binary);
    k.macro_variables.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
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
// A record is written whole into one chunk (a chunk's last bytes may stay
// unused), so reading it needs no bounds checks within it; only a
// message's text runs on across chunks.
class GeometryCache::Recorder : public PathSinkRelay, public SlicedRecording {
 public:
  Recorder(PathSink& next, std::size_t limit, std::size_t checkpoint_every)
      : PathSinkRelay(next),
        limit_(limit),
        checkpoint_every_(std::max<std::size_t>(1, checkpoint_every)) {}

  bool overflowed() const { return overflowed_; }
  bool has_message() const { return has_message_; }
  // The sink the recording relays to: the drawing.
  PathSink& drawing() { return next(); }
  std::size_t bytes() const { return chunks_.size() * chunk_bytes; }

  void begin_run() override {
    chunks_.clear();
    fills_.clear();
    used_ = chunk_bytes;
    overflowed_ = false;
    has_message_ = false;
    checkpoints_.clear();
    until_checkpoint_ = checkpoint_every_;
    reset_memory();
    PathSinkRelay::begin_run();
  }
  void block(const BlockPlace& place) override {
    if (unsigned char* p = start_top_record()) {
      // Modulo 2^64, so that any offsets go through.
      const std::uint64_t delta = place.offset - last_offset_;
      last_offset_ = place.offset;
      if (place.call_depth == 0 && delta < 64) {
        *p++ = static_cast<unsigned char>(tag_block_near + delta);
        end_record(p);
      } else if (place.call_depth == 0 || same_calls(place)) {
        *p++ = place.call_depth == 0 ? tag_block : tag_block_same_calls;
        end_record(put_varint(p, zigzag(static_cast<std::int64_t>(delta))));
      } else {
        *p++ = tag_block_calls;
        p = put_varint(p, zigzag(static_cast<std::int64_t>(delta)));
        end_record(put_varint(p, place.call_depth));
        for (std::size_t i = 0; i < place.call_depth; ++i) {
          const CallFrame& f = place.calls[i];
          p = start_record();
          if (!p) break;
          p = put_varint(p, f.call_offset);
          p = put_varint(p, f.o_line_offset);
          p = put_number(p, f.repetition);
          end_record(put_number(p, f.repetitions));
        }
        last_calls_.assign(place.calls, place.calls + place.call_depth);
      }
    }
    PathSinkRelay::block(place);
  }
  void pen(const Pen& pen) override {
    // A drawing keeps the pen until the next: the same pen again changes
    // nothing.
    if (!(have_pen_ && pen.style == pen_.style && pen.width == pen_.width &&
          pen.colour == pen_.colour)) {
      if (unsigned char* p = start_top_record()) {
        have_pen_ = true;
        pen_ = pen;
        *p++ = tag_pen;
        *p++ = static_cast<unsigned char>(pen.style);
        p = put_varint(p, zigzag(pen.width));
        std::memcpy(p, &pen.colour, sizeof pen.colour);
        end_record(p + sizeof pen.colour);
      }
    }
    PathSinkRelay::pen(pen);
  }
  void line(const Triple& from, const Triple& to) override {
    if (unsigned char* p = start_top_record()) {
      std::int64_t k[3];
      if (!same(from, end_)) {
        const unsigned h = point_header(from, end_, k);
        *p++ = static_cast<unsigned char>(tag_line + h);
        p = put_point(p, h, from, k, reg_);
        const unsigned h2 = point_header(to, from, k);
        *p++ = static_cast<unsigned char>(h2);
        p = put_point(p, h2, to, k, reg_);
      } else {
        const unsigned h = point_header(to, end_, k);
        *p++ = static_cast<unsigned char>(tag_line_on + h);
        p = put_point(p, h, to, k, reg_);
      }
      end_record(p);
      end_ = to;
    }
    PathSinkRelay::line(from, to);
  }
  void arc(const ArcMove& m) override {
    if (unsigned char* p = start_top_record()) {
      *p++ = tag_arc;
      unsigned char* flags_at = p++;
      const bool small_axes = m.cos_axes < 8 && m.sin_axes < 8;
      if (small_axes) {
        *p++ = static_cast<unsigned char>(m.cos_axes | m.sin_axes << 3);
      } else {
        // Sets of axes no interpreter makes, kept as they are.
        *p++ = axes_whole;
        *p++ = m.cos_axes;
        *p++ = m.sin_axes;
      }
      std::int64_t k[3];
      unsigned h = point_header(m.first, end_, k);
      *p++ = static_cast<unsigned char>(h);
      p = put_point(p, h, m.first, k, reg_);
      h = point_header(m.centre, m.first, k);
      *p++ = static_cast<unsigned char>(h);
      p = put_point(p, h, m.centre, k, reg_);
      unsigned flags = 0;
      const int a = single_axis[m.cos_axes & 7], b = single_axis[m.sin_axes & 7];
      if (small_axes && a >= 0 && b >= 0) {
        if (same_bits(m.radius, plane_radius(m.centre, m.first, a, b, false)))
          flags = arc_radius_first;
        else if (same_bits(m.radius, plane_radius(m.centre, end_, a, b, false)))
          flags = arc_radius_before;
        else if (same_bits(m.radius, plane_radius(m.centre, m.first, a, b, true)))
          flags = arc_radius_hypot;
      }
      if (!flags) p = put_number(p, m.radius);
      if (!same_bits(m.end_radius, m.radius)) {
        flags |= arc_end_radius;
        p = put_number(p, m.end_radius);
      }
      if (!same(m.lead, Triple{0, 0, 0})) {
        flags |= arc_lead;
        unsigned lh = 0;
        for (unsigned i = 0; i < 3; ++i)
          if (!same_bits(m.lead[i], 0)) lh |= 1u << i;
        *p++ = static_cast<unsigned char>(lh);
        for (unsigned i = 0; i < 3; ++i)
          if (lh & (1u << i)) p = put_number(p, m.lead[i]);
      }
      unsigned reach = 0;
      if (same_bits(m.reach, m.radius))
        reach = 1;
      else if (same_bits(m.reach, 1.5 * m.radius))
        reach = 2;
      else if (same_bits(m.reach, m.end_radius))
        reach = 3;
      else
        p = put_number(p, m.reach);
      flags |= reach << arc_reach_shift;
      p = put_raw(p, m.from);
      if (same_bits(m.to, m.from + 2 * PI))
        flags |= arc_full;
      else
        p = put_raw(p, m.to);
      p = put_varint(p, zigzag(m.chords));
      *flags_at = static_cast<unsigned char>(flags);
      end_record(p);
      // Where the arc ends is not among its fields; the next line is
      // written against its first point (a clockwise arc's end).
      end_ = m.first;
    }
    PathSinkRelay::arc(m);
  }
  void dwell(double v) override {
    if (unsigned char* p = start_top_record()) {
      *p++ = tag_dwell;
      end_record(put_number(p, v));
    }
    PathSinkRelay::dwell(v);
  }
  void tool_change(double t) override {
    if (unsigned char* p = start_top_record()) {
      *p++ = tag_tool;
      end_record(put_number(p, t));
    }
    PathSinkRelay::tool_change(t);
  }
  // The programmed contour is not recorded: a run that draws it is not
  // kept, and view changes read the file again.
  void contour_line(const Triple& from, const Triple& to) override {
    overflowed_ = true;
    PathSinkRelay::contour_line(from, to);
  }
  void contour_arc(const ArcMove& m) override {
    overflowed_ = true;
    PathSinkRelay::contour_arc(m);
  }
  void message(std::string_view text) override {
    has_message_ = true;
    if (unsigned char* p = start_top_record()) {
      *p++ = tag_message;
      end_record(put_varint(p, text.size()));
      put_text(text.data(), text.size());
    }
    PathSinkRelay::message(text);
  }

  struct Reader {
    const Recorder* rec;
    std::size_t next_chunk = 0;
    const unsigned char* p = nullptr;  // in the chunk read
    const unsigned char* end = nullptr;
    const unsigned char* stop = nullptr;  // where a slice ends (a record's start)
    // At the start of a record: whether there is one, p at its tag.
    bool more() {
      while (p == end) {
        const std::size_t n = rec->chunks_.size();
        if (next_chunk >= n) return false;
        p = rec->chunks_[next_chunk].get();
        end = p + rec->fill(next_chunk);
        ++next_chunk;
      }
      return p != stop;
    }
    void get_text(char* out, std::size_t n) {
      while (n > 0 && more()) {
        const std::size_t k = std::min(n, static_cast<std::size_t>(end - p));
        std::memcpy(out, p, k);
        out += k;
        p += k;
        n -= k;
      }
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
    std::int64_t reg[3] = {0, 0, 0};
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

  // --- slices (SlicedRecording) ---
  std::size_t places() const override { return checkpoints_.size() + 2; }
  bool pen_at(std::size_t i, Pen& pen) const override {
    if (i == 0) return false;
    if (i > checkpoints_.size()) {
      pen = pen_;
      return have_pen_;
    }
    const Checkpoint& k = checkpoints_[i - 1];
    pen = k.pen;
    return k.have_pen;
  }
  bool play(std::size_t i, std::size_t j, PathSink& to,
            const std::atomic<bool>& stop) const override {
    Cursor c(this);
    if (i > 0) {
      const Checkpoint& k = checkpoints_[i - 1];
      c.r.next_chunk = k.chunk + 1;
      c.r.p = chunks_[k.chunk].get() + k.pos;
      c.r.end = chunks_[k.chunk].get() + fill(k.chunk);
      c.offset = k.offset;
      c.calls = k.calls;
      c.pen = k.pen;
      c.end = k.end;
      std::copy(std::begin(k.reg), std::end(k.reg), c.reg);
    }
    if (j <= checkpoints_.size()) {
      const Checkpoint& k = checkpoints_[j - 1];
      c.r.stop = chunks_[k.chunk].get() + k.pos;
    }
    return play(
        c, to, [&stop](std::size_t) { return !stop.load(std::memory_order_relaxed); },
        [] { return true; });
  }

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
          !same_bits(a.repetition, b.repetition) || !same_bits(a.repetitions, b.repetitions))
        return false;
    }
    return true;
  }
  void reset_memory() {
    last_offset_ = 0;
    last_calls_.clear();
    have_pen_ = false;
    end_ = {0, 0, 0};
    reg_[0] = reg_[1] = reg_[2] = 0;
  }
  // Room for a record of up to max_record bytes (null once the recording
  // is dropped); end_record(p) says where it ended.
  unsigned char* start_record() {
    if (overflowed_) return nullptr;
    if (chunk_bytes - used_ < max_record && !new_chunk()) return nullptr;
    return chunks_.back().get() + used_;
  }
  void end_record(unsigned char* p) { used_ = static_cast<std::size_t>(p - chunks_.back().get()); }
  // The same for a record that starts at the top level (not a call frame
  // of a block): every so many of them, where it starts becomes a place
  // a slice can start from, with what its reader needs to know there.
  unsigned char* start_top_record() {
    unsigned char* p = start_record();
    // A count down rather than a remainder: no division per record.
    if (p && --until_checkpoint_ == 0) {
      until_checkpoint_ = checkpoint_every_;
      Checkpoint& k = checkpoints_.emplace_back();
      k.chunk = chunks_.size() - 1;
      k.pos = used_;
      k.offset = last_offset_;
      k.calls = last_calls_;
      k.have_pen = have_pen_;
      k.pen = pen_;
      k.end = end_;
      std::copy(std::begin(reg_), std::end(reg_), k.reg);
    }
    return p;
  }
  std::size_t fill(std::size_t chunk) const {
    return chunk + 1 == chunks_.size() ? used_ : fills_[chunk];
  }
  bool new_chunk() {
    if ((chunks_.size() + 1) * chunk_bytes > limit_) {
      // Past the limit the recording is of no use: it goes at once.
      overflowed_ = true;
      chunks_.clear();
      chunks_.shrink_to_fit();
      fills_.clear();
      fills_.shrink_to_fit();
      checkpoints_.clear();
      checkpoints_.shrink_to_fit();
      return false;
    }
    if (!chunks_.empty()) fills_.push_back(used_);
    chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(chunk_bytes));
    used_ = 0;
    return true;
  }
  void put_text(const char* data, std::size_t n) {
    while (n > 0) {
      if (used_ == chunk_bytes && !new_chunk()) return;
      const std::size_t k = std::min(n, chunk_bytes - used_);
      std::memcpy(chunks_.back().get() + used_, data, k);
      used_ += k;
      data += k;
      n -= k;
    }
  }

  std::size_t limit_;
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  std::vector<std::size_t> fills_;  // bytes used of each chunk but the last
  std::size_t used_ = chunk_bytes;  // bytes used of the last chunk
  bool overflowed_ = false;
  // What the next record is written against.
  std::size_t last_offset_ = 0;
  std::vector<CallFrame> last_calls_;
  Pen pen_;
  bool have_pen_ = false;
  Triple end_{0, 0, 0};              // the last point: a line's end, an arc's first point
  std::int64_t reg_[3] = {0, 0, 0};  // the last integer written per axis
  bool has_message_ = false;
  // The places slices start from (see start_top_record).
  struct Checkpoint {
    std::size_t chunk = 0, pos = 0;
    std::size_t offset = 0;
    std::vector<CallFrame> calls;
    bool have_pen = false;
    Pen pen;
    Triple end{0, 0, 0};
    std::int64_t reg[3] = {0, 0, 0};
  };
  std::size_t checkpoint_every_;
  std::size_t until_checkpoint_ = checkpoint_every_;  // top-level records to the next place
  std::vector<Checkpoint> checkpoints_;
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
  while (r.more()) {
    const unsigned char* p = r.p;
    const unsigned tag = *p++;
    if (tag < tag_line) {
      const Triple from = c.end;
      r.p = get_point(p, tag, c.end, c.reg);
      to.line(from, c.end);
      continue;
    }
    if (tag < tag_block_calls) {
      Triple from = c.end;
      p = get_point(p, tag - tag_line, from, c.reg);
      const unsigned h = *p++;
      c.end = from;
      r.p = get_point(p, h, c.end, c.reg);
      to.line(from, c.end);
      continue;
    }
    if (tag >= tag_block_near || tag <= tag_block) {
      std::uint64_t delta = tag - tag_block_near;
      if (tag < tag_block_near) {
        std::uint64_t z;
        p = get_varint(p, z);
        delta = static_cast<std::uint64_t>(unzigzag(z));
      }
      c.offset += delta;
      if (tag == tag_block_calls) {
        std::uint64_t depth;
        r.p = get_varint(p, depth);
        c.calls.resize(depth);
        for (CallFrame& f : c.calls) {
          r.more();
          p = r.p;
          std::uint64_t u;
          p = get_varint(p, u);
          f.call_offset = u;
          p = get_varint(p, u);
          f.o_line_offset = u;
          p = get_number(p, f.repetition);
          r.p = get_number(p, f.repetitions);
        }
      } else {
        r.p = p;
      }
      c.with_calls = tag == tag_block_calls || tag == tag_block_same_calls;
      if (!at_block(c.offset)) {
        c.block_held = true;
        return false;
      }
      hand_block();
      continue;
    }
    switch (tag) {
      case tag_pen: {
        c.pen.style = static_cast<LineStyle>(*p++);
        std::uint64_t z;
        p = get_varint(p, z);
        c.pen.width = static_cast<int>(unzigzag(z));
        std::memcpy(&c.pen.colour, p, sizeof c.pen.colour);
        r.p = p + sizeof c.pen.colour;
        to.pen(c.pen);
        break;
      }
      case tag_arc: {
        ArcMove m;
        const unsigned flags = *p++;
        const unsigned axes = *p++;
        if (axes == axes_whole) {
          m.cos_axes = *p++;
          m.sin_axes = *p++;
        } else {
          m.cos_axes = static_cast<std::uint8_t>(axes & 7);
          m.sin_axes = static_cast<std::uint8_t>(axes >> 3);
        }
        const Triple before = c.end;
        m.first = c.end;
        const unsigned h = *p++;
        p = get_point(p, h, m.first, c.reg);
        m.centre = m.first;
        const unsigned hc = *p++;
        p = get_point(p, hc, m.centre, c.reg);
        const int a = single_axis[m.cos_axes & 7], b = single_axis[m.sin_axes & 7];
        switch (flags & arc_radius_mask) {
          case 0:
            p = get_number(p, m.radius);
            break;
          case arc_radius_first:
            m.radius = plane_radius(m.centre, m.first, a, b, false);
            break;
          case arc_radius_before:
            m.radius = plane_radius(m.centre, before, a, b, false);
            break;
          default:
            m.radius = plane_radius(m.centre, m.first, a, b, true);
            break;
        }
        m.end_radius = m.radius;
        if (flags & arc_end_radius) p = get_number(p, m.end_radius);
        if (flags & arc_lead) {
          const unsigned lh = *p++;
          for (unsigned i = 0; i < 3; ++i)
            if (lh & (1u << i)) p = get_number(p, m.lead[i]);
        }
        switch (flags >> arc_reach_shift & 3) {
          case 0:
            p = get_number(p, m.reach);
            break;
          case 1:
            m.reach = m.radius;
            break;
          case 2:
            m.reach = 1.5 * m.radius;
            break;
          default:
            m.reach = m.end_radius;
            break;
        }
        p = get_raw(p, m.from);
        if (flags & arc_full)
          m.to = m.from + 2 * PI;
        else
          p = get_raw(p, m.to);
        std::uint64_t z;
        r.p = get_varint(p, z);
        m.chords = static_cast<int>(unzigzag(z));
        c.end = m.first;
        to.arc(m);
        break;
      }
      case tag_dwell: {
        double v;
        r.p = get_number(p, v);
        to.dwell(v);
        break;
      }
      case tag_tool: {
        double v;
        r.p = get_number(p, v);
        to.tool_change(v);
        break;
      }
      default: {  // tag_message
        std::uint64_t n;
        r.p = get_varint(p, n);
        c.text.resize(n);
        r.get_text(c.text.data(), c.text.size());
        to.message(c.text);
        if (!after_message()) return false;
        break;
      }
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
  stopped_ = false;
}

std::size_t GeometryCache::bytes() const {
  return recorder_ ? recorder_->bytes() : 0;
}

bool GeometryCache::can_replay(const MainState& st) const {
  // A run that goes on from where another was stopped must interpret the
  // blocks before it to get there.
  return st.run.redraw_mode && st.run.resume_after == 0 && holds(st);
}

bool GeometryCache::holds(const MainState& st) const {
  if (!enabled || !complete_ || !key_ || !recorder_ || !end_) return false;
  Key now;
  return make_key(st, now) && now == *key_;
}

PathSink& GeometryCache::record(MainState& st, PathSink& next) {
  clear();
  started_ = std::chrono::steady_clock::now();
  if (!enabled) return next;
  const std::size_t limit = limit_bytes(st.settings);
  if (limit == 0) return next;
  auto key = std::make_unique<Key>();
  if (!make_key(st, *key)) return next;
  // The recordings of the generated benchmark programs take 0.6 times the
  // bytes of their files (a line of 24 bytes becomes 8, a block's offset
  // among them); those with coordinates that are no integers of the
  // drawing take more. A file whose recording cannot fit is not recorded
  // at all, rather than dropped once the limit is reached.
  if (static_cast<double>(key->stamp.size) * 0.75 > static_cast<double>(limit)) return next;
  key_ = std::move(key);
  recorder_ = std::make_unique<Recorder>(next, limit, checkpoint_records);
  recorded_redraw_ = st.run.redraw_mode && st.run.resume_after == 0;
  return *recorder_;
}

namespace {
// What was drawn once more: the messages were shown when they came.
class SilentRelay : public PathSinkRelay {
 public:
  using PathSinkRelay::PathSinkRelay;
  void message(std::string_view) override {}
};
}  // namespace

bool GeometryCache::draw_so_far(MainState& st) {
  if (!enabled || !recorder_ || !key_ || recorder_->overflowed()) return false;
  if (!st.run.running) {
    Key now;
    if (!stopped_ || !make_key(st, now) || !(now == *key_)) return false;
  }
  ++epoch_;
  SilentRelay to(recorder_->drawing());
  to.begin_run();
  Playback p(*recorder_);
  p.play(to, std::chrono::steady_clock::time_point::max());
  return true;
}

bool GeometryCache::replay(MainState& st, std::string& last_block) {
  ++replays_;
  ++epoch_;
  started_ = std::chrono::steady_clock::now();
  // A drawing may spread the recording over threads; one with messages,
  // which wait for the user among the moves, goes call by call.
  SlicedDraw drawn = SlicedDraw::declined;
  if (!recorder_->has_message()) drawn = st.path->draw_sliced(*recorder_);
  if (drawn == SlicedDraw::stopped) return false;
  if (drawn == SlicedDraw::drawn) ++sliced_replays_;
  if (drawn == SlicedDraw::declined && !recorder_->replay(st, *st.path)) return false;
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
  // changed under it is no recording of what a run makes now; one that
  // was stopped part way is kept for drawing what it drew at another view.
  Key now;
  const bool undisturbed = !st.run.restart_requested && !st.stats.open_failed &&
                           !recorder_->overflowed() && make_key(st, now) && now == *key_;
  if (undisturbed && st.run.stopped_by_user) {
    stopped_ = true;
    return;
  }
  // Only a redraw's recording is replayed: a run that draws block by
  // block was recorded for the view changes while it waits.
  if (!complete || !undisturbed || st.run.stop_requested || !recorded_redraw_) {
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
