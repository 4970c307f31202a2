// The NC program file as the interpreter sees it: lines read as blocks,
// address words and codes looked up in a block.
//
//   N10 G01 X10. Y-5. F200   ->  block "N10G01X10.Y-5.F200"
//   word_value(b, 'X') = 10000 (a decimal point scales mm to 0.001 mm)
//   word_value(b, 'F') = 200   (no decimal point: taken as written)
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/files.h"

namespace kolvex {

class Block;
class BlockPrefetch;

// The open program file: read whole into memory once per run, so a file
// rewritten or deleted during the run cannot disturb it. The read position
// is a byte offset.
//
// A one-shot run (the command line's) may map the file instead: no copy of
// it is made, its pages are the system's file cache, and pages well behind
// the read position leave the process, so a large program is never
// resident whole. A mapped file truncated by another process while it is
// read raises SIGBUS; whoever asks for mapping handles that (the command
// line ends with a message). The window keeps the copy: a program saved
// from the editor during a run must not take the window down.
class ProgramFile {
 public:
  ProgramFile();
  ~ProgramFile();
  // A copy holds the bytes itself, whatever the original's storage.
  ProgramFile(const ProgramFile& other);
  ProgramFile& operator=(const ProgramFile& other);

  // False when the file cannot be opened or could not be read whole
  // (last_read tells which). A file read while it changes size is read
  // again as it is then.
  bool open(const std::string& path);
  ReadResult last_read() const { return last_read_; }
  void open_bytes(std::string bytes);  // for tests and fuzzing
  void close();
  bool is_open() const { return open_; }
  // Whether open() maps the file (where the system can) rather than copy it.
  void set_mapping(bool map) { map_files_ = map; }
  // Called between the pieces of a file that open() copies (about every
  // megabyte): a run lets events in there, as between its blocks.
  std::function<void()> while_reading;
  // The bytes of a file being read ahead (the program named when the
  // window starts, read while the toolkit starts): the next open() of
  // that path takes them, waiting for the read if it is still going,
  // when the file is still as it was read (else it reads it again).
  void offer_read_ahead(std::future<ReadAhead> ahead) { read_ahead_ = std::move(ahead); }
  bool mapped() const { return map_ != nullptr; }
  // A mapped file's pages before byte `end` leave the process (they stay
  // in the file cache; reading them again faults them back in). Safe from
  // any thread while the file stays open; nothing for a copy.
  void release_before(std::size_t end) const;

  // Lines prepared ahead on this many worker threads (0: none, the
  // default), once start_prefetch asks for it; read_block(text, block)
  // then takes the prepared block of the line at the read position, and
  // reads any other line itself. The command line's runs and the
  // window's own runs use it; the checker's many files at a time and the
  // replays on other threads do not.
  // After restart_after lines in a row read without a prepared block (the
  // run went on elsewhere and does not come back), the workers start
  // again from there.
  void set_prefetch(unsigned workers, std::size_t chunk_bytes = std::size_t{128} << 10,
                    std::size_t restart_after = 4096) {
    prefetch_workers_ = workers;
    prefetch_chunk_ = chunk_bytes;
    prefetch_restart_ = restart_after;
  }
  // From the read position on, when set and the rest of the file is more
  // than a few chunks; stopped by stop_prefetch and close.
  void start_prefetch();
  void stop_prefetch();

  std::size_t position() const { return pos_; }
  void set_position(std::size_t p) { pos_ = p < view_.size() ? p : view_.size(); }
  std::string_view bytes() const { return view_; }
  // 1-based number of the line that the byte at offset belongs to.
  std::size_t line_of(std::size_t offset) const;

  // Reads the next line as a block into text (UTF-8, carriage returns,
  // Ctrl-Z and blanks removed). Returns at_end: true when nothing is left
  // to read after this line; the text returned with it counts as well.
  bool read_block(std::string& text);
  // The same, and block prepared for lookups on text in the same pass
  // over the line (as Block(text) prepares it).
  bool read_block(std::string& text, Block& block);
  // The same, never taking a block prepared ahead nor counting as a line
  // read without one: for the lines of a call and for scans of the file
  // that come back to where the run reads.
  bool read_line_block(std::string& text, Block& block);

 private:
  void release_behind();
  // At the end: an empty block, true. Otherwise false, with the pages far
  // behind the read position released.
  bool at_end_of_file(std::string& text, Block& block);
  // The line at the read position, not at the end, copied and prepared.
  bool scan_line(std::string& text, Block& block);
  // The bytes of the line at the read position, not at the end, without
  // its line feed; the read position moves past it.
  std::string_view take_raw_line() {
    const std::size_t size = view_.size();
    const char* base = view_.data();
    const void* lf = std::memchr(base + pos_, '\n', size - pos_);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
    const std::string_view raw(base + pos_, end - pos_);
    pos_ = lf ? end + 1 : size;
    return raw;
  }

  void adopt(FileCopy copy);

  FileCopy copy_;        // the copy, unless mapped
  std::string data_;     // or the bytes given, or a file being written when read
  void* map_ = nullptr;  // the mapping, or none
  std::size_t map_size_ = 0;
  std::string_view view_;        // the bytes, in data_ or the mapping
  std::size_t released_at_ = 0;  // position at the last release of pages
  bool map_files_ = false;
  std::size_t pos_ = 0;
  bool open_ = false;
  ReadResult last_read_ = ReadResult::ok;
  unsigned prefetch_workers_ = 0;
  std::size_t prefetch_chunk_ = 0;
  std::size_t prefetch_restart_ = 0;
  std::size_t prefetch_misses_ = 0;  // lines in a row read without it
  std::unique_ptr<BlockPrefetch> prefetch_;
  std::future<ReadAhead> read_ahead_;
};

// A value of an address word: absent, or a real in program units.
struct Word {
  double value = 0.0;
  bool given = false;
  bool nonzero() const { return given && value != 0.0; }
  double val() const { return given ? value : 0.0; }
  static Word of(double v) { return Word{v, true}; }
};

// A block prepared for lookups: one scan finds the comment, the first D
// and E and the first occurrence of every address letter outside the
// comment, and reads the number of each such letter where its plain form
// ([+-]digits[.digits], ended by what cannot go on with it) settles the
// value; a lookup is then a load, and only unusual numbers (blanks or an
// exponent in them, more than 15 digits) are read when asked for.
class Block {
 public:
  Block() = default;
  explicit Block(std::string_view text) { assign(text); }
  // A copy holds the letters' places itself (a prepared block may find
  // them in its chunk's record, which the copy can outlive).
  Block(const Block& other) { *this = other; }
  Block& operator=(const Block& other);
  void assign(std::string_view text);

  std::string_view text() const { return text_; }
  // Most letters are absent from a block, and most present ones were
  // read by the scan: those answers need no call.
  Word word_value(char letter) const {
    const unsigned i = static_cast<unsigned>(static_cast<unsigned char>(letter)) - 'A';
    if (i >= 26 || !(present_ >> i & 1)) return {};
    if (read_ >> i & 1) return Word::of(value_[i]);
    return word_at(place(i), letter);
  }
  // word_value read from the text whatever the scan read: the slower
  // form the scan's values must match to the bit (for the fuzzer).
  Word word_read(char letter) const {
    const unsigned i = static_cast<unsigned>(static_cast<unsigned char>(letter)) - 'A';
    if (i >= 26 || !(present_ >> i & 1)) return {};
    return word_at(place(i), letter);
  }
  // Whether the scan read every letter the block holds; then
  // scanned_word(letter) gives word_value(letter) of an upper-case letter
  // without a branch on its presence.
  bool all_read() const { return (present_ & ~read_) == 0; }
  // Bit i: the letter 'A' + i occurs outside the comment.
  std::uint32_t letters() const { return present_; }
  Word scanned_word(char letter) const {
    const unsigned i = static_cast<unsigned>(letter - 'A');
    const std::uint64_t given = present_ >> i & 1;
    // The value's bits masked rather than a branch on the letter, whose
    // presence changes from block to block (I and J of the arcs): +0.0
    // for an absent letter, the value itself for a present one.
    std::uint64_t bits;
    std::memcpy(&bits, &value_[i], sizeof bits);
    bits &= 0 - given;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return Word{value, given != 0};
  }
  // 1-based position of the first occurrence of code outside the
  // comment, 0 when there is none.
  std::size_t code_test(std::string_view code) const;
  bool has(std::string_view code) const { return code_test(code) > 0; }

  // The codes the interpreter asks every block about, found by assign in
  // its one pass; the same answers as code_test gives.
  enum class Code : unsigned {
    M98P,
    M99,
    G7,
    G8,
    G32,
    G50,
    G90,
    G91,
    G92,
    G94,
    G96,
    G97,
    G98,
    G99,
    count
  };
  bool has(Code c) const { return (codes_present_ & (1u << static_cast<unsigned>(c))) != 0; }

 private:
  friend class ProgramFile;
  friend class BlockPrefetch;
  // The one pass over a line: src[0, n) is copied to out (which may be src
  // itself), dropping carriage returns, Ctrl-Z and blanks when Drop, while
  // the block is prepared for the copy. With StopAtHigh it gives up (false)
  // at the first byte that is not ASCII, for the decoder to go first.
  template <bool Drop, bool StopAtHigh, bool Copy>
  bool scan(const char* src, std::size_t n, char* out, std::size_t& out_n);
  Word word_at(std::size_t p, char letter) const;  // the letter stands at p
  // Where the first 'A' + i of a present letter stands.
  std::size_t place(unsigned i) const {
    if (!places_) return letter_[i];
    return places_[std::popcount(present_ & ((std::uint32_t{1} << i) - 1))];
  }
  // The character at i as the masked working copy shows it.
  char masked(std::size_t i, bool mask_de) const;

  std::string_view text_;
  std::size_t comment_open_ = npos;   // index of the first "("
  std::size_t comment_close_ = npos;  // index of its ")" or text size
  std::size_t first_d_ = npos, first_e_ = npos;
  // Bit i of present_: the letter 'A' + i occurs outside the comment, first
  // at letter_[i]; bit i of read_: value_[i] is its word's value. Entries
  // of letters without their bit are left as they were.
  std::uint32_t present_ = 0, read_ = 0;
  std::array<std::size_t, 26> letter_{};
  std::array<double, 26> value_{};
  std::uint32_t codes_present_ = 0;

 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  // A block taken from the lines prepared ahead leaves its letters' places
  // in the record (one after another, in the order of the letters) rather
  // than copying them into letter_: they are asked for only by a code
  // search and by a word the scan did not read, and the copy was a loop
  // whose length changes from block to block.
  const std::uint32_t* places_ = nullptr;
};

// Convenience forms on a bare text.
Word word_value(std::string_view block, char letter);
std::size_t code_test(std::string_view block, std::string_view code);

}  // namespace kolvex
