#pragma once
// Lightening a colour, used for the card classes' display colours. A pure function; any thread.

#include <optional>

#include <plat/gfx/color.h>

namespace molk_zuzo {

// A Display P3 colour, alpha 1, whose red, green and blue are the colour's own plus
// `by_percentage` / 100, each capped at 1. None when the colour has no RGB components.
std::optional<plat::gfx::Color> get_modified(const plat::gfx::Color& color, double by_percentage);

}  // namespace molk_zuzo
