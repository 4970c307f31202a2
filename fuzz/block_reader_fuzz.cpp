// The block reader and the address words on any bytes: every line is read,
// every letter looked up, and each answer compared with a slow reference
// that follows the reading rules literally (copy the block, mask the first
// D and E, mask the comment, search, read the number).
//
//   "D1X10.D2"  ->  X = 1000000 (only the first D is masked, so D2 is an
//                   exponent: 10 x 10^2 mm)
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "common/sjis.h"
#include "fuzz_harness.h"
#include "interpreter/block_reader.h"

namespace kolvex::fuzz {
namespace {

bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The number reading, literally: blanks, tabs and line feeds dropped
// wherever they stand, then sign, digits with one point, exponent; the
// digits handed to strtod, which rounds correctly however long they are.
double ref_read_number(std::string_view s) {
  std::string t;
  for (char c : s)
    if (!is_ws(c)) t.push_back(c);
  std::size_t i = 0;
  std::string num;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') num.push_back('-');
    ++i;
  }
  bool any = false, point = false;
  while (i < t.size()) {
    if (is_digit(t[i])) {
      any = true;
      num.push_back(t[i]);
    } else if (t[i] == '.' && !point) {
      point = true;
      num.push_back('.');
    } else {
      break;
    }
    ++i;
  }
  if (!any) return 0.0;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'D')) {
    ++i;
    std::string e = "e";
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) e.push_back(t[i++]);
    std::string digits;
    while (i < t.size() && is_digit(t[i])) digits.push_back(t[i++]);
    // strtod takes any number of exponent digits, but keep it short
    std::size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    if (digits.size() > 9) digits = "999999999";
    num += e + digits;
  }
  return std::strtod(num.c_str(), nullptr);
}

// True when the fast reading and the reference agree: equal to the last
// bit save for one unit of rounding (the fast reading keeps 40 significant
// digits), a non-finite value read as 0, a value below the normal range
// read as 0 or as itself.
bool same_number(double fast, double ref) {
  if (!std::isfinite(ref)) return fast == 0.0;
  if (!std::isfinite(fast)) return false;
  if (std::fabs(ref) < 2.3e-308) return fast == 0.0 || std::fabs(fast - ref) < 1e-320;
  if (fast == ref) return true;
  return std::nextafter(ref, fast) == fast;
}

void mask_comment(std::string& w) {
  std::size_t p = w.find('(');
  if (p == std::string::npos) return;
  for (std::size_t i = p + 1; i < w.size() && w[i] != ')'; ++i) w[i] = '*';
}

Word ref_word_value(std::string_view block, char letter) {
  std::string w(block);
  if (letter != 'D' && letter != 'E') {
    std::size_t d = w.find('D');
    if (d != std::string::npos) w[d] = '*';
    std::size_t e = w.find('E');
    if (e != std::string::npos) w[e] = '*';
  }
  mask_comment(w);
  std::size_t p = w.find(letter);
  if (p == std::string::npos) return {};
  double v = ref_read_number(std::string_view(w).substr(p + 1));
  if (!std::isfinite(v)) v = 0;
  bool point = false;
  for (std::size_t i = p + 1; i < w.size(); ++i) {
    char c = w[i];
    if (c == '.') point = true;
    if (!(is_digit(c) || c == '-' || c == '.' || c == ' ')) break;
  }
  if (point) {
    v *= 1000;
    if (!std::isfinite(v)) v = 0;
  }
  return Word::of(v);
}

std::size_t ref_code_test(std::string_view block, std::string_view code) {
  if (code.empty()) return 0;
  std::string w(block);
  mask_comment(w);
  std::size_t p = w.find(code);
  if (p == std::string::npos) return 0;
  return utf8_length(block.substr(0, p)) + 1;
}

bool sjis_trail_byte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The ASCII characters a line must show after decoding: the single-byte
// ASCII characters of the line. The second byte of a double-byte
// character is never one of them, even when the pair is unassigned, so a
// broken character can never turn into an address word.
std::string ascii_expected(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(raw[i]);
    if (sjis_lead_byte(b) && i + 1 < raw.size() &&
        sjis_trail_byte(static_cast<unsigned char>(raw[i + 1]))) {
      ++i;
      continue;
    }
    if (b < 0x80 && b != '\r' && b != 0x1A && b != ' ') out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string ascii_of(std::string_view utf8) {
  std::string out;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  return out;
}

void check_block(std::string_view text, std::string_view extra_code) {
  const Block b(text);
  KOLVEX_FUZZ_CHECK(b.text() == text, text);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Word fast = b.word_value(letter);
    const Word ref = ref_word_value(text, letter);
    KOLVEX_FUZZ_CHECK(fast.given == ref.given, text);
    KOLVEX_FUZZ_CHECK(std::isfinite(fast.value), text);
    if (fast.given && !same_number(fast.value, ref.value)) {
      std::fprintf(stderr, "letter %c: fast %.17g reference %.17g\n", letter, fast.value,
                   ref.value);
      fail("word_value differs from the reading rules", text);
    }
    const Word free_form = word_value(text, letter);
    KOLVEX_FUZZ_CHECK(free_form.given == fast.given, text);
    KOLVEX_FUZZ_CHECK(std::memcmp(&free_form.value, &fast.value, sizeof(double)) == 0, text);
    // The value the scan read is the one the text gives, to the bit.
    const Word from_text = b.word_read(letter);
    KOLVEX_FUZZ_CHECK(from_text.given == fast.given, text);
    if (std::memcmp(&from_text.value, &fast.value, sizeof(double)) != 0) {
      std::fprintf(stderr, "letter %c: scan %.17g text %.17g\n", letter, fast.value,
                   from_text.value);
      fail("the scan's value differs from the text's", text);
    }
    if (b.all_read() && letter <= 'Z') {
      const Word s = b.scanned_word(letter);
      KOLVEX_FUZZ_CHECK(s.given == fast.given, text);
      KOLVEX_FUZZ_CHECK(std::memcmp(&s.value, &fast.value, sizeof(double)) == 0, text);
    }
  }
  // Lower-case letters and other characters are never addresses.
  KOLVEX_FUZZ_CHECK(!b.word_value('a').given && !b.word_value('*').given, text);
  static const char* const codes[] = {"M98P", "M99", "G90", "G91", "G92", "G50", "G32",
                                      "G94",  "G96", "G97", "G98", "G99", "G7",  "G8",
                                      "G80",  "G81", "G83", "G04", "G0",  "X",   "1."};
  for (const char* c : codes) KOLVEX_FUZZ_CHECK(b.code_test(c) == ref_code_test(text, c), text);
  // The codes found in one pass give the same answers.
  static const char* const known[] = {"M98P", "M99", "G7",  "G8",  "G32", "G50", "G90",
                                      "G91",  "G92", "G94", "G96", "G97", "G98", "G99"};
  static_assert(std::size(known) == static_cast<std::size_t>(Block::Code::count));
  for (unsigned c = 0; c < static_cast<unsigned>(Block::Code::count); ++c)
    KOLVEX_FUZZ_CHECK(b.has(static_cast<Block::Code>(c)) == (ref_code_test(text, known[c]) > 0),
                      text);
  // A code made of the characters codes are made of, taken from the input.
  std::string code;
  for (char c : extra_code)
    if ((c >= 'A' && c <= 'Z') || is_digit(c) || c == '.' || c == '-') code.push_back(c);
  KOLVEX_FUZZ_CHECK(b.code_test(code) == ref_code_test(text, code), text);
  KOLVEX_FUZZ_CHECK(code_test(text, code) == b.code_test(code), text);

  // What Label4 shows: two blanks and at most 32 characters of the block.
  std::string_view prefix = utf8_prefix(text, 32);
  KOLVEX_FUZZ_CHECK(text.substr(0, prefix.size()) == prefix, text);
  KOLVEX_FUZZ_CHECK(utf8_length(prefix) <= 32, text);
}

// Two preparations of one text answer alike, to the bit.
void check_same_block(const Block& a, const Block& b) {
  const std::string_view text = b.text();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Word x = a.word_value(letter), y = b.word_value(letter);
    KOLVEX_FUZZ_CHECK(x.given == y.given, text);
    KOLVEX_FUZZ_CHECK(std::memcmp(&x.value, &y.value, sizeof(double)) == 0, text);
  }
  for (unsigned c = 0; c < static_cast<unsigned>(Block::Code::count); ++c)
    KOLVEX_FUZZ_CHECK(a.has(static_cast<Block::Code>(c)) == b.has(static_cast<Block::Code>(c)),
                      text);
  for (const char* c : {"M98P", "G90", "G0", "X", "1.", "(", ")"})
    KOLVEX_FUZZ_CHECK(a.code_test(c) == b.code_test(c), text);
}

// The same file read with its lines prepared ahead on worker threads, in
// small chunks so that there are many, and with the read position moved
// as a run moves it: now and then away to an offset for a line or two and
// back (a call), or on past lines it would read. Every block must be the
// one the reader gives at the same position.
void check_prefetch(std::string_view data) {
  if (data.empty()) return;
  ProgramFile plain, ahead;
  plain.open_bytes(std::string(data));
  ahead.open_bytes(std::string(data));
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(data[k % data.size()]);
  };
  ahead.set_prefetch(1 + byte(0) % 3, 1 + byte(1) % 48, 1 + byte(2) % 8);
  ahead.start_prefetch();
  std::string t1, t2;
  Block b1, b2;
  auto read_both = [&] {
    const bool e1 = plain.read_block(t1, b1);
    KOLVEX_FUZZ_CHECK(ahead.read_block(t2, b2) == e1, data);
    KOLVEX_FUZZ_CHECK(t1 == t2 && b2.text() == t1, t1);
    KOLVEX_FUZZ_CHECK(ahead.position() == plain.position(), data);
    check_same_block(b2, b1);
    return e1;
  };
  for (std::size_t step = 0; step < 4 * data.size() + 16; ++step) {
    const unsigned choice = byte(step * 7 + 2);
    if (choice % 8 == 0) {
      const std::size_t saved = plain.position();
      const std::size_t away = (byte(step * 5 + 3) * 257u + step) % (data.size() + 1);
      plain.set_position(away);
      ahead.set_position(away);
      read_both();
      if (choice & 0x10) read_both();
      plain.set_position(saved);
      ahead.set_position(saved);
    } else if (choice % 16 == 1) {
      const std::size_t on = plain.position() + byte(step + 5) % 64;
      plain.set_position(on);
      ahead.set_position(on);
    }
    if (read_both()) break;
  }
}

void check_file(std::string_view data) {
  ProgramFile f;
  f.open_bytes(std::string(data));
  KOLVEX_FUZZ_CHECK(f.is_open() && f.position() == 0, data);

  // Every line is one block, the file is read to its end, and every block
  // is the decoded line without carriage returns, Ctrl-Z and blanks.
  std::size_t lines = 0, expected_lines = 0;
  for (char c : data)
    if (c == '\n') ++expected_lines;
  if (data.empty() || data.back() != '\n') ++expected_lines;
  std::string text;
  std::size_t line_start = 0;
  // The same file read by the pass that prepares the block as it copies
  // the line, into buffers kept from line to line as the run keeps them.
  ProgramFile prepared;
  prepared.open_bytes(std::string(data));
  std::string prepared_text;
  Block prepared_block;
  for (;;) {
    const std::size_t before = f.position();
    KOLVEX_FUZZ_CHECK(before == line_start, data);
    const bool at_end = f.read_block(text);
    KOLVEX_FUZZ_CHECK(prepared.read_block(prepared_text, prepared_block) == at_end, data);
    KOLVEX_FUZZ_CHECK(prepared.position() == f.position(), data);
    KOLVEX_FUZZ_CHECK(prepared_text == text && prepared_block.text() == text, text);
    check_same_block(prepared_block, Block(text));
    ++lines;
    KOLVEX_FUZZ_CHECK(lines <= expected_lines, data);
    std::size_t lf = data.find('\n', line_start);
    std::string_view raw = data.substr(
        line_start, lf == std::string_view::npos ? std::string_view::npos : lf - line_start);
    line_start = lf == std::string_view::npos ? data.size() : lf + 1;
    KOLVEX_FUZZ_CHECK(f.position() == line_start, data);
    KOLVEX_FUZZ_CHECK(at_end == (line_start >= data.size()), data);
    KOLVEX_FUZZ_CHECK(valid_utf8(text), text);
    KOLVEX_FUZZ_CHECK(text.find_first_of(std::string_view(" \r\x1a\n", 4)) == std::string::npos,
                      text);
    std::string decoded = sjis_to_utf8(raw), filtered;
    for (char c : decoded)
      if (c != '\r' && c != '\x1a' && c != ' ') filtered.push_back(c);
    KOLVEX_FUZZ_CHECK(text == filtered, raw);
    KOLVEX_FUZZ_CHECK(ascii_of(text) == ascii_expected(raw), raw);
    check_block(text, raw.substr(0, 8));
    if (at_end) break;
  }
  KOLVEX_FUZZ_CHECK(lines == expected_lines, data);
  std::string again;
  KOLVEX_FUZZ_CHECK(f.read_block(again) && again.empty(), data);

  // The read position is set back to saved offsets, which may fall in the
  // middle of a double-byte character when the file is not what it seems.
  for (std::size_t k = 0; k + 4 <= data.size() && k < 64; k += 4) {
    std::uint32_t off;
    std::memcpy(&off, data.data() + k, sizeof off);
    f.set_position(off % (data.size() + 2));
    KOLVEX_FUZZ_CHECK(f.position() <= data.size(), data);
    const bool at_end = f.read_block(text);
    KOLVEX_FUZZ_CHECK(valid_utf8(text), text);
    prepared.set_position(off % (data.size() + 2));
    KOLVEX_FUZZ_CHECK(prepared.read_block(prepared_text, prepared_block) == at_end, data);
    KOLVEX_FUZZ_CHECK(prepared_text == text && prepared.position() == f.position(), text);
    check_same_block(prepared_block, Block(text));
  }
  f.close();
  KOLVEX_FUZZ_CHECK(!f.is_open() && f.read_block(text) && text.empty(), data);
}

}  // namespace
}  // namespace kolvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolvex;
  using namespace kolvex::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_file(bytes);
  check_prefetch(bytes);
  // The raw bytes as one block too: Block must take any text, also one
  // with blanks, line feeds and broken UTF-8 that the reader never makes.
  check_block(bytes, bytes.substr(size / 2, 6));

  // The number reading and the display formats on the raw bytes.
  const double v = read_number(bytes);
  KOLVEX_FUZZ_CHECK(std::isfinite(v), bytes);
  KOLVEX_FUZZ_CHECK(same_number(v, ref_read_number(bytes)), bytes);
  (void)round_even(v);
  // The settings file writes numbers with 15 significant digits.
  const std::string general = format_general(v, 15);
  KOLVEX_FUZZ_CHECK(std::fabs(read_number(general) - v) <= std::fabs(v) * 1e-14, general);
  const std::string fixed = format_fixed(v, 3);
  KOLVEX_FUZZ_CHECK(
      std::fabs(read_number(fixed) - v) <= 0.0005 * (1 + 1e-12) + std::fabs(v) * 1e-14, fixed);
  KOLVEX_FUZZ_CHECK(valid_utf8(sjis_to_utf8(bytes)), bytes);
  return 0;
}
