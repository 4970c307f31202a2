#include "interpreter/checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/number_text.h"
#include "common/sjis.h"
#include "interpreter/block_interpreter.h"
#include "interpreter/code_table.h"
#include "ui/main_state.h"

namespace kolvex {

void CheckState::reset() {
  programmed_feed = 0;
  programmed_spindle = 0;
  execution = ~std::uint64_t{0};
  execution_codes.clear();
  seen_in_calls.clear();
  not_acted_on.clear();
}

namespace {

constexpr int g_slots = 10000;  // G0 to G999.9

// G03, G17, G43.4
std::string g_name(int slot) {
  std::string s = slot < 100 ? "G0" : "G";
  s += std::to_string(slot / 10);
  if (slot % 10) s += "." + std::to_string(slot % 10);
  return s;
}

// The code table as flags by slot, so a block's G codes are looked up
// without a search: bit 0 defined, bit 1 classic acts on it, bit 2
// standard acts on it.
struct GFlags {
  std::array<std::uint8_t, g_slots> centre{}, lathe{};
  GFlags() {
    for (int i = 0; i < g_slots; ++i) {
      const GNumber n{i / 10, i % 10};
      for (Machine m : {Machine::centre, Machine::lathe}) {
        const GCodeInfo* c = find_g_code(m, n);
        if (!c) continue;
        auto& f = m == Machine::lathe ? lathe : centre;
        f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
            1 | (c->classic ? 2 : 0) | (c->standard ? 4 : 0));
      }
    }
  }
};

const GFlags& g_flags() {
  static const GFlags flags;
  return flags;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\x1a';
}

// The line at offset as written (carriage return dropped), as UTF-8, long
// enough for the record's 64 characters.
std::string line_as_written(const MainState& st, std::size_t offset) {
  const std::string_view bytes = st.file.bytes();
  if (offset >= bytes.size()) return {};
  std::string_view raw = bytes.substr(offset, 4 * Findings::block_chars);
  const std::size_t lf = raw.find('\n');
  if (lf != std::string_view::npos) raw = raw.substr(0, lf);
  std::string out;
  sjis_decode_append(raw, out);
  std::erase(out, '\r');
  return out;
}

// What one pass over a block's characters found.
struct Lexical {
  std::string no_address;      // the first number without an address letter
  std::string letter_in_code;  // e.g. "GO1"
  bool open_comment = false;
  std::string unknown_g, unknown_m;  // "G12, G5.5"
  int first_g = -1;                  // slot of the first G code
  int later_motion_g = -1;           // slot of a later G00-G03
  std::string f_with_point;          // the first F word when it has a point
};

// The characters after a G or an M at i: a code number as written (blanks
// after the letter skipped, as the reader drops them). Returns the index
// after it; slot is -1 when no digit follows, -2 when the number is no
// code (more than one decimal, too large).
std::size_t code_number(std::string_view t, std::size_t i, int& slot, bool& point) {
  std::size_t j = i + 1;
  while (j < t.size() && is_blank(t[j])) ++j;
  long whole = 0;
  int digits = 0, tenth = 0, decimals = 0;
  bool bad = false;
  point = false;
  while (j < t.size() && is_digit(t[j])) {
    if (whole < 100000) whole = whole * 10 + (t[j] - '0');
    ++digits;
    ++j;
  }
  if (j < t.size() && t[j] == '.') {
    point = true;
    ++j;
    while (j < t.size() && is_digit(t[j])) {
      if (decimals == 0)
        tenth = t[j] - '0';
      else if (t[j] != '0')
        bad = true;  // G43.45
      ++decimals;
      ++digits;
      ++j;
    }
  }
  if (digits == 0)
    slot = -1;
  else if (bad || whole >= 1000)
    slot = -2;
  else
    slot = static_cast<int>(whole * 10 + tenth);
  return j;
}

void append_code(std::string& list, std::string_view code) {
  if (!list.empty()) list += ", ";
  list += code;
}

void scan(MainState& st, std::string_view t, Lexical& out) {
  const bool lathe = st.settings.lathe_mode != 0;
  const bool classic = st.settings.dialect == Dialect::classic;
  const auto& flags = lathe ? g_flags().lathe : g_flags().centre;
  const std::uint8_t acted_bit = classic ? 2 : 4;
  const std::size_t n = t.size();
  char prev = 0;  // the last character that is not blank; 0 at the start
  bool seen_f = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = t[i];
    if (is_blank(c)) continue;
    if (c == '(') {
      // Every comment is passed over, not only the first one the classic
      // reading masks.
      const std::size_t close = t.find(')', i + 1);
      if (close == std::string_view::npos) {
        out.open_comment = true;
        return;
      }
      i = close;
      prev = ')';
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      if (sjis_lead_byte(static_cast<unsigned char>(c))) ++i;
      prev = '\x80';
      continue;
    }
    // A sign after a digit or a bracket is an operator ("#1+2."), not the
    // start of a number.
    const bool number_start =
        is_digit(c) || c == '.' ||
        ((c == '-' || c == '+') && !is_digit(prev) && prev != '.' && prev != ']' && i + 1 < n &&
         (is_digit(t[i + 1]) || t[i + 1] == '.'));
    if (number_start) {
      std::size_t j = i + 1;
      while (j < n && (is_digit(t[j]) || t[j] == '.')) ++j;
      // A number belongs to the letter before it; after a digit (a blank
      // between), a lower-case letter, a comment or at the start of the
      // line no rule reads it. Other characters (#, =, [, /) belong to
      // statements the checks of the standard reading look at.
      if (!is_upper(prev) && (prev == 0 || is_digit(prev) || prev == '.' || prev == ')' ||
                              is_lower(prev)) &&
          out.no_address.empty())
        out.no_address = std::string(t.substr(i, j - i));
      prev = t[j - 1];
      i = j - 1;
      continue;
    }
    if (c == 'G' || c == 'M') {
      std::size_t j = i + 1;
      while (j < n && is_blank(t[j])) ++j;
      // GO1, GI1, Gl1: a letter typed for a digit right after the address.
      if (j + 1 < n && (t[j] == 'O' || t[j] == 'o' || t[j] == 'I' || t[j] == 'l') &&
          is_digit(t[j + 1])) {
        std::size_t k = j + 1;
        while (k < n && is_digit(t[k])) ++k;
        if (out.letter_in_code.empty()) out.letter_in_code = std::string(t.substr(i, k - i));
        prev = t[k - 1];
        i = k - 1;
        continue;
      }
      int slot;
      bool point;
      const std::size_t end = code_number(t, i, slot, point);
      // G0l, G0O: a letter typed for a digit after the first digits.
      if (slot != -1 && end < n && (t[end] == 'O' || t[end] == 'o' || t[end] == 'l')) {
        std::size_t k = end + 1;
        while (k < n && is_digit(t[k])) ++k;
        if (out.letter_in_code.empty()) out.letter_in_code = std::string(t.substr(i, k - i));
        prev = t[k - 1];
        i = k - 1;
        continue;
      }
      if (c == 'M') {
        if (slot >= 0 && (point || !is_known_m_code(slot / 10)))
          append_code(out.unknown_m, t.substr(i, end - i));
        else if (slot == -2)
          append_code(out.unknown_m, t.substr(i, end - i));
      } else if (slot == -2) {
        append_code(out.unknown_g, t.substr(i, end - i));
      } else if (slot >= 0) {
        const std::uint8_t f = flags[static_cast<std::size_t>(slot)];
        const bool first = out.first_g < 0;
        if (first) out.first_g = slot;
        if (!(f & 1)) {
          append_code(out.unknown_g, g_name(slot));
        } else {
          // The classic reading takes G00-G04 from the first G word only.
          bool acted = (f & acted_bit) != 0;
          if (classic && slot <= 40 && slot % 10 == 0 && !first) acted = false;
          if (!acted) {
            auto& counts = st.checks.not_acted_on;
            if (counts.empty()) counts.assign(g_slots, 0);
            ++counts[static_cast<std::size_t>(slot)];
          }
          if (!first && slot <= 30 && slot % 10 == 0 && out.later_motion_g < 0)
            out.later_motion_g = slot;
        }
      }
      prev = end > i + 1 ? t[end - 1] : c;
      i = end - 1;
      continue;
    }
    if (c == 'F' && !seen_f) {
      seen_f = true;
      int slot;
      bool point;
      const std::size_t end = code_number(t, i, slot, point);
      if (point) out.f_with_point = std::string(t.substr(i, end - i));
    }
    prev = c;
  }
}

ToolUse& tool_row(RunStats& r) {
  if (r.current_tool < 0) {
    r.tools.push_back(ToolUse{});
    r.current_tool = static_cast<int>(r.tools.size()) - 1;
  }
  return r.tools[static_cast<std::size_t>(r.current_tool)];
}

std::string mm_text(double program_units) {
  return format_fixed(program_units / 1000, 3);
}

}  // namespace

std::vector<CodeCount> not_acted_on_counts(const CheckState& c) {
  std::vector<CodeCount> out;
  for (std::size_t i = 0; i < c.not_acted_on.size(); ++i)
    if (c.not_acted_on[i]) out.push_back({g_name(static_cast<int>(i)), c.not_acted_on[i]});
  return out;
}

void add_finding(MainState& st, Severity severity, std::string_view code,
                 std::string_view message) {
  CheckState& c = st.checks;
  if (st.stats.block_executions != c.execution) {
    c.execution = st.stats.block_executions;
    c.execution_codes.clear();
  }
  for (std::string_view k : c.execution_codes)
    if (k == code) return;
  c.execution_codes.push_back(code);
  const std::size_t offset = st.stats.current_block_offset;
  if (!st.calls.empty() && !c.seen_in_calls.emplace(offset, std::string(code)).second) return;
  st.findings.add(offset, severity, code, message, line_as_written(st, offset));
}

void check_block(MainState& st, const BlockWords& w) {
  RunStats& r = st.stats;
  // The tool table: a block belongs to the tool it selects, or to the one
  // in use.
  if (w.T.nonzero()) {
    std::size_t k = 0;
    while (k < r.tools.size() && !(r.tools[k].selected && r.tools[k].tool == w.T.value)) ++k;
    if (k == r.tools.size()) r.tools.push_back(ToolUse{w.T.value, true});
    r.current_tool = static_cast<int>(k);
  }
  ++tool_row(r).blocks;

  CheckState& c = st.checks;
  if (w.F.given) c.programmed_feed = w.F.value;
  if (w.S.given) c.programmed_spindle = w.S.value;

  // The line as written when the block came from the open file; a block
  // handed in directly is looked at as the reader left it.
  std::string_view t;
  const std::string_view bytes = st.file.bytes();
  const std::size_t offset = r.current_block_offset;
  if (offset < bytes.size()) {
    const char* p = bytes.data() + offset;
    const void* lf = std::memchr(p, '\n', bytes.size() - offset);
    t = std::string_view(p, lf ? static_cast<const char*>(lf) - p : bytes.size() - offset);
  }
  Lexical x;
  scan(st, t, x);
  if (!x.no_address.empty())
    add_finding(st, Severity::error, "no-address", "アドレスのない数値 " + x.no_address);
  if (!x.letter_in_code.empty())
    add_finding(st, Severity::error, "letter-in-code", "コードの数字に文字 " + x.letter_in_code);
  if (x.open_comment) add_finding(st, Severity::error, "unclosed-comment", "閉じていないコメント");
  if (!x.unknown_g.empty())
    add_finding(st, Severity::warning, "unknown-g", "未定義の G コード " + x.unknown_g);
  if (!x.unknown_m.empty())
    add_finding(st, Severity::warning, "unknown-m", "未定義の M コード " + x.unknown_m);
  if (st.settings.dialect != Dialect::classic) return;
  // The classic reading takes the motion mode from the first G word only;
  // after a G17 a standard control takes the G02/G03 that follows.
  if (x.first_g == 170 && x.later_motion_g >= 0)
    add_finding(st, Severity::warning, "later-motion-g",
                g_name(x.later_motion_g) +
                    " は G17 の後にあるため動作モードになりません (標準の制御装置では " +
                    g_name(x.later_motion_g) + " で動きます)");
  if (!x.f_with_point.empty() && st.settings.lathe_mode == 0)
    add_finding(st, Severity::warning, "f-decimal",
                x.f_with_point + " は小数点付きのため 1000 倍に読まれ、時間は毎分 " +
                    x.f_with_point.substr(1) + " mm の 1/1000 になります");
}

void check_motion(MainState& st, bool cycle, const Triple& from) {
  const InterpState& s = st.interp;
  const Settings& set = st.settings;
  const bool lathe = set.lathe_mode != 0;
  const CheckState& c = st.checks;
  if (cycle || s.motion_mode != 0) {
    if (c.programmed_feed == 0)
      add_finding(st, Severity::warning, "no-feed", "送り速度のない切削送り (F なし、または F0)");
    else if (lathe && s.lathe_feed_mode == 99 && !cycle && c.programmed_spindle == 0)
      add_finding(st, Severity::warning, "no-spindle", "主軸回転数のない回転当たり送り (S なし)");
  }

  // Positions as the position display shows them (mm; X as a radius on a
  // lathe): the reached point, and the bottom of a drilling cycle.
  auto shown = [&](const Triple& p, std::size_t axis) {
    return lathe && axis == 0 ? p[0] / -1000 : p[axis] / 1000;
  };
  const char* names = lathe ? "XZ" : "XYZ";
  const std::size_t axes = lathe ? 2 : 3;
  Triple bottom = s.start_pos;
  if (cycle && !lathe)
    bottom[2] = s.absolute_mode == 0 ? from[2] + s.cycle_r.val() + s.cycle_z.val() : s.cycle_z.val();
  for (std::size_t a = 0; a < axes; ++a) {
    const auto& lo = set.travel_min[a];
    const auto& hi = set.travel_max[a];
    if (!lo && !hi) continue;
    for (const Triple* p : {&s.start_pos, static_cast<const Triple*>(&bottom)}) {
      const double v = shown(*p, a);
      std::string what;
      if (hi && v > *hi)
        what = std::string(1, names[a]) + " が上限 " + format_fixed(*hi, 3) + " を " +
               format_fixed(v - *hi, 3) + " mm 超えています";
      else if (lo && v < *lo)
        what = std::string(1, names[a]) + " が下限 " + format_fixed(*lo, 3) + " を " +
               format_fixed(*lo - v, 3) + " mm 超えています";
      if (!what.empty()) {
        add_finding(st, Severity::error, "travel-limit", what);
        return;
      }
    }
  }

  // A rapid that moves in X or Y below the safe height.
  if (!lathe && set.safe_height && !cycle && s.motion_mode == 0 &&
      (from[0] != s.start_pos[0] || from[1] != s.start_pos[1])) {
    const double z = std::min(from[2], s.start_pos[2]);
    if (z / 1000 < *set.safe_height)
      add_finding(st, Severity::warning, "safe-height",
                  "安全高さ " + format_fixed(*set.safe_height, 3) + " より下 (Z " + mm_text(z) +
                      ") で早送りが X/Y に動きます");
  }
}

}  // namespace kolvex
