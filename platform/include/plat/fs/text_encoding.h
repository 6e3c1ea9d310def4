#pragma once
// Text encodings done by hand: UTF-32 (either byte order, optional byte-order mark) and ISO
// Latin-1. Pure functions; thread-safe.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <plat/base/data.h>
#include <plat/base/error.h>

namespace plat::fs {

// A leading FF FE 00 00 means little-endian and 00 00 FE FF big-endian; the mark is dropped.
// Without a mark the bytes are little-endian. Fails on a length not divisible by 4, a surrogate
// or a value above U+10FFFF.
base::Result<std::u32string> decode_utf32(std::span<const uint8_t> bytes);
// Little-endian, no mark. None when the text holds a surrogate or a value above U+10FFFF.
std::optional<base::Data> encode_utf32le(std::u32string_view text);
// One byte per character. None when a character is above U+00FF.
std::optional<base::Data> encode_latin1(std::u32string_view text);

}  // namespace plat::fs
