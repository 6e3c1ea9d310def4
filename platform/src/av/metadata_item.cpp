/*
 * Converts key spaces to and from their short names, and turns a metadata value into the text
 * stored for it.
 */
#include <plat/av/metadata_item.h>

#include <cstdio>

#include <plat/clock/date.h>

namespace plat::av {

std::string_view to_string(KeySpace space) {
  switch (space) {
    case KeySpace::common: return "common";
    case KeySpace::quicktime_metadata: return "mdta";
    case KeySpace::user_data: return "udta";
  }
  return "";
}

std::optional<KeySpace> key_space_from_string(std::string_view text) {
  // This searches the names given by `to_string`, so the two directions cannot disagree; an
  // unknown name gives nothing.
  for (KeySpace s : {KeySpace::common, KeySpace::quicktime_metadata, KeySpace::user_data}) {
    if (to_string(s) == text) return s;
  }
  return std::nullopt;
}

std::optional<std::string> stored_text(const base::Value& value) {
  switch (value.kind()) {
    case base::Value::Kind::string: return *value.as_string();
    case base::Value::Kind::integer: return std::to_string(*value.as_int());
    // Booleans are stored as "1" and "0", not as words.
    case base::Value::Kind::boolean: return *value.as_bool() ? "1" : "0";
    case base::Value::Kind::floating: {
      char text[64];
      // Seventeen significant digits give back the same double when read: 0.1 becomes
      // "0.10000000000000001".
      std::snprintf(text, sizeof text, "%.17g", *value.as_double());
      return std::string(text);
    }
    case base::Value::Kind::date:
      return clock::iso8601(*value.as_date());
    // Kinds without a text form store nothing.
    default: return std::nullopt;
  }
}

}  // namespace plat::av
