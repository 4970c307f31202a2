// Blocks prepared ahead of the run on worker threads.
//
// The bytes from a start position on are cut at line ends into chunks of
// about a fixed size; workers take the chunks in turn and prepare every
// line of one as ProgramFile::read_block(text, block) would, into the
// chunk's own compact records (the texts one after another, then per
// block its letters' places and values). The run takes the blocks in the
// file's order, one chunk at a time: the threads meet once per chunk,
// never per block. A bounded ring of chunks keeps the memory small
// whatever the file's size; the workers wait while it is full.
//
// A prepared block is handed out only for the line the read position
// stands at. Any other line (a subprogram call's, a line after a jump) is
// read by the reader as before. A call beyond the chunk being taken
// leaves the prepared blocks waiting, and they are taken again when the
// position comes back; a position further on in that chunk passes over
// the blocks before it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/block_reader.h"

namespace kolvex {

// The workers that prepare a run's lines: the cores but the run's own, at
// most 3. Two or three keep well ahead of the run, which interprets a
// block in about the time a worker prepares two; more only cost (wake-ups,
// memory, the cores the run, the checks and the drawing share).
// KOLVEX_PREFETCH=N sets the number (0: none), for measuring.
unsigned prefetch_workers();

class BlockPrefetch {
 public:
  // bytes must outlive the prefetch.
  BlockPrefetch(std::string_view bytes, std::size_t start, unsigned workers,
                std::size_t chunk_bytes);
  ~BlockPrefetch();  // stops the workers
  BlockPrefetch(const BlockPrefetch&) = delete;
  BlockPrefetch& operator=(const BlockPrefetch&) = delete;

  // The block of the line at pos, when it is prepared: its text into
  // text, block prepared on text, and the position after the line into
  // next. False when the line at pos is not the next prepared one (the
  // caller reads it itself). The next record of the chunk being taken is
  // handed out inline (nearly every block); the rest is take_other.
  bool take(std::size_t pos, std::string& text, Block& block, std::size_t& next) {
    if (cursor_.left == 0 || pos != cursor_.line_at) return take_other(pos, text, block, next);
    take_record(text, block, next);
    return true;
  }

  struct Impl;

 private:
  // A record: the line's bytes up to the next line, the text's length, the
  // letters present and read, the codes, the comment and the first D and
  // E, where the values start; then the place of every letter present and
  // the value of every letter read, in the order of the letters.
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
    r_values,
    r_head
  };
  static constexpr std::uint32_t none32 = 0xFFFFFFFFu;
  static std::size_t from32(std::uint32_t v) { return v == none32 ? Block::npos : v; }

  // The run's place in the chunk it takes: the next record, its text, the
  // line it is of and how many records are left (0: no chunk taken).
  struct Cursor {
    const std::uint32_t* record = nullptr;
    const char* text = nullptr;
    std::size_t line_at = 0;
    std::size_t left = 0;
  };

  bool take_other(std::size_t pos, std::string& text, Block& block, std::size_t& next);
  // The record at the cursor, for the line at cursor_.line_at; the cursor
  // moves on.
  void take_record(std::string& text, Block& block, std::size_t& next) {
    const std::uint32_t* r = cursor_.record;
    const std::size_t length = r[r_length];
    text.assign(cursor_.text, length);
    unpack(r, text, block);
    next = cursor_.line_at + r[r_advance];
    skip_record();
  }
  void skip_record() {
    const std::uint32_t* r = cursor_.record;
    cursor_.line_at += r[r_advance];
    cursor_.text += r[r_length];
    cursor_.record += r[r_size];
    --cursor_.left;
  }

  // The block's preparation and its compact record (Block's own parts).
  static bool scan_ascii(Block& b, const char* src, std::size_t n, char* out, std::size_t& out_n);
  static void scan_decoded(Block& b, std::string& text, std::size_t& out_n);
  static void pack(const Block& b, std::uint32_t advance, std::uint32_t length,
                   std::vector<std::uint32_t>& out);
  static void unpack(const std::uint32_t* r, std::string_view text, Block& b) {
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

  Cursor cursor_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kolvex
