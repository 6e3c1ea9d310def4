#pragma once
// Container types of written movie files.

#include <string_view>

namespace plat::av {

enum class FileType { mp4, mov, m4a };

// "public.mpeg-4", "com.apple.quicktime-movie", "com.apple.m4a-audio".
std::string_view to_string(FileType type);

}  // namespace plat::av
