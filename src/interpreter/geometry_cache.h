// The geometry of the last run, kept so that a view change need not read
// the file again. A run in redraw mode records every call its path sink
// gets (moves in drawing coordinates, pens, blocks, messages) and what the
// run leaves behind (the interpreter state, the statistics, the findings,
// the status labels). As long as nothing a run reads has changed since -
// the file (size, inode, modification and change times to the
// nanosecond), the settings, the run-setting check boxes, the nesting
// limit and the block limit - the next redraw hands the recorded calls to the same sink
// instead: the drawing gets the very calls a run would make, so the canvas,
// the extents and the labels are those of a run; only the reading and
// interpreting are spared.
//
// The recording is compact (a line that starts where the last one ended
// stores only its end, a pen that does not change is not stored again) and
// bounded: once it would grow past the limit it is dropped, and view
// changes run the file as without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/path_sink.h"

namespace kolvex {

struct MainState;

class GeometryCache {
 public:
  GeometryCache();
  ~GeometryCache();
  GeometryCache(const GeometryCache&) = delete;
  GeometryCache& operator=(const GeometryCache&) = delete;

  // Off until a front end turns it on: the command-line modes and the pick
  // run a file once and have no use for a recording.
  bool enabled = false;

  // Whether the coming run may be a replay: the state is in redraw mode,
  // a complete recording exists and nothing it was keyed on has changed.
  bool can_replay(const MainState& st) const;

  // The sink the coming run should hand its moves to: a recorder in front
  // of `next` when the run may be kept, else `next` itself.
  PathSink& record(MainState& st, PathSink& next);

  // Replays the recording into st.path between the run's begin and end.
  // Pumps events once per block as a run does and ends early when a stop
  // is asked for. Returns whether it went through to the end; if so, the
  // interpreter state, statistics and findings are those of the recorded
  // run and `last_block` is the block its end showed.
  bool replay(MainState& st, std::string& last_block);

  // After the run or the replay has written its last labels: a recording
  // run keeps its recording if it went through undisturbed (last_block is
  // the block its end shows); a complete replay sets the status labels the
  // recorded run left.
  void after_run(MainState& st, bool replayed, bool complete, const std::string& last_block);

  void clear();
  // The bytes the recording holds (moves and end state).
  std::size_t bytes() const;
  // How many redraws were replays (for the tests and the benchmark).
  std::uint64_t replays() const { return replays_; }

  class Recorder;
  struct Key;
  struct EndState;

 private:
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Key> key_;
  std::unique_ptr<EndState> end_;
  bool complete_ = false;
  std::uint64_t replays_ = 0;
};

}  // namespace kolvex
