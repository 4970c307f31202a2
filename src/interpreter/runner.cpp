#include "interpreter/runner.h"

#include <string>

#include "interpreter/block_interpreter.h"
#include "interpreter/checks.h"
#include "interpreter/run_context.h"
#include "interpreter/standard_program.h"
#include "interpreter/status.h"
#include "interpreter/subprogram.h"

namespace kolvex {

namespace {
// A run ended by the block limit tells so at the line it stopped at.
void note_block_limit(RunContext& st) {
  if (st.stats.block_limit_reached)
    add_finding(st, Severity::error, "max-blocks",
                std::to_string(st.limits.max_blocks) + " ブロックで実行を打ち切りました");
}

// The classic reading's loop: every line of the file in turn, a call
// followed where a block makes one.
std::string classic_run(RunContext& st) {
  RunFlags& run = st.run;
  std::string block;
  const bool stop_at_end = st.settings.no_stop_at_end == 0;
  Block b;
  // The lines are prepared ahead where the file asks for it; the
  // blocks are still interpreted here, one after another.
  st.file.start_prefetch();
  for (;;) {
    if (run.stop_requested) break;
    if (block_limit_reached(st)) break;
    const std::size_t offset = st.file.position();
    bool at_end = st.file.read_block(block, b);
    ++st.stats.blocks_read;
    st.stats.current_block_offset = offset;
    if (stop_at_end) {
      Word m = b.word_value('M');
      if (m.given && (m.value == 30 || m.value == 99)) break;
    }
    interpret_or_call(st, b);
    if (at_end) break;
  }
  st.file.stop_prefetch();
  return block;
}
}  // namespace

bool block_limit_reached(RunContext& st) {
  if (st.limits.max_blocks <= 0 ||
      st.stats.blocks_read + st.stats.work_units < st.limits.max_blocks)
    return false;
  st.stats.block_limit_reached = true;
  st.run.stop_requested = true;
  return true;
}

bool work_step(RunContext& st) {
  constexpr long long units_between_events = 64;
  RunStats& r = st.stats;
  ++r.work_units;
  if (r.work_units % units_between_events == 0) st.host.let_events_in();
  if (st.run.stop_requested) return false;
  // The unit that would pass the limit is not done.
  if (st.limits.max_blocks > 0 && r.blocks_read + r.work_units > st.limits.max_blocks) {
    r.block_limit_reached = true;
    st.run.stop_requested = true;
    return false;
  }
  return true;
}

void start_run(RunContext& st) {
  start_of_run_reset(st);
  st.stats = RunStats{};
  st.findings.clear();
  st.checks.reset();
  st.call_stack.o_index.clear();
  st.call_stack.o_index_built = false;
  st.call_stack.calls.clear();
}

bool read_program(RunContext& st, std::string& block) {
  // A large file takes a while to copy in: events come in meanwhile (a ■
  // then stops the run before its first block).
  st.file.while_reading = [&st] { st.host.let_events_in(); };
  const bool opened = st.file.open(st.run.current_file);
  st.file.while_reading = nullptr;
  if (!opened) {
    st.stats.open_failed = true;
    return false;
  }
  start_lexical_checks(st);
  block = st.settings.dialect == Dialect::standard ? standard_run(st) : classic_run(st);
  note_block_limit(st);
  finish_lexical_checks(st);
  st.findings.number_lines(st.file.bytes());
  st.file.close();
  return true;
}

void finish_run(RunContext& st, const std::string& block) {
  status_draw(st);
  st.host.show(Shown::block, block_display(block));
}

void step_wait(RunContext& st) {
  st.host.wait_for_step(st.run);
}

}  // namespace kolvex
