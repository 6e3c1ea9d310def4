/*
 * Maps each container file type to its type identifier string, and any other value to an empty
 * string.
 */
#include <plat/av/file_type.h>

namespace plat::av {

std::string_view to_string(FileType type) {
  switch (type) {
    case FileType::mp4: return "public.mpeg-4";
    case FileType::mov: return "com.apple.quicktime-movie";
    case FileType::m4a: return "com.apple.m4a-audio";
  }
  return "";
}

}  // namespace plat::av
