#include "interpreter/subprogram.h"

#include <string>

#include "common/number_text.h"
#include "interpreter/block_interpreter.h"
#include "interpreter/checks.h"
#include "interpreter/runner.h"
#include "ui/main_state.h"

namespace kolvex {

namespace {

// The O-number search reads the file from its first line and takes the
// first line whose O word equals P (a line without O counts as O0). One
// scan per run gives the same answer for every call.
void build_o_index(MainState& st) {
  st.o_index.clear();
  const std::size_t saved = st.file.position();
  st.file.set_position(0);
  std::string line;
  Block b;
  for (;;) {
    const std::size_t start = st.file.position();
    bool at_end = st.file.read_line_block(line, b);
    double o = b.word_value('O').val() + 0.0;  // -0 and 0 are one key
    st.o_index.try_emplace(o, MainState::OLine{start, st.file.position()});
    if (at_end) break;
  }
  st.file.set_position(saved);
  st.o_index_built = true;
}

bool m98_stop(const MainState& st) {
  return !st.run.redraw_mode && st.ui.check_value(Ctl::Check5) == 1;
}

}  // namespace

void subprogram_call(MainState& st, std::string_view block) {
  subprogram_call(st, Block(block));
}

void subprogram_call(MainState& st, const Block& call) {
  const std::string_view block = call.text();
  if (m98_stop(st)) {
    st.ui.set_caption(Ctl::Label4, block_display(block));
    step_wait(st);
  }
  const Word p = call.word_value('P');
  if (st.settings.skip_o8000_calls == 1 && p.val() >= 8000) {
    // Said, so that a checker's reader knows why the subprogram's moves
    // are not in the drawing.
    add_finding(
        st, Severity::info, "skipped-call",
        "サブプログラム O" + format_general(p.val(), 15) + " は8000番以降のため呼び出しません");
    return;
  }
  const Word lw = call.word_value('L');
  const double l = (!lw.given || lw.value == 0) ? 1 : lw.value;

  if (st.run.stop_requested) return;
  if (!st.o_index_built) build_o_index(st);
  auto it = st.o_index.find(p.val() + 0.0);
  if (it == st.o_index.end()) {
    // No such subprogram: the call block is an ordinary block.
    add_finding(st, Severity::error, "missing-subprogram",
                "サブプログラム O" + format_general(p.val(), 15) + " がありません");
    block_interpret(st, call);
    return;
  }
  if (static_cast<int>(st.calls.size()) >= st.max_call_depth) {
    // A subprogram that calls itself, directly or through others.
    const std::string message = "サブプログラムの呼び出しが " + std::to_string(st.max_call_depth) +
                                " 段を超えたため描画を中止しました: " + std::string(block);
    add_finding(st, Severity::error, "call-depth", message);
    st.path->message(message);
    st.run.stop_requested = true;
    return;
  }
  if (m98_stop(st)) {
    st.file.set_position(it->second.line_start);
    std::string line;
    st.file.read_block(line);
    st.ui.set_caption(Ctl::Label4, block_display(line));
    step_wait(st);
  }
  const std::size_t body_start = it->second.body_start;
  st.calls.push_back({st.stats.current_block_offset, it->second.line_start, 0, l});
  for (double i = 1; i <= l; i += 1) {
    st.calls.back().repetition = i;
    st.file.set_position(body_start);
    subprogram_body(st);
    // An empty body interprets no block and so pumps no events; pump here
    // so that a huge repeat count can still be stopped.
    st.ui.pump_events();
    if (st.run.stop_requested) break;
  }
  st.calls.pop_back();
}

void interpret_or_call(MainState& st, std::string_view block) {
  interpret_or_call(st, Block(block));
}

void interpret_or_call(MainState& st, const Block& block) {
  if (block.has(Block::Code::M98P)) {
    const std::size_t saved = st.file.position();
    subprogram_call(st, block);
    st.file.set_position(saved);
  } else {
    block_interpret(st, block);
  }
}

void subprogram_body(MainState& st) {
  // One line buffer per nesting level, kept from repetition to repetition,
  // so that a body run many times does not allocate for every run.
  const std::size_t level = st.calls.size();
  while (st.body_lines.size() <= level) st.body_lines.emplace_back();
  std::string& line = st.body_lines[level];
  Block b;
  while (!st.run.stop_requested) {
    if (block_limit_reached(st)) return;
    const std::size_t offset = st.file.position();
    bool at_end = st.file.read_line_block(line, b);
    ++st.stats.blocks_read;
    if (b.has(Block::Code::M99)) return;
    st.stats.current_block_offset = offset;
    interpret_or_call(st, b);
    if (at_end) return;
  }
}

}  // namespace kolvex
