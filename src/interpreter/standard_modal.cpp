#include "interpreter/standard_modal.h"

#include <string>

#include "common/number_text.h"
#include "interpreter/standard_block.h"

namespace kolvex {

namespace {

std::string g_text(double v) {
  return "G" + format_general(v, 6);
}

}  // namespace

void sort_g_codes(MainState& st, const WrittenBlock& w, Machine machine, BlockCodes& codes) {
  bool conflict_noted = false;
  for (int i = 0; i < w.g_count; ++i) {
    GNumber n;
    const GCodeInfo* info = g_number_of(w.g[i], n) ? find_g_code(machine, n) : nullptr;
    if (!info) {
      standard_note(st, Severity::warning, "unknown-g",
                    "未定義のGコード " + g_text(w.g[i]) + " は無視します");
      continue;
    }
    if (!info->standard) {
      standard_note(st, Severity::warning, "undrawn-g",
                    "Gコード " + g_text(w.g[i]) + " は制御装置どおりには描画されません");
      continue;
    }
    if (info->group == 0) {
      if (n.whole >= 0 && n.whole < 100) codes.one_shot[n.whole] = true;
    } else if (info->group > 0 && info->group < BlockCodes::groups) {
      const auto g = static_cast<std::size_t>(info->group);
      if (codes.in_group[g] && !conflict_noted) {
        standard_note(st, Severity::warning, "modal-conflict",
                      "同じグループのGコードが1ブロックに複数あります（後のものが有効）");
        conflict_noted = true;
      }
      codes.in_group[g] = true;
      codes.group[g] = n;
    }
  }
}

}  // namespace kolvex
