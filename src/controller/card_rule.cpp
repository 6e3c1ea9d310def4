#include "controller/card_rule.h"

namespace molk_zuzo {

std::optional<IdCardType> card_candidate(bool valid, size_t points,
                                         const std::optional<std::string>& type_text) {
  // Point counts other than 5 or 7 are rejected before the text is parsed.
  if (!valid || !type_text || (points != 5 && points != 7)) return std::nullopt;
  const auto type = id_card_type_from_string(*type_text);
  // A parsed type still fails when its own point count differs, e.g. a back type reported with 5
  // points.
  if (!type || static_cast<size_t>(point_count(*type)) != points) return std::nullopt;
  return type;
}

}  // namespace molk_zuzo
