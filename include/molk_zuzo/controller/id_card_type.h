#pragma once
// The six identity-document kinds the card detector recognises, each named by its text value
// (which is also the card model's class name and the type text the card alignment receives).
// A plain value; safe to use from any thread.
//
// Equality and hashing follow the text value: `std::hash<IdCardType>` hashes the text.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace molk_zuzo {

// Fronts end in "mt", backs in "ms".
enum class IdCardType { cmnd_mt, cmnd_ms, cccd_mt, cccd_ms, cccd_chip_mt, cccd_chip_ms };

inline constexpr std::array<IdCardType, 6> all_id_card_types = {
    IdCardType::cmnd_mt, IdCardType::cmnd_ms,      IdCardType::cccd_mt,
    IdCardType::cccd_ms, IdCardType::cccd_chip_mt, IdCardType::cccd_chip_ms};

// The case's own name, e.g. "cccd_chip_mt".
std::string_view to_string(IdCardType type);

// Only an exact, whole, case-sensitive match of one of the six texts gives a value.
std::optional<IdCardType> id_card_type_from_string(std::string_view text);

// The case's position, 0 to 5.
int id(IdCardType type);

// True for the front sides (texts ending in "mt").
bool is_front(IdCardType type);

// Card points that come with the type: 5 for a front (4 corners, 1 landmark), 7 for a back
// (4 corners, 3 landmarks).
int point_count(IdCardType type);

}  // namespace molk_zuzo

template <>
struct std::hash<molk_zuzo::IdCardType> {
  std::size_t operator()(molk_zuzo::IdCardType type) const noexcept {
    return std::hash<std::string_view>{}(molk_zuzo::to_string(type));
  }
};
