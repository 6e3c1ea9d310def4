#pragma once
// The card rule the controller applies to a card verdict before the sharpness test: 5 points go
// with the front types (cmnd_mt, cccd_mt, cccd_chip_mt), 7 points with the back types (cmnd_ms,
// cccd_ms, cccd_chip_ms); any other number of points with none. A pure function; any thread.

#include <cstddef>
#include <optional>
#include <string>

#include <molk_zuzo/controller/id_card_type.h>

namespace molk_zuzo {

// The card type when the verdict is a candidate: valid, a type text that names a card type
// exactly, and a number of points that goes with that type. None otherwise.
std::optional<IdCardType> card_candidate(bool valid, size_t points,
                                         const std::optional<std::string>& type_text);

}  // namespace molk_zuzo
