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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

class Block;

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
  // caller reads it itself).
  bool take(std::size_t pos, std::string& text, Block& block, std::size_t& next);

  struct Impl;

 private:
  // The block's preparation and its compact record (Block's own parts).
  static bool scan_ascii(Block& b, const char* src, std::size_t n, char* out, std::size_t& out_n);
  static void scan_decoded(Block& b, std::string& text, std::size_t& out_n);
  static void pack(const Block& b, std::uint32_t advance, std::uint32_t length,
                   std::vector<std::uint32_t>& out);
  static void unpack(const std::uint32_t* record, std::string_view text, Block& b);

  std::unique_ptr<Impl> impl_;
};

}  // namespace kolvex
