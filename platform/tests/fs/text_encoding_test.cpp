/*
 * Tests UTF-32 decoding and Latin-1 and little-endian UTF-32 encoding against tables of bytes and
 * expected text. On failure it also checks the error's code and description.
 */
#include <plat/fs/text_encoding.h>

#include <gtest/gtest.h>

#include <vector>

namespace plat::fs {
namespace {

struct DecodeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::optional<std::u32string> text;  // none: decoding fails
};

// The cases pin the rules. Without a mark, bytes are read little-endian. A leading FF FE 00 00 or
// 00 00 FE FF picks the byte order and is dropped, while the same bytes later are the character
// U+FEFF. Inputs whose length is not a multiple of 4, surrogates and values above U+10FFFF all
// fail, whichever byte order is used.
TEST(DecodeUtf32, AcceptsBothByteOrdersAndRejectsMalformedInput) {
  const DecodeCase cases[] = {
      {"empty", {}, U""},
      {"little-endian without mark", {0x41, 0, 0, 0, 0xE9, 0, 0, 0}, U"A\u00E9"},
      {"little-endian mark dropped", {0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}, U"A"},
      {"big-endian mark dropped", {0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41, 0, 0x01, 0xF6, 0x00}, U"A\U0001F600"},
      {"mark only", {0xFF, 0xFE, 0, 0}, U""},
      {"mark after the start is a character", {0x41, 0, 0, 0, 0xFF, 0xFE, 0, 0}, U"A\uFEFF"},
      {"all byte values as characters", {0x00, 0, 0, 0, 0xFF, 0, 0, 0}, std::u32string(U"\0\u00FF", 2)},
      {"length not a multiple of 4", {0x41, 0, 0, 0, 0x42, 0, 0}, std::nullopt},
      {"single byte", {0x41}, std::nullopt},
      {"surrogate", {0x00, 0xD8, 0, 0}, std::nullopt},
      {"above U+10FFFF", {0x00, 0x00, 0x11, 0x00}, std::nullopt},
      {"surrogate after big-endian mark", {0, 0, 0xFE, 0xFF, 0, 0, 0xDF, 0xFF}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = decode_utf32(c.bytes);
    ASSERT_EQ(text.ok(), c.text.has_value());
    if (c.text) {
      EXPECT_EQ(*text, *c.text);
    } else {
      // A malformed input must not be reported with the disk-full code, and its description must
      // not be empty.
      EXPECT_NE(text.error().code, base::code::no_space_left);
      EXPECT_FALSE(text.error().description.empty());
    }
  }
}

// Latin-1 writes one byte per character, so the 7 characters, a NUL among them, give 7 bytes;
// U+0100 fails. UTF-32 writes 4 bytes per character (3 characters give 12) and decodes back
// unchanged.
TEST(EncodeText, Latin1TakesOnlyTheFirst256CharactersAndUtf32RoundTrips) {
  const std::u32string latin(U"model\0\u00FF", 7);
  auto latin1 = encode_latin1(latin);
  ASSERT_TRUE(latin1);
  EXPECT_EQ(*latin1, base::Data(std::vector<uint8_t>{'m', 'o', 'd', 'e', 'l', 0x00, 0xFF}));
  EXPECT_FALSE(encode_latin1(U"ok\u0100"));

  const std::u32string wide = U"A\u00E9\U0001F600";
  auto utf32 = encode_utf32le(wide);
  ASSERT_TRUE(utf32);
  EXPECT_EQ(utf32->size(), 12u);
  EXPECT_EQ(*decode_utf32(utf32->bytes()), wide);
  EXPECT_FALSE(encode_utf32le(std::u32string(1, char32_t{0xD800})));
  EXPECT_FALSE(encode_utf32le(std::u32string(1, char32_t{0x110000})));
}

}  // namespace
}  // namespace plat::fs
