#pragma once
// Kinds of media a device, track or writer input carries.

#include <string_view>

namespace plat::media {

enum class MediaType { video, audio };

inline std::string_view to_string(MediaType type) {
  return type == MediaType::video ? "video" : "audio";
}

}  // namespace plat::media
