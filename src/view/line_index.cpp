#include "view/line_index.h"

#include <algorithm>
#include <cstring>

#include "common/sjis.h"

namespace kolvex {

LineIndex::LineIndex(std::string_view bytes) : bytes_(bytes) {
  // Offsets are kept in 32 bits: a program of 4 GiB and more is indexed
  // up to there (no program in memory of this kind comes near it).
  const std::size_t size = std::min<std::size_t>(bytes.size(), UINT32_MAX);
  if (size == 0) return;
  starts_.reserve(size / 16 + 1);
  const char* base = bytes.data();
  std::size_t p = 0;
  while (p < size) {
    starts_.push_back(static_cast<std::uint32_t>(p));
    const void* lf = std::memchr(base + p, '\n', size - p);
    if (!lf) break;
    p = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
  }
  starts_.shrink_to_fit();
}

std::string_view LineIndex::raw(std::size_t line) const {
  if (line >= starts_.size()) return {};
  const std::size_t b = starts_[line];
  std::size_t e = line + 1 < starts_.size() ? starts_[line + 1] : bytes_.size();
  while (e > b && (bytes_[e - 1] == '\n' || bytes_[e - 1] == '\r')) --e;
  return bytes_.substr(b, e - b);
}

std::size_t LineIndex::line_of(std::size_t offset) const {
  if (starts_.empty()) return 0;
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::string LineIndex::text(std::size_t line) const {
  std::string kept;
  for (char ch : raw(line))
    if (ch != '\r' && ch != '\x1a') kept += ch;
  bool ascii = true;
  for (char ch : kept) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  return ascii ? kept : sjis_to_utf8(kept);
}

namespace {
bool contains_ignoring_case(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != hay.end();
}
}  // namespace

std::size_t LineIndex::find(std::string_view what, std::size_t from, bool backward) const {
  const std::size_t n = starts_.size();
  if (n == 0) return n;
  if (from >= n) from = backward ? n - 1 : 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = backward ? (from + n - k) % n : (from + k) % n;
    const std::string_view r = raw(i);
    bool ascii = true;
    for (char ch : r) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii ? contains_ignoring_case(r, what) : contains_ignoring_case(text(i), what)) return i;
  }
  return n;
}

}  // namespace kolvex
