// What a run found wrong or worth a word in the program, by line: the one
// record that the report, the checker, the JSON output and the window's
// list all read.
//
//   G02X10.Y0R4.F100   ->  エラー arc-radius "Address Error!" (the chord
//                          is longer than the diameter)
//
// The interpreter adds findings as it goes, with the byte offset of the
// block's line; lines are numbered once at the end of the run
// (number_lines), so adding one costs no scan of the file. Memory stays
// bounded on huge programs: the first kept_limit findings are kept, the
// rest only counted per code.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

enum class Severity { error, warning, info };

// "エラー", "警告", "情報".
const char* severity_text(Severity s);
// "error", "warning", "info": for JSON and scripts.
const char* severity_key(Severity s);

struct Finding {
  std::size_t offset = 0;  // byte offset of the block's line in the program file
  std::size_t line = 0;    // 1-based line in the file; 0 until number_lines
  Severity severity = Severity::info;
  std::string code;     // short stable ASCII code, e.g. "arc-radius", "unknown-g"
  std::string message;  // Japanese, as shown to the user
  std::string block;    // the line as written, first block_chars characters (UTF-8)
};

class Findings {
 public:
  static constexpr std::size_t kept_limit = 10000;
  static constexpr std::size_t block_chars = 64;

  void clear();
  // block_text: the line as written (UTF-8); it is cut to block_chars
  // characters here.
  void add(std::size_t offset, Severity severity, std::string_view code, std::string_view message,
           std::string_view block_text);

  const std::vector<Finding>& kept() const { return kept_; }
  // Findings past kept_limit, counted per code.
  const std::map<std::string, long long>& dropped() const { return dropped_; }
  // Every finding of that severity, kept or not.
  long long count(Severity s) const { return counts_[static_cast<int>(s)]; }
  long long total() const { return counts_[0] + counts_[1] + counts_[2]; }

  // Fills Finding::line from the file's bytes in one pass over the file.
  void number_lines(std::string_view file_bytes);

 private:
  std::vector<Finding> kept_;
  std::map<std::string, long long> dropped_;
  long long counts_[3] = {0, 0, 0};
};

// The first n characters of a UTF-8 text (never cuts a character).
std::string first_characters(std::string_view utf8, std::size_t n);

}  // namespace kolvex
