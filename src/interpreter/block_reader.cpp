#include "interpreter/block_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/files.h"
#include "common/number_text.h"
#include "common/sjis.h"
#include "interpreter/block_prefetch.h"

namespace kolvex {

ProgramFile::ProgramFile() = default;

ProgramFile::~ProgramFile() {
  close();
}

ProgramFile::ProgramFile(const ProgramFile& other) {
  *this = other;
}

ProgramFile& ProgramFile::operator=(const ProgramFile& other) {
  if (this == &other) return *this;
  const std::size_t pos = other.pos_;
  const bool was_open = other.open_;
  std::string bytes(other.view_);
  close();
  if (was_open) {
    open_bytes(std::move(bytes));
    pos_ = pos;
  }
  map_files_ = other.map_files_;
  last_read_ = other.last_read_;
  prefetch_workers_ = other.prefetch_workers_;
  prefetch_chunk_ = other.prefetch_chunk_;
  prefetch_restart_ = other.prefetch_restart_;
  return *this;
}

bool ProgramFile::open(const std::string& path) {
  close();
  if (read_ahead_.valid()) {
    ReadAhead ahead = read_ahead_.get();
    FileStamp now;
    if (ahead.path == path && ahead.result == ReadResult::ok && ahead.before == ahead.after &&
        stamp_of(path, now) && now == ahead.after) {
      adopt(std::move(ahead.copy));
      return true;
    }
  }
  if (map_files_) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before the
    // type is known.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      last_read_ = ReadResult::cannot_open;
      return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      last_read_ = ReadResult::cannot_open;
      return false;
    }
    void* m = info.st_size > 0 ? ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                                        MAP_PRIVATE, fd, 0)
                               : MAP_FAILED;
    ::close(fd);
    if (m != MAP_FAILED) {
      // Read front to back: the system reads ahead.
      ::madvise(m, static_cast<std::size_t>(info.st_size), MADV_SEQUENTIAL);
      map_ = m;
      map_size_ = static_cast<std::size_t>(info.st_size);
      view_ = std::string_view(static_cast<const char*>(m), map_size_);
      pos_ = 0;
      released_at_ = 0;
      open_ = true;
      last_read_ = ReadResult::ok;
      return true;
    }
    // Empty, or not mappable (a file system without it): read it whole.
  }
  // Into memory of its own (one copy); a file being written meanwhile is
  // read into a string as it is then.
  FileCopy copy;
  if (read_file_copy(path, copy, while_reading) == ReadResult::ok) {
    adopt(std::move(copy));
    return true;
  }
  std::string data;
  last_read_ = read_regular_file(path, data, while_reading);
  if (last_read_ != ReadResult::ok) return false;
  open_bytes(std::move(data));
  return true;
}

void ProgramFile::adopt(FileCopy copy) {
  close();
  copy_ = std::move(copy);
  view_ = copy_.bytes();
  pos_ = 0;
  released_at_ = 0;
  open_ = true;
  last_read_ = ReadResult::ok;
}

void ProgramFile::open_bytes(std::string bytes) {
  close();
  data_ = std::move(bytes);
  view_ = data_;
  pos_ = 0;
  open_ = true;
}

void ProgramFile::start_prefetch() {
  prefetch_.reset();
  prefetch_misses_ = 0;
  if (prefetch_workers_ == 0 || !open_ || pos_ >= view_.size()) return;
  if (view_.size() - pos_ < 4 * prefetch_chunk_) return;  // not worth the threads
  prefetch_ = std::make_unique<BlockPrefetch>(view_, pos_, prefetch_workers_, prefetch_chunk_);
}

void ProgramFile::stop_prefetch() {
  prefetch_.reset();
}

void ProgramFile::close() {
  // The workers read the bytes: they stop first.
  prefetch_.reset();
  if (map_) ::munmap(map_, map_size_);
  map_ = nullptr;
  map_size_ = 0;
  copy_ = FileCopy{};
  view_ = {};
  data_.clear();
  data_.shrink_to_fit();
  pos_ = 0;
  open_ = false;
}

namespace {
constexpr std::size_t release_step = std::size_t{8} << 20;
}

// The pages of a mapped file well behind the read position leave the
// process (they stay in the file cache, and a jump back or a search reads
// them in again).
void ProgramFile::release_behind() {
  released_at_ = pos_;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t keep = std::size_t{1} << 20;
  if (pos_ <= keep) return;
  const std::size_t end = (pos_ - keep) / page * page;
  if (end > 0) ::madvise(map_, end, MADV_DONTNEED);
}

void ProgramFile::release_before(std::size_t end) const {
  if (!map_) return;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const char* base = static_cast<const char*>(map_);
  const std::size_t upto =
      static_cast<std::size_t>(view_.data() - base) + std::min(end, view_.size());
  const std::size_t length = upto / page * page;
  if (length > 0) ::madvise(map_, length, MADV_DONTNEED);
}

std::size_t ProgramFile::line_of(std::size_t offset) const {
  const std::size_t end = offset < view_.size() ? offset : view_.size();
  return 1 + static_cast<std::size_t>(
                 std::count(view_.begin(), view_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

bool ProgramFile::read_block(std::string& text) {
  text.clear();
  const std::size_t size = view_.size();
  if (pos_ >= size) return true;
  if (map_ && (pos_ > released_at_ + release_step || pos_ + release_step < released_at_))
    release_behind();
  const std::string_view raw = take_raw_line();
  const bool at_end = pos_ >= size;

  // Pure-ASCII lines (nearly all NC lines) are copied without the decoder,
  // in one pass that drops carriage returns, Ctrl-Z and blanks and notes
  // whether any byte was not ASCII.
  text.resize(raw.size());
  char* out = text.data();
  unsigned char high = 0;
  for (char c : raw) {
    high |= static_cast<unsigned char>(c);
    *out = c;
    out += c != '\r' && c != '\x1a' && c != ' ';
  }
  if (!(high & 0x80)) {
    text.resize(static_cast<std::size_t>(out - text.data()));
    return at_end;
  }
  // Decode first, then drop carriage returns, Ctrl-Z and blanks, so that a
  // broken double-byte sequence cannot swallow one of them. Decoding into
  // text itself reuses its buffer.
  text.clear();
  sjis_decode_append(raw, text);
  std::erase_if(text, [](char c) { return c == '\r' || c == '\x1a' || c == ' '; });
  return at_end;
}

namespace {

// The known codes that start at t[i], a G or an M outside the comment.
// A code never spans the comment: its characters are letters and digits,
// and the comment starts with "(".
std::uint32_t codes_at(const char* t, std::size_t n, std::size_t i) {
  using C = Block::Code;
  auto bit = [](C c) { return 1u << static_cast<unsigned>(c); };
  auto at = [&](std::size_t k) { return k < n ? t[k] : '\0'; };
  const char a = at(i + 1), b = at(i + 2);
  if (t[i] == 'M') {
    if (a != '9') return 0;
    if (b == '9') return bit(C::M99);
    return b == '8' && at(i + 3) == 'P' ? bit(C::M98P) : 0;
  }
  switch (a) {
    case '7':
      return bit(C::G7);
    case '8':
      return bit(C::G8);
    case '3':
      return b == '2' ? bit(C::G32) : 0;
    case '5':
      return b == '0' ? bit(C::G50) : 0;
    case '9':
      switch (b) {
        case '0':
          return bit(C::G90);
        case '1':
          return bit(C::G91);
        case '2':
          return bit(C::G92);
        case '4':
          return bit(C::G94);
        case '6':
          return bit(C::G96);
        case '7':
          return bit(C::G97);
        case '8':
          return bit(C::G98);
        case '9':
          return bit(C::G99);
        default:
          return 0;
      }
    default:
      return 0;
  }
}

}  // namespace

namespace {

// What the one pass over a line does with a byte.
enum CharClass : unsigned char { ordinary, dropped, address, comment_start, not_ascii };

constexpr std::array<unsigned char, 256> char_classes = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<unsigned>(c)] = address;
  t['('] = comment_start;
  t['\r'] = t[0x1A] = t[' '] = dropped;
  for (unsigned c = 0x80; c < 256; ++c) t[c] = not_ascii;
  return t;
}();

// Powers of ten up to the 15 digits the scan reads: exact doubles, so one
// division rounds once, as read_number does.
constexpr double pow10_exact[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

template <bool Drop, bool StopAtHigh, bool Copy>
bool Block::scan(const char* src, std::size_t n, char* out, std::size_t& out_n) {
  codes_present_ = 0;
  comment_open_ = comment_close_ = npos;
  first_d_ = first_e_ = npos;
  present_ = read_ = 0;
  places_ = nullptr;
  auto cls = [](char c) {
    unsigned t = char_classes[static_cast<unsigned char>(c)];
    if (!Drop && t == dropped) t = ordinary;
    if (!StopAtHigh && t == not_ascii) t = ordinary;
    return t;
  };
  std::size_t k = 0;  // length of the block so far
  auto put = [&](char c) {
    if constexpr (Copy) out[k] = c;
    ++k;
  };
  // Where the G and M words stand; their codes are looked up once the
  // block is whole (a code reads the characters after its letter).
  std::size_t gm[16];
  unsigned gm_count = 0;
  bool gm_overflow = false;

  std::size_t i = 0;
  while (i < n) {
    const char c = src[i];
    const unsigned t = cls(c);
    if (t == ordinary) {
      put(c);
      ++i;
      continue;
    }
    ++i;
    if (t == dropped) continue;
    if (StopAtHigh && t == not_ascii) return false;
    put(c);
    if (t == comment_start) {
      if (comment_open_ != npos) continue;
      comment_open_ = k - 1;
      // The comment's interior runs to the next ")" or the end; a D or E
      // in it is the block's first unless one stood before.
      while (i < n && src[i] != ')') {
        const char d = src[i++];
        const unsigned u = cls(d);
        if (u == dropped) continue;
        if (StopAtHigh && u == not_ascii) return false;
        if (d == 'D' && first_d_ == npos) first_d_ = k;
        if (d == 'E' && first_e_ == npos) first_e_ = k;
        put(d);
      }
      comment_close_ = k;  // where the ")" goes, or the end
      continue;
    }
    // An address letter at k - 1.
    const std::size_t at = k - 1;
    if (c == 'G' || c == 'M') {
      if (gm_count < std::size(gm))
        gm[gm_count++] = at;
      else
        gm_overflow = true;
    }
    const unsigned li = static_cast<unsigned>(c - 'A');
    if (present_ >> li & 1) continue;
    present_ |= 1u << li;
    letter_[li] = at;
    // A D or E outside the comment is first in the block unless the
    // comment already held one.
    if (c == 'D' && first_d_ == npos) first_d_ = at;
    if (c == 'E' && first_e_ == npos) first_e_ = at;

    // The number after the letter's first occurrence, in its plain form:
    // [+-]digits[.digits]. The characters are copied as they are read.
    bool negative = false, plus = false, point = false;
    if (i < n && (src[i] == '+' || src[i] == '-')) {
      negative = src[i] == '-';
      plus = !negative;
      put(src[i++]);
    }
    auto digit = [](char d) { return static_cast<unsigned>(static_cast<unsigned char>(d)) - '0'; };
    std::uint64_t m = 0;
    const std::size_t int_start = i;
    for (unsigned d; i < n && (d = digit(src[i])) < 10; ++i) {
      m = m * 10 + d;
      put(src[i]);
    }
    std::size_t digits = i - int_start, decimals = 0;
    if (i < n && src[i] == '.') {
      point = true;
      put(src[i++]);
      const std::size_t frac_start = i;
      for (unsigned d; i < n && (d = digit(src[i])) < 10; ++i) {
        m = m * 10 + d;
        put(src[i]);
      }
      decimals = i - frac_start;
      digits += decimals;
    }
    // More digits than an exact integer holds: read when asked for.
    if (digits > 15) continue;
    // What follows in the block decides whether the number ends here. What
    // could go on with it (digits, a point or a sign after a blank that is
    // dropped; blanks, tabs or line feeds that the number reading skips;
    // an exponent; a "-" that the point scan steps over) leaves it to be
    // read when asked for. A D or E ends it when it is the block's first
    // and so masked for every other letter.
    if constexpr (Drop)
      while (i < n && cls(src[i]) == dropped) ++i;  // dropped from the copy as well
    if (i < n) {
      const char f = src[i];
      if (f == 'D' || f == 'E') {
        if (c == 'D' || c == 'E') continue;
        if ((f == 'D' ? first_d_ : first_e_) != npos) continue;
      } else if (digit(f) < 10 || f == '.' || f == '-' || f == '+' || f == ' ' || f == '\t' ||
                 f == '\n') {
        continue;
      }
    }
    double v = static_cast<double>(m);
    if (decimals > 0) v /= pow10_exact[decimals];
    v = digits == 0 ? 0.0 : negative ? -v : v;
    // A decimal point scales to 0.001 mm, unless a "+" before it ends the
    // scan for the point. At most 15 digits cannot overflow.
    if (point && !plus) v *= 1000.0;
    value_[li] = v;
    read_ |= 1u << li;
  }

  // The codes the interpreter asks about, from every G and M outside the
  // comment.
  const char* const text = Copy ? out : src;
  if (gm_overflow) {
    for (std::size_t p = 0; p < k; ++p) {
      if (comment_open_ != npos && p > comment_open_ && p < comment_close_) continue;
      if (text[p] == 'G' || text[p] == 'M') codes_present_ |= codes_at(text, k, p);
    }
  } else {
    for (unsigned g = 0; g < gm_count; ++g) codes_present_ |= codes_at(text, k, gm[g]);
  }
  out_n = k;
  return true;
}

template bool Block::scan<true, true, true>(const char*, std::size_t, char*, std::size_t&);
template bool Block::scan<true, false, true>(const char*, std::size_t, char*, std::size_t&);

Block& Block::operator=(const Block& other) {
  if (this == &other) return *this;
  text_ = other.text_;
  comment_open_ = other.comment_open_;
  comment_close_ = other.comment_close_;
  first_d_ = other.first_d_;
  first_e_ = other.first_e_;
  present_ = other.present_;
  read_ = other.read_;
  value_ = other.value_;
  codes_present_ = other.codes_present_;
  places_ = nullptr;
  letter_ = other.letter_;
  if (other.places_)
    for (std::uint32_t bits = present_; bits; bits &= bits - 1) {
      const auto i = static_cast<unsigned>(std::countr_zero(bits));
      letter_[i] = other.place(i);
    }
  return *this;
}

void Block::assign(std::string_view text) {
  std::size_t n = 0;
  scan<false, false, false>(text.data(), text.size(), nullptr, n);
  text_ = text;
}

bool ProgramFile::at_end_of_file(std::string& text, Block& block) {
  if (pos_ >= view_.size()) {
    text.clear();
    block.assign(text);
    return true;
  }
  if (map_ && (pos_ > released_at_ + release_step || pos_ + release_step < released_at_))
    release_behind();
  return false;
}

bool ProgramFile::read_block(std::string& text, Block& block) {
  if (at_end_of_file(text, block)) return true;
  const std::size_t size = view_.size();
  if (prefetch_) {
    std::size_t next = 0;
    if (!prefetch_->take(pos_, text, block, next) && ++prefetch_misses_ >= prefetch_restart_) {
      start_prefetch();
      if (prefetch_ && !prefetch_->take(pos_, text, block, next)) next = 0;
    }
    if (next > 0) {
      prefetch_misses_ = 0;
      pos_ = next;
      return pos_ >= size;
    }
  }
  return scan_line(text, block);
}

bool ProgramFile::read_line_block(std::string& text, Block& block) {
  return at_end_of_file(text, block) || scan_line(text, block);
}

bool ProgramFile::scan_line(std::string& text, Block& block) {
  const std::string_view raw = take_raw_line();
  const bool at_end = pos_ >= view_.size();

  // Pure-ASCII lines (nearly all NC lines) are copied and prepared in one
  // pass; the text's buffer only grows, so most lines write no filler.
  if (text.size() < raw.size()) text.resize(raw.size());
  std::size_t n = 0;
  if (!block.scan<true, true, true>(raw.data(), raw.size(), text.data(), n)) {
    // Decode first, then drop carriage returns, Ctrl-Z and blanks while
    // preparing, so that a broken double-byte sequence cannot swallow one
    // of them. The decoder writes into text itself, and the pass works in
    // place.
    text.clear();
    sjis_decode_append(raw, text);
    block.scan<true, false, true>(text.data(), text.size(), text.data(), n);
  }
  text.resize(n);
  block.text_ = text;
  return at_end;
}

char Block::masked(std::size_t i, bool mask_de) const {
  if (comment_open_ != npos && i > comment_open_ && i < comment_close_) return '*';
  if (mask_de && (i == first_d_ || i == first_e_)) return '*';
  return text_[i];
}

Word Block::word_at(std::size_t p, char letter) const {
  const bool mask_de = letter != 'D' && letter != 'E';
  const std::size_t n = text_.size();

  // The number reading works on the masked copy; masked characters read
  // as "*", which ends the number. Find where the masked view first
  // differs so the plain text can be read up to there.
  std::size_t stop = n;
  if (comment_open_ != npos && comment_open_ > p && comment_open_ + 1 < stop)
    stop = comment_open_ + 1;
  if (mask_de) {
    if (first_d_ != npos && first_d_ > p && first_d_ < stop) stop = first_d_;
    if (first_e_ != npos && first_e_ > p && first_e_ < stop) stop = first_e_;
  }
  double value = read_number(text_.substr(p + 1, stop - (p + 1)));

  // The number's run decides the scaling: digits, "-", "." and blanks. The
  // masked copy shows "*" or "(" at stop, which ends the run, and agrees
  // with the text before it, so the text itself is scanned up to there.
  bool point = false;
  for (std::size_t i = p + 1; i < stop; ++i) {
    char c = text_[i];
    if (c == '.') {
      point = true;
      break;
    }
    if (!((c >= '0' && c <= '9') || c == '-' || c == ' ')) break;
  }
  if (point) {
    value *= 1000.0;
    if (!(value - value == 0.0)) value = 0.0;  // overflow: not finite
  }
  return Word::of(value);
}

std::size_t Block::code_test(std::string_view code) const {
  if (code.empty()) return 0;
  // A code that starts with a letter ("G90", "M98P") can only start at or
  // after that letter's first occurrence outside the comment, and not at
  // all in a block without one: most blocks are answered without a search.
  std::size_t from = 0;
  const unsigned first = static_cast<unsigned>(static_cast<unsigned char>(code[0])) - 'A';
  if (first < 26) {
    if (!(present_ >> first & 1)) return 0;
    from = place(first);
  }
  // An occurrence can lie before the "(" or from the ")" on; codes hold
  // no parentheses, so none can straddle the comment.
  std::size_t head_end = comment_open_ == npos ? text_.size() : comment_open_;
  std::size_t pos =
      from < head_end ? text_.substr(0, head_end).find(code, from) : std::string_view::npos;
  if (pos == std::string_view::npos && comment_open_ != npos && comment_close_ < text_.size()) {
    std::size_t q = text_.find(code, from > comment_close_ ? from : comment_close_);
    if (q != std::string_view::npos) pos = q;
  }
  if (pos == std::string_view::npos) return 0;
  // count characters, not bytes, before the match
  std::size_t chars = 0;
  for (std::size_t i = 0; i < pos; ++i)
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++chars;
  return chars + 1;
}

Word word_value(std::string_view block, char letter) {
  return Block(block).word_value(letter);
}

std::size_t code_test(std::string_view block, std::string_view code) {
  return Block(block).code_test(code);
}

}  // namespace kolvex
