// Where each line of a program file starts, found once, so a listing of a
// file of millions of lines shows any line at once and answers "which line
// holds this byte" by a binary search. Four bytes a line besides the file.
//
//   "O1\r\nG00X0\n"  ->  starts {0, 4}; text(1) = "G00X0"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

class LineIndex {
 public:
  LineIndex() = default;
  // bytes must outlive the index and stay unchanged (the listing keeps
  // both together). A final line without a line feed counts; an empty
  // file has no lines.
  explicit LineIndex(std::string_view bytes);
  explicit LineIndex(std::string&&) = delete;  // the bytes would be gone

  std::size_t count() const { return starts_.size(); }
  // What the index itself takes (the bytes are the listing's copy).
  std::size_t memory_bytes() const { return starts_.capacity() * sizeof(std::uint32_t); }
  std::size_t start(std::size_t line) const { return starts_[line]; }  // 0-based line
  // The bytes of a line without its line feed and carriage return.
  std::string_view raw(std::size_t line) const;
  // 0-based line holding the byte at offset (the last line past the end).
  std::size_t line_of(std::size_t offset) const;
  // The line as written, decoded as the run decodes it (Shift-JIS to
  // UTF-8), with carriage returns and Ctrl-Z left out and blanks kept.
  std::string text(std::size_t line) const;

  // The first line at or after from (wrapping round to the start) whose
  // text contains what, ignoring ASCII case; count() when there is none.
  // backward: at or before from, wrapping round to the end.
  std::size_t find(std::string_view what, std::size_t from, bool backward = false) const;

 private:
  std::string_view bytes_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace kolvex
