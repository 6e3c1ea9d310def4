#pragma once
// Metadata items of movie files: a key space, a key and a value. In the file each item is stored
// under "<key space>.<key>" (for example "common.model"); dates are written as ISO-8601 text,
// numbers as decimal text. Items read back from a file carry text values. Plain values; safe to
// copy between threads.

#include <optional>
#include <string>
#include <string_view>

#include <plat/base/value.h>

namespace plat::av {

enum class KeySpace { common, quicktime_metadata, user_data };

// "common", "mdta", "udta": the prefix of the stored key.
std::string_view to_string(KeySpace space);
std::optional<KeySpace> key_space_from_string(std::string_view text);

namespace common_key {
inline constexpr std::string_view model = "model";
inline constexpr std::string_view software = "software";
inline constexpr std::string_view artist = "artist";
inline constexpr std::string_view creation_date = "creationDate";
}  // namespace common_key

struct MetadataItem {
  KeySpace key_space = KeySpace::common;
  std::string key;
  base::Value value;

  bool operator==(const MetadataItem&) const = default;
};

// The text stored for a value; none for kinds that have no text form (data, lists, …).
std::optional<std::string> stored_text(const base::Value& value);

}  // namespace plat::av
