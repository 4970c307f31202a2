#include "interpreter/checks.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "common/number_text.h"
#include "common/sjis.h"
#include "interpreter/block_interpreter.h"
#include "interpreter/code_table.h"
#include "interpreter/lathe_standard.h"
#include "interpreter/run_context.h"

namespace kolvex {

void CheckState::reset() {
  lexical.reset();
  limits = false;
  spindle_matters = false;
  programmed_feed = 0;
  programmed_spindle = 0;
  execution = ~std::uint64_t{0};
  execution_offset = 0;
  execution_codes.clear();
  seen_in_calls.clear();
  not_acted_on.clear();
  moved = false;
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
    for (Machine m : {Machine::centre, Machine::lathe}) {
      auto& f = m == Machine::lathe ? lathe : centre;
      for (const GCodeInfo& c : g_codes(m)) {
        const int slot = c.number.whole * 10 + c.number.tenth;
        if (slot < 0 || slot >= g_slots) continue;
        f[static_cast<std::size_t>(slot)] =
            static_cast<std::uint8_t>(1 | (c.classic ? 2 : 0) | (c.standard ? 4 : 0));
      }
    }
  }
};

const GFlags& g_flags() {
  static const GFlags flags;
  return flags;
}

// Character classes of the scan, one table lookup per character.
enum : std::uint8_t {
  k_other,
  k_blank,
  k_digit,
  k_sign,
  k_upper,
  k_lower,
  k_open,
  k_close,
  k_high
};

struct Classes {
  std::array<std::uint8_t, 256> of{};
  constexpr Classes() {
    for (int c = 0; c < 256; ++c) {
      std::uint8_t k = k_other;
      if (c == ' ' || c == '\t' || c == '\r' || c == 0x1a)
        k = k_blank;
      else if ((c >= '0' && c <= '9') || c == '.')
        k = k_digit;
      else if (c == '-' || c == '+')
        k = k_sign;
      else if (c >= 'A' && c <= 'Z')
        k = k_upper;
      else if (c >= 'a' && c <= 'z')
        k = k_lower;
      else if (c == '(')
        k = k_open;
      else if (c == ')')
        k = k_close;
      else if (c >= 0x80)
        k = k_high;
      of[static_cast<std::size_t>(c)] = k;
    }
  }
};
constexpr Classes classes;

inline std::uint8_t class_of(char c) {
  return classes.of[static_cast<unsigned char>(c)];
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The line at offset as written (carriage return dropped), as UTF-8, long
// enough for the record's 64 characters.
std::string line_as_written(const RunContext& st, std::size_t offset) {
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

// What one pass over a block's characters found: views into the line.
struct Lexical {
  std::string_view no_address;      // the first number without an address letter
  std::string_view letter_in_code;  // e.g. "GO1"
  bool open_comment = false;
  static constexpr int listed = 8;
  std::array<std::string_view, listed> unknown_g{}, unknown_m{};
  int unknown_g_count = 0, unknown_m_count = 0;
  bool seen_g = false;
  int first_g = -1;               // slot of the first G code (-2: no code)
  int later_motion_g = -1;        // slot of a later G00-G03
  std::string_view f_with_point;  // the first F word when it has a point
  // A letter written twice (a control alarms), the first such one.
  char duplicate = 0;
  std::uint32_t letters = 0;  // the word letters seen, bit per letter
  bool statement = false;     // "#" or "[": a macro statement, whose letters are no words
  // Dimension words with and without a decimal point, per kind (0 the
  // axes, 1 the arc centre words I J K): the first of each.
  std::array<std::string_view, 2> with_point{}, without_point{};
  int classic_passes = -1;  // a code the classic reading passes over, first in the file
};

// The kind of a dimension word: 0 an axis, 1 the arc centre I J K, -1
// none (R stands alone, and K of a drilling cycle is a repeat count, which
// a word with a point of its kind would rarely stand beside).
int dimension_kind(char c) {
  switch (c) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'U':
    case 'V':
    case 'W':
    case 'A':
    case 'B':
    case 'C':
      return 0;
    case 'I':
    case 'J':
    case 'K':
      return 1;
    default:
      return -1;
  }
}

// Codes whose omission changes the drawn path, told at their first line
// when the classic reading passes over them: inch input, compensation,
// scaling, rotation, the lathe's repetitive cycles, drilling cycles.
bool path_changing(int slot) {
  if (slot % 10 != 0) return false;
  const int g = slot / 10;
  return g == 20 || g == 41 || g == 42 || g == 43 || g == 44 || g == 51 || g == 68 ||
         (g >= 70 && g <= 76) || (g >= 81 && g <= 89);
}

std::string joined(const std::array<std::string_view, Lexical::listed>& v, int n) {
  std::string s;
  for (int i = 0; i < n && i < Lexical::listed; ++i) {
    if (i) s += ", ";
    s += v[static_cast<std::size_t>(i)];
  }
  return s;
}

// The characters after a G, M or F at i: a number as written (blanks
// after the letter skipped, as the reader drops them). Returns the index
// after it; slot is -1 when no digit follows, -2 when the number is no
// code (more than one decimal, too large).
std::size_t code_number(std::string_view t, std::size_t i, int& slot, bool& point) {
  const std::size_t n = t.size();
  std::size_t j = i + 1;
  while (j < n && class_of(t[j]) == k_blank) ++j;
  long whole = 0;
  int digits = 0, tenth = 0, decimals = 0;
  bool bad = false;
  point = false;
  while (j < n && is_digit(t[j])) {
    if (whole < 100000) whole = whole * 10 + (t[j] - '0');
    ++digits;
    ++j;
  }
  if (j < n && t[j] == '.') {
    point = true;
    ++j;
    while (j < n && is_digit(t[j])) {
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

bool digit_like(char c) {
  return c == 'O' || c == 'o' || c == 'l';
}

// G0l, GO1, GOO: a letter typed for a digit, right after the address or
// after its first digits. Returns the end of the mistyped code, or 0. A
// letter O alone after G is no code (GOTO).
std::size_t mistyped_code(std::string_view t, std::size_t i, std::size_t end, int slot) {
  const std::size_t n = t.size();
  std::size_t j = i + 1;
  while (j < n && class_of(t[j]) == k_blank) ++j;
  std::size_t k = 0;
  if (slot == -1 && j + 1 < n && (digit_like(t[j]) || t[j] == 'I') &&
      (is_digit(t[j + 1]) || digit_like(t[j + 1])))
    k = j + 1;
  else if (slot != -1 && end < n && digit_like(t[end]))
    k = end + 1;
  if (!k) return 0;
  while (k < n && (is_digit(t[k]) || digit_like(t[k]))) ++k;
  return k;
}

// What the characters are read against: the machine's codes, the reading,
// and where the codes not acted on are counted.
struct ScanContext {
  const std::array<std::uint8_t, g_slots>* flags;
  bool classic;
  bool lathe;
  std::vector<std::uint32_t>* counts;
  bool calculator = false;  // a number without a point counts millimetres
};

void scan(const ScanContext& ctx, std::string_view t, Lexical& out) {
  const bool classic = ctx.classic;
  const auto& flags = *ctx.flags;
  const std::uint8_t acted_bit = classic ? 2 : 4;
  const std::size_t n = t.size();
  // The class of the last character that is not blank; a number after a
  // digit (a blank between), a lower-case letter, a comment or at the
  // start of the line has no address letter. After other characters
  // (#, =, [, /) it belongs to a statement that the standard reading
  // checks.
  std::uint8_t prev = k_digit;
  bool seen_f = false;
  std::size_t i = 0;
  while (i < n) {
    const char c = t[i];
    const std::uint8_t k = class_of(c);
    if (k == k_blank) {
      ++i;
      continue;
    }
    if (k == k_upper) {
      if (c != 'G' && c != 'M' && (c != 'F' || seen_f)) {
        // A word: the letter, blanks, a sign, digits and points.
        const std::size_t letter = i;
        ++i;
        while (i < n && class_of(t[i]) == k_blank) ++i;
        if (i < n && class_of(t[i]) == k_sign) ++i;
        const std::size_t digits = i;
        while (i < n && class_of(t[i]) == k_digit) ++i;
        prev = i > digits ? k_digit : k_upper;
        if (i > digits && c != 'N' && c != 'O') {
          const std::uint32_t bit = 1u << (c - 'A');
          if ((out.letters & bit) && !out.duplicate) out.duplicate = c;
          out.letters |= bit;
          const std::string_view number = t.substr(digits, i - digits);
          if (const int kind = dimension_kind(c); kind >= 0) {
            const bool point = number.find('.') != std::string_view::npos;
            auto& slot = point ? out.with_point[static_cast<std::size_t>(kind)]
                               : out.without_point[static_cast<std::size_t>(kind)];
            // X0 is 0 whatever its point.
            const bool zero = number.find_first_not_of("0.") == std::string_view::npos;
            if (slot.empty() && !zero) slot = t.substr(letter, i - letter);
          }
        }
        continue;
      }
      int slot;
      bool point;
      const std::size_t end = code_number(t, i, slot, point);
      prev = slot == -1 ? k_upper : k_digit;
      if (c == 'F') {
        seen_f = true;
        if (point) out.f_with_point = t.substr(i, end - i);
        i = end;
        continue;
      }
      if (const std::size_t m = mistyped_code(t, i, end, slot)) {
        if (out.letter_in_code.empty()) out.letter_in_code = t.substr(i, m - i);
        prev = k_digit;
        i = m;
        continue;
      }
      const std::string_view written = t.substr(i, end - i);
      i = end;
      if (slot == -1) continue;
      if (c == 'M') {
        if (slot == -2 || point || !is_known_m_code(slot / 10))
          if (out.unknown_m_count++ < Lexical::listed)
            out.unknown_m[static_cast<std::size_t>(out.unknown_m_count - 1)] = written;
        continue;
      }
      const std::uint8_t f = slot >= 0 ? flags[static_cast<std::size_t>(slot)] : 0;
      const bool first = !out.seen_g;
      out.seen_g = true;
      if (first) out.first_g = slot;
      if (!(f & 1)) {
        if (out.unknown_g_count++ < Lexical::listed)
          out.unknown_g[static_cast<std::size_t>(out.unknown_g_count - 1)] = written;
        continue;
      }
      // The classic reading takes G00-G04 from the first G word only.
      bool acted = (f & acted_bit) != 0;
      if (classic && slot <= 40 && slot % 10 == 0 && !first) acted = false;
      if (!acted) {
        auto& counts = *ctx.counts;
        if (counts.empty()) counts.assign(g_slots, 0);
        if (classic && counts[static_cast<std::size_t>(slot)] == 0 && path_changing(slot) &&
            out.classic_passes < 0)
          out.classic_passes = slot;
        ++counts[static_cast<std::size_t>(slot)];
      }
      if (!first && slot <= 30 && slot % 10 == 0 && out.later_motion_g < 0)
        out.later_motion_g = slot;
      continue;
    }
    if (k == k_digit || (k == k_sign && prev != k_digit && prev != k_close + 16 && i + 1 < n &&
                         class_of(t[i + 1]) == k_digit)) {
      const std::size_t from = i;
      ++i;
      while (i < n && class_of(t[i]) == k_digit) ++i;
      if ((prev == k_digit || prev == k_close || prev == k_lower) && out.no_address.empty())
        out.no_address = t.substr(from, i - from);
      prev = k_digit;
      continue;
    }
    if (k == k_open) {
      // Every comment is passed over, not only the first one the classic
      // reading masks.
      const std::size_t close = t.find(')', i + 1);
      if (close == std::string_view::npos) {
        out.open_comment = true;
        return;
      }
      i = close + 1;
      prev = k_close;
      continue;
    }
    if (k == k_high && sjis_lead_byte(static_cast<unsigned char>(c))) ++i;
    if (c == '#' || c == '[') out.statement = true;
    // "]" closes an expression: a sign after it is an operator.
    prev = c == ']' ? k_close + 16 : k;
    ++i;
  }
}

std::string mm_text(double program_units) {
  return format_fixed(program_units / 1000, 3);
}

}  // namespace

namespace {

bool finding_is_new(RunContext& st, std::size_t offset, std::string_view code) {
  CheckState& c = st.checks;
  // Lines without blocks (a macro statement) share the execution count
  // of the block before them: the line tells them apart.
  if (st.stats.block_executions != c.execution || offset != c.execution_offset) {
    c.execution = st.stats.block_executions;
    c.execution_offset = offset;
    c.execution_codes.clear();
  }
  for (const std::string& k : c.execution_codes)
    if (k == code) return false;
  c.execution_codes.emplace_back(code);
  // A line of the program's flow runs once, unless a subprogram or G70
  // runs it again or a cycle reads it as its contour: those are kept by
  // line and code (the flow's own lines need no such record).
  const bool again = !st.call_stack.calls.empty() || st.lathe_standard.finishing ||
                     offset != st.stats.current_block_offset;
  return !again || c.seen_in_calls.emplace(offset, std::string(code)).second;
}

}  // namespace

std::vector<CodeCount> not_acted_on_counts(const CheckState& c) {
  std::vector<CodeCount> out;
  for (std::size_t i = 0; i < c.not_acted_on.size(); ++i)
    if (c.not_acted_on[i]) out.push_back({g_name(static_cast<int>(i)), c.not_acted_on[i]});
  return out;
}

void add_finding(RunContext& st, Severity severity, std::string_view code,
                 std::string_view message) {
  const std::size_t offset = st.stats.current_block_offset;
  if (!finding_is_new(st, offset, code)) return;
  st.findings.add(offset, severity, code, message, line_as_written(st, offset));
}

void add_finding(RunContext& st, std::size_t offset, Severity severity, std::string_view code,
                 std::string_view message, std::string_view block_text) {
  if (!finding_is_new(st, offset, code)) return;
  st.findings.add(offset, severity, code, message, block_text);
}

void check_block(RunContext& st, const Block& b) {
  check_words(st, b.word_value('T'), b.word_value('F'), b.word_value('S'));
}

void check_words(RunContext& st, const Word& T, const Word& F, const Word& S) {
  RunStats& r = st.stats;
  // The tool table: a block belongs to the tool it selects, or to the one
  // in use. A row counts its blocks when the tool changes (and at the end
  // of the run), not block by block.
  if (T.nonzero()) {
    const std::uint64_t before = r.block_executions - 1;  // the blocks before this one
    if (r.current_tool >= 0)
      r.tools[static_cast<std::size_t>(r.current_tool)].blocks +=
          static_cast<long long>(before - r.tool_since);
    else if (before > 0)
      r.tools.push_back(ToolUse{0, false, static_cast<long long>(before)});
    // By an index: a hostile program may name a million tools.
    const auto [it, added] =
        r.tool_rows.try_emplace(T.value + 0.0, static_cast<int>(r.tools.size()));
    if (added) r.tools.push_back(ToolUse{T.value, true});
    r.current_tool = it->second;
    r.tool_since = before;
  }
  CheckState& c = st.checks;
  if (F.given) c.programmed_feed = F.value;
  if (S.given) c.programmed_spindle = S.value;
}

namespace {

// A finding of the characters of a line, found away from the run.
struct Pending {
  std::size_t offset;
  Severity severity;
  const char* code;
  std::string message;
};

void lexical_findings(const ScanContext& ctx, std::size_t offset, const Lexical& x,
                      std::vector<Pending>& out) {
  auto add = [&](Severity s, const char* code, std::string message) {
    out.push_back({offset, s, code, std::move(message)});
  };
  if (!x.no_address.empty())
    add(Severity::error, "no-address", "アドレスのない数値 " + std::string(x.no_address));
  if (!x.letter_in_code.empty())
    add(Severity::error, "letter-in-code", "コードの数字に文字 " + std::string(x.letter_in_code));
  if (x.open_comment) add(Severity::error, "unclosed-comment", "閉じていないコメント");
  if (x.unknown_g_count)
    add(Severity::warning, "unknown-g",
        "未定義の G コード " + joined(x.unknown_g, x.unknown_g_count));
  if (x.unknown_m_count)
    add(Severity::warning, "unknown-m",
        "未定義の M コード " + joined(x.unknown_m, x.unknown_m_count));
  if (x.duplicate && !x.statement)
    add(Severity::error, "duplicate-address",
        std::string("アドレス ") + x.duplicate + " が1ブロックに2回あります (制御装置はアラーム)");
  for (std::size_t kind = 0; kind < 2 && !x.statement && !ctx.calculator; ++kind)
    if (!x.with_point[kind].empty() && !x.without_point[kind].empty()) {
      add(Severity::warning, "missing-point",
          std::string(x.without_point[kind]) + " は小数点がないため最小単位で読まれます (" +
              std::string(x.with_point[kind]) + " は mm)");
      break;
    }
  if (!ctx.classic) return;
  if (x.classic_passes >= 0)
    add(Severity::warning, "classic-passes-over",
        "従来の解釈は " + g_name(x.classic_passes) +
            " を実行しません (描画・時間・長さに反映されません)");
  // The classic reading takes the motion mode from the first G word only;
  // after a G17 a standard control takes the G02/G03 that follows.
  if (x.first_g == 170 && x.later_motion_g >= 0)
    add(Severity::warning, "later-motion-g",
        g_name(x.later_motion_g) +
            " は G17 の後にあるため動作モードになりません (標準の制御装置では " +
            g_name(x.later_motion_g) + " で動きます)");
  if (!x.f_with_point.empty() && !ctx.lathe)
    add(Severity::warning, "f-decimal",
        std::string(x.f_with_point) + " は小数点付きのため 1000 倍に読まれ、時間は毎分 " +
            std::string(x.f_with_point.substr(1)) + " mm の 1/1000 になります");
}

}  // namespace

// The characters of every line of the file, read on a thread of its own
// while the run interprets the blocks: they depend only on the file and
// the settings at the start of the run, and so add nothing to the time of
// a block. Every line is read, also lines the run does not reach
// (subprograms never called, lines after M30): a typo there is a typo.
struct LexicalJob {
  // At most kept_limit findings with their texts; the rest only counted,
  // so a program with a mistake on every line stays small in memory.
  std::vector<Pending> found;
  std::map<std::pair<Severity, std::string>, long long> overflow;
  std::vector<std::uint32_t> counts;
  std::thread worker;
  ~LexicalJob() {
    if (worker.joinable()) worker.join();
  }
};

CheckState::CheckState() = default;
CheckState::~CheckState() = default;

void start_lexical_checks(RunContext& st) {
  CheckState& c = st.checks;
  c.lexical.reset();
  const Settings& set = st.settings;
  c.spindle_matters = is_lathe(set) || set.dialect == Dialect::standard;
  c.limits = set.safe_height.has_value();
  for (std::size_t a = 0; a < 3; ++a)
    c.limits = c.limits || set.travel_min[a].has_value() || set.travel_max[a].has_value();
  const std::string_view bytes = st.file.bytes();
  if (bytes.empty()) return;
  auto job = std::make_unique<LexicalJob>();
  const bool lathe = st.settings.lathe_mode != 0;
  ScanContext ctx{lathe ? &g_flags().lathe : &g_flags().centre,
                  st.settings.dialect == Dialect::classic, lathe, &job->counts,
                  st.settings.dialect == Dialect::standard &&
                      st.settings.decimal_input == DecimalInput::calculator};
  LexicalJob* j = job.get();
  const ProgramFile* file = &st.file;
  j->worker = std::thread([j, ctx, bytes, file] {
    ::pthread_setname_np(::pthread_self(), "kolvex-lexical");  // for profilers
    // This reading runs well ahead of the run: on a mapped file it lets go
    // of the pages it has read, as the run does behind itself, so the
    // process does not come to hold the whole file (the run faults them
    // back in from the file cache).
    constexpr std::size_t release_step = std::size_t{8} << 20, keep = std::size_t{1} << 20;
    std::size_t released_at = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      if (file->mapped() && pos > released_at + release_step) {
        released_at = pos;
        file->release_before(pos - keep);
      }
      const void* lf = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
      const std::size_t end =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) : bytes.size();
      Lexical x;
      scan(ctx, bytes.substr(pos, end - pos), x);
      if (!x.no_address.empty() || !x.letter_in_code.empty() || x.open_comment ||
          x.unknown_g_count || x.unknown_m_count || x.later_motion_g >= 0 ||
          !x.f_with_point.empty() || x.duplicate || x.classic_passes >= 0 ||
          (!x.with_point[0].empty() && !x.without_point[0].empty()) ||
          (!x.with_point[1].empty() && !x.without_point[1].empty())) {
        lexical_findings(ctx, pos, x, j->found);
        while (j->found.size() > Findings::kept_limit) {
          ++j->overflow[{j->found.back().severity, j->found.back().code}];
          j->found.pop_back();
        }
      }
      pos = end + 1;
    }
  });
  c.lexical = std::move(job);
}

void finish_lexical_checks(RunContext& st) {
  // The tool in use at the end gets the blocks since it was chosen.
  RunStats& r = st.stats;
  if (r.current_tool >= 0)
    r.tools[static_cast<std::size_t>(r.current_tool)].blocks +=
        static_cast<long long>(r.block_executions - r.tool_since);
  else if (r.block_executions > 0)
    r.tools.push_back(ToolUse{0, false, static_cast<long long>(r.block_executions)});
  r.current_tool = -1;
  CheckState& c = st.checks;
  if (!c.lexical) return;
  LexicalJob& j = *c.lexical;
  if (j.worker.joinable()) j.worker.join();
  c.not_acted_on = std::move(j.counts);
  Findings& f = st.findings;
  if (f.dropped().empty() && f.kept().size() + j.found.size() <= Findings::kept_limit) {
    // Both in the order of the file, the characters of a line before what
    // the run found in it.
    std::vector<Finding> run = f.kept();
    f.clear();
    std::stable_sort(run.begin(), run.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    std::size_t k = 0;
    for (const Pending& p : j.found) {
      for (; k < run.size() && run[k].offset < p.offset; ++k)
        f.add(run[k].offset, run[k].severity, run[k].code, run[k].message, run[k].block);
      // A reading that says the same of the line (the standard readings
      // name unknown codes themselves) says it once.
      bool said = false;
      for (std::size_t r = k; r < run.size() && run[r].offset == p.offset; ++r)
        said = said || run[r].code == p.code;
      if (!said) f.add(p.offset, p.severity, p.code, p.message, line_as_written(st, p.offset));
    }
    for (; k < run.size(); ++k)
      f.add(run[k].offset, run[k].severity, run[k].code, run[k].message, run[k].block);
  } else {
    for (const Pending& p : j.found)
      f.add(p.offset, p.severity, p.code, p.message, line_as_written(st, p.offset));
  }
  // Past the limit: the record only counts them.
  for (const auto& [key, n] : j.overflow)
    for (long long i = 0; i < n; ++i) f.add(0, key.first, key.second, {}, {});
  c.lexical.reset();
}

void check_motion(RunContext& st, bool cycle, const Triple& from, const Triple& to) {
  const bool feed = cycle || st.interp.motion_mode != 0;
  if (!st.checks.quiet(feed)) check_move(st, feed, cycle, from, to);
}

void check_move(RunContext& st, bool feed, bool cycle, const Triple& from, const Triple& to) {
  // The first move starts where the machine happens to stand.
  const bool first_move = !st.checks.moved;
  st.checks.moved = true;
  if (st.checks.quiet(feed)) return;
  const InterpState& s = st.interp;
  const Settings& set = st.settings;
  const bool lathe = set.lathe_mode != 0;
  const CheckState& c = st.checks;
  if (feed) {
    // Per revolution: a lathe in G99 (classic), or the standard readings'
    // own state (G99 on a lathe, G95 on a machining centre).
    auto per_rev = [&] {
      if (set.dialect == Dialect::classic) return lathe && s.lathe_feed_mode == 99;
      return lathe ? !st.lathe_standard.per_minute : s.standard.feed_per_rev;
    };
    if (c.programmed_feed == 0)
      add_finding(st, Severity::warning, "no-feed", "送り速度のない切削送り (F なし、または F0)");
    else if (c.programmed_spindle == 0 && !cycle && per_rev())
      add_finding(st, Severity::warning, "no-spindle", "主軸回転数のない回転当たり送り (S なし)");
  }
  if (!c.limits) return;

  // Positions as the position display shows them (mm; X as a radius on a
  // lathe): the reached point, and the bottom of a drilling cycle.
  auto shown = [&](const Triple& p, std::size_t axis) {
    return lathe && axis == 0 ? p[0] / -1000 : p[axis] / 1000;
  };
  (void)s;
  const char* names = lathe ? "XZ" : "XYZ";
  const std::size_t axes = lathe ? 2 : 3;
  Triple bottom = to;
  if (cycle && !lathe)
    bottom[2] =
        s.absolute_mode == 0 ? from[2] + s.cycle_r.val() + s.cycle_z.val() : s.cycle_z.val();
  for (std::size_t a = 0; a < axes; ++a) {
    const auto& lo = set.travel_min[a];
    const auto& hi = set.travel_max[a];
    if (!lo && !hi) continue;
    for (const Triple* p : {&to, static_cast<const Triple*>(&bottom)}) {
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
  if (!lathe && set.safe_height && !cycle && !first_move && s.motion_mode == 0 &&
      (from[0] != to[0] || from[1] != to[1])) {
    const double z = std::min(from[2], to[2]);
    if (z / 1000 < *set.safe_height)
      add_finding(st, Severity::warning, "safe-height",
                  "安全高さ " + format_fixed(*set.safe_height, 3) + " より下 (Z " + mm_text(z) +
                      ") で早送りが X/Y に動きます");
  }
}

}  // namespace kolvex
