/*
 * Reads and writes whole text files by pairing read_file and write_file_atomically with the UTF-32
 * and Latin-1 codecs, turning codec failures into errors that name the path.
 */
#include <plat/fs/text_file.h>

#include <plat/fs/files.h>
#include <plat/fs/text_encoding.h>

namespace plat::fs {

base::Result<std::u32string> read_utf32(const std::string& path) {
  auto data = read_file(path);
  if (!data) return data.error();
  auto text = decode_utf32(data->bytes());
  if (!text) {
    // Keeps the decoder's domain and code but prefixes the path, so a caller can still test for
    // invalid_argument.
    return base::Error(text.error().domain, text.error().code,
                       "could not read " + path + " as UTF-32 text: " + text.error().description);
  }
  return text;
}

base::Status write_latin1_atomically(const std::string& path, std::u32string_view text) {
  auto bytes = encode_latin1(text);
  if (!bytes) {
    return base::Error(base::platform_domain, base::code::invalid_argument,
                       "could not write " + path + " as Latin-1 text: it holds a character above "
                       "U+00FF");
  }
  // Encoding happens before any write, so an unencodable text leaves the existing file untouched.
  return write_file_atomically(path, *bytes);
}

base::Status write_utf32(const std::string& path, std::u32string_view text) {
  auto bytes = encode_utf32le(text);
  if (!bytes) {
    return base::Error(base::platform_domain, base::code::invalid_argument,
                       "could not write " + path + " as UTF-32 text: it holds a value that is not "
                       "a Unicode scalar value");
  }
  return write_file_atomically(path, *bytes);
}

}  // namespace plat::fs
