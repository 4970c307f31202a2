#include "common/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace kolvex {
namespace {

// One converter per direction and thread; iconv_open is far too slow to
// call per line.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }
  void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};

Converter& decoder() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}
Converter& encoder() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

bool sjis_trail_byte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes taken by a character the table cannot decode: a lead byte and its
// trail byte are one character even when the pair is unassigned, so the
// trail byte (often an ASCII letter or digit) never turns into text of its
// own: "\x85X10." is one broken character and "10.", never an X word.
std::size_t undecodable_length(std::string_view bytes, std::size_t i) {
  if (sjis_lead_byte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() &&
      sjis_trail_byte(static_cast<unsigned char>(bytes[i + 1])))
    return 2;
  return 1;
}

}  // namespace

void sjis_decode_append(std::string_view bytes, std::string& out) {
  std::size_t i = 0;
  // ASCII runs need no converter.
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  out.append(bytes.data(), i);
  if (i == bytes.size()) return;

  Converter& conv = decoder();
  if (!conv.ok()) {  // no CP932 table: keep ASCII, mark the rest
    while (i < bytes.size()) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b < 0x80) {
        out.push_back(static_cast<char>(b));
        ++i;
      } else {
        out.append(replacement);
        i += undecodable_length(bytes, i);
      }
    }
    return;
  }
  conv.reset();
  char buf[1024];
  while (i < bytes.size()) {
    char* in = const_cast<char*>(bytes.data() + i);
    std::size_t in_left = bytes.size() - i;
    char* o = buf;
    std::size_t o_left = sizeof buf;
    std::size_t r = iconv(conv.get(), &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    i = bytes.size() - in_left;
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ (invalid byte or unassigned pair) or EINVAL (lead byte cut
      // off at the end)
      out.append(replacement);
      i += undecodable_length(bytes, i);
      conv.reset();
    }
  }
}

std::string sjis_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  sjis_decode_append(bytes, out);
  return out;
}

std::string utf8_to_sjis(std::string_view utf8) {
  std::string out;
  Converter& conv = encoder();
  if (!conv.ok()) return std::string(utf8);
  conv.reset();
  char buf[1024];
  std::size_t i = 0;
  while (i < utf8.size()) {
    char* in = const_cast<char*>(utf8.data() + i);
    std::size_t in_left = utf8.size() - i;
    char* o = buf;
    std::size_t o_left = sizeof buf;
    std::size_t r = iconv(conv.get(), &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<std::size_t>(o - buf));
    i = utf8.size() - in_left;
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.push_back('?');
      // skip the whole UTF-8 sequence that could not be encoded
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
      conv.reset();
    }
  }
  return out;
}

std::string_view utf8_prefix(std::string_view s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
    ++i;
  }
  return s.substr(0, i);
}

}  // namespace kolvex
