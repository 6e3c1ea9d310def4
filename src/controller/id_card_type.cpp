/*
 * Maps each IdCardType to its text name and back, and derives everything else from that name. A
 * type whose name ends in "mt" counts as a front and takes 5 points; every other type takes 7.
 */
#include <molk_zuzo/controller/id_card_type.h>

namespace molk_zuzo {

std::string_view to_string(IdCardType type) {
  switch (type) {
    case IdCardType::cmnd_mt: return "cmnd_mt";
    case IdCardType::cmnd_ms: return "cmnd_ms";
    case IdCardType::cccd_mt: return "cccd_mt";
    case IdCardType::cccd_ms: return "cccd_ms";
    case IdCardType::cccd_chip_mt: return "cccd_chip_mt";
    case IdCardType::cccd_chip_ms: return "cccd_chip_ms";
  }
  return {};
}

std::optional<IdCardType> id_card_type_from_string(std::string_view text) {
  for (IdCardType type : all_id_card_types) {
    // This is an exact, case-sensitive match over all_id_card_types, and the first equal name
    // wins.
    if (to_string(type) == text) return type;
  }
  return std::nullopt;
}

int id(IdCardType type) { return static_cast<int>(type); }

bool is_front(IdCardType type) { return to_string(type).ends_with("mt"); }

int point_count(IdCardType type) { return is_front(type) ? 5 : 7; }

}  // namespace molk_zuzo
