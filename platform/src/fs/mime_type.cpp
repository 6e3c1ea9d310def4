/*
 * Maps a URL's file extension to a MIME type by a linear search of a fixed table, falling back to
 * application/octet-stream.
 */
#include <plat/fs/mime_type.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace plat::fs {

namespace {

constexpr std::pair<std::string_view, std::string_view> types[] = {
    {"mp4", "video/mp4"},   {"m4v", "video/x-m4v"},       {"mov", "video/quicktime"},
    {"m4a", "audio/mp4"},   {"gif", "image/gif"},         {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"}, {"png", "image/png"},         {"heic", "image/heic"},
    {"txt", "text/plain"},  {"json", "application/json"},
};

constexpr std::string_view unknown = "application/octet-stream";

}  // namespace

std::string mime_type(const Url& url) {
  std::string extension = url.extension();
  // The extension is lowercased first, so "PHOTO.JPG" finds the "jpg" entry; an empty extension
  // matches no entry and gives the fallback.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [ext, type] : types) {
    if (ext == extension) return std::string(type);
  }
  return std::string(unknown);
}

}  // namespace plat::fs
