#pragma once
// Reading and writing whole text files in a given encoding. Thread-safe; subject to the fault
// seams of `fs::sim`. Writes are atomic: the file is replaced only once the new content is
// whole; on any failure the old file stays.

#include <string>
#include <string_view>

#include <plat/base/error.h>
#include <plat/base/status.h>

namespace plat::fs {

// See `decode_utf32` for the accepted forms.
base::Result<std::u32string> read_utf32(const std::string& path);
// Fails when a character is above U+00FF or the write fails.
base::Status write_latin1_atomically(const std::string& path, std::u32string_view text);
// Little-endian without a byte-order mark.
base::Status write_utf32(const std::string& path, std::u32string_view text);

}  // namespace plat::fs
