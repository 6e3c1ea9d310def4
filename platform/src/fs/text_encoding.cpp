/*
 * Converts between UTF-32 byte data and std::u32string, and encodes text as UTF-32LE or Latin-1,
 * refusing any value the target cannot represent. Decoding honours an optional byte order mark and
 * otherwise reads little-endian.
 */
#include <plat/fs/text_encoding.h>

#include <vector>

namespace plat::fs {

namespace {

// Excludes the UTF-16 surrogate range and anything above U+10FFFF.
bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

base::Error invalid(std::string reason) {
  return base::Error(base::platform_domain, base::code::invalid_argument,
                     "the data is not valid UTF-32 text: " + reason);
}

}  // namespace

base::Result<std::u32string> decode_utf32(std::span<const uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return invalid("its length of " + std::to_string(bytes.size()) +
                   " bytes is not a multiple of 4");
  }
  bool big_endian = false;
  // A leading byte order mark picks the order and is dropped; without one the data is read as
  // little-endian.
  if (bytes.size() >= 4) {
    const uint8_t* b = bytes.data();
    if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
      bytes = bytes.subspan(4);
    } else if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
      big_endian = true;
      bytes = bytes.subspan(4);
    }
  }
  std::u32string text(bytes.size() / 4, U'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* b = bytes.data() + 4 * i;
    // Little-endian bytes 41 00 00 00 give U+0041; the big-endian order reverses the weights.
    const char32_t c = big_endian ? (char32_t{b[0]} << 24 | char32_t{b[1]} << 16 | char32_t{b[2]} << 8 | b[3])
                                  : (char32_t{b[3]} << 24 | char32_t{b[2]} << 16 | char32_t{b[1]} << 8 | b[0]);
    if (!is_scalar_value(c)) {
      return invalid("character " + std::to_string(i) + " has the value " +
                     std::to_string(static_cast<uint32_t>(c)) + ", which is not a Unicode scalar value");
    }
    text[i] = c;
  }
  return text;
}

std::optional<base::Data> encode_utf32le(std::u32string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 4);
  for (char32_t c : text) {
    if (!is_scalar_value(c)) return std::nullopt;
    // Emits the low byte first, so U+00E9 becomes E9 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(c >> shift));
  }
  return base::Data(std::move(bytes));
}

std::optional<base::Data> encode_latin1(std::u32string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size());
  for (char32_t c : text) {
    // Any value outside the target's range makes the whole result empty rather than partial.
    if (c > 0xFF) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(c));
  }
  return base::Data(std::move(bytes));
}

}  // namespace plat::fs
