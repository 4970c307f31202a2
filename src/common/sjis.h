// Shift-JIS (Windows code page 932) to and from UTF-8, through glibc iconv.
#pragma once

#include <string>
#include <string_view>

namespace kolvex {

// Decodes CP932 bytes and appends UTF-8 to out. An invalid or cut-off
// sequence becomes U+FFFD and decoding goes on with the next byte.
void sjis_decode_append(std::string_view bytes, std::string& out);
std::string sjis_to_utf8(std::string_view bytes);

// Encodes UTF-8 as CP932. A character CP932 cannot hold becomes "?".
std::string utf8_to_sjis(std::string_view utf8);

// True for a byte that starts a double-byte CP932 character.
inline bool sjis_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The first n characters (code points) of a UTF-8 text.
std::string_view utf8_prefix(std::string_view s, std::size_t n);

}  // namespace kolvex
