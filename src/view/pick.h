// Finding the block that drew a point of the path. The drawing keeps no
// record of its segments; a pick runs the program once more, headlessly and
// with the same view, and measures every segment against the pointer. So a
// redraw costs nothing extra and memory does not grow with the program.
//
// The replay is bounded by the drawing it identifies: it ends once it has
// executed as many blocks as the last run did (a run stopped with ■ after
// a few blocks of an endless program is replayed as far as it went). It
// keeps no reference to the window's state, so the window runs it on a
// thread of its own and can stop it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/block_reader.h"
#include "interpreter/path_sink.h"
#include "ui/platform.h"

namespace kolvex {

struct MainState;

struct PickResult {
  bool found = false;
  std::size_t line = 0;  // 1-based line of the block in the file
  std::string block;     // the block text
  // Innermost call first, e.g. "O1000 (L 2/3) ← 行 3: M98P1000L3".
  std::vector<std::string> chain;
  std::string text;     // all of it, for the tooltip
  double distance = 0;  // twips from the pointer
  // The segments that execution of the block drew, canvas twips.
  std::vector<std::array<float, 4>> segments;
};

// Fills the line, block text, call chain and tooltip text of the block at
// offset of the file, found in the run that made calls (outermost first).
void describe_block(ProgramFile& f, std::size_t offset, const std::vector<CallFrame>& calls,
                    PickResult& result);

// x, y: pointer in canvas twips; tolerance in twips.
PickResult pick(const MainState& st, float x, float y, float tolerance);

// One pick, prepared from the window's state on its thread (the inputs of
// the last run are copied) and run on any thread.
class PickJob {
 public:
  explicit PickJob(const MainState& st);
  ~PickJob();
  PickJob(const PickJob&) = delete;
  PickJob& operator=(const PickJob&) = delete;

  PickResult run(float x, float y, float tolerance);
  // From any thread: the run ends at its next block; run returns nothing
  // found.
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  // Blocks the replay executes at most.
  long long block_limit() const;

 private:
  struct Replay;
  std::unique_ptr<Replay> replay_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace kolvex
