/*
 * Gives each AspectRatio kind its size, ratio and display name. The fixed kinds look these up in
 * one table, and custom uses its own w_ and h_. active has no size or ratio, so both accessors
 * return empty for it.
 */
#include <string>

#include <molk_zuzo/capture_engine/capture_engine_configuration.h>

namespace molk_zuzo {

namespace {

using Kind = CaptureEngineConfiguration::AspectRatio::Kind;

// One table entry: the display name and the width and height in ratio units.
struct Row {
  const char* description;
  double width;
  double height;
};

// The table of the plain cases; `active` has no dimensions.
Row row(Kind kind) {
  switch (kind) {
    case Kind::active: return {"Active", 0, 0};
    case Kind::square: return {"1:1 Square", 1, 1};
    case Kind::standard: return {"3:4 Standard", 3, 4};
    case Kind::standard_landscape: return {"4:3 Standard Landscape", 4, 3};
    case Kind::widescreen: return {"9:16 Widescreen HD", 9, 16};
    case Kind::widescreen_landscape: return {"16:9 Widescreen Landscape HD", 16, 9};
    case Kind::twitter: return {"16:9 Twitter Widescreen Landscape HD", 16, 9};
    case Kind::youtube: return {"16:9 YouTube Widescreen Landscape HD", 16, 9};
    case Kind::instagram: return {"4:5 Instagram", 4, 5};
    case Kind::instagram_landscape: return {"5:4 Instagram Landscape", 5, 4};
    case Kind::instagram_stories: return {"9:16 Instagram Stories", 9, 16};
    case Kind::cinematic: return {"2.35:1 Cinematic", 2.35, 1};
    // Custom has no table entry. Every caller here handles custom before calling row, so the empty
    // fallback is not reached for it.
    case Kind::custom: break;
  }
  return {"", 0, 0};
}

}  // namespace

std::optional<plat::geo::Size> CaptureEngineConfiguration::AspectRatio::dimensions() const {
  if (kind_ == Kind::active) return std::nullopt;
  if (kind_ == Kind::custom) return plat::geo::Size{double(w_), double(h_)};
  const Row r = row(kind_);
  return plat::geo::Size{r.width, r.height};
}

std::optional<double> CaptureEngineConfiguration::AspectRatio::ratio() const {
  if (kind_ == Kind::active) return std::nullopt;
  // The ratio is height over width, so standard (3:4) gives 4 / 3 and a custom 16:9 gives 9 / 16.
  if (kind_ == Kind::custom) return double(h_) / double(w_);
  const Row r = row(kind_);
  return r.height / r.width;
}

std::string CaptureEngineConfiguration::AspectRatio::description() const {
  // For example, w_ 7 and h_ 5 give "7:5 Custom".
  if (kind_ == Kind::custom) return std::to_string(w_) + ":" + std::to_string(h_) + " Custom";
  return row(kind_).description;
}

}  // namespace molk_zuzo
