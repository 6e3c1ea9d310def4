/*
 * Checks card_candidate against a table of validity flags, point counts and type strings. Each
 * front type is expected only with 5 points and each back type only with 7. A wrong count for the
 * side, a missing type, an unknown or upper-case name, or a false validity flag each give no card
 * type.
 */
#include "controller/card_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace molk_zuzo {
namespace {

struct Case {
  bool valid;
  size_t points;
  std::optional<std::string> type;
  std::optional<IdCardType> expected;
};

TEST(CardRuleTest, FivePointsGoWithFrontsAndSevenWithBacks) {
  const std::vector<Case> cases = {
      {true, 5, "cmnd_mt", IdCardType::cmnd_mt},
      {true, 5, "cccd_mt", IdCardType::cccd_mt},
      {true, 5, "cccd_chip_mt", IdCardType::cccd_chip_mt},
      {true, 7, "cmnd_ms", IdCardType::cmnd_ms},
      {true, 7, "cccd_ms", IdCardType::cccd_ms},
      {true, 7, "cccd_chip_ms", IdCardType::cccd_chip_ms},
      {true, 5, "cccd_ms", std::nullopt},
      {true, 7, "cccd_mt", std::nullopt},
      {true, 6, "cccd_ms", std::nullopt},
      {true, 4, "cccd_mt", std::nullopt},
      {true, 5, std::nullopt, std::nullopt},
      {true, 5, "finger", std::nullopt},
      {true, 5, "CCCD_MT", std::nullopt},
      {false, 5, "cccd_mt", std::nullopt},
  };
  // The failure message prints the flag, the count and the type, with "(none)" for an absent type,
  // so the failing row can be found.
  for (const auto& c : cases) {
    EXPECT_EQ(card_candidate(c.valid, c.points, c.type), c.expected)
        << c.valid << " " << c.points << " " << c.type.value_or("(none)");
  }
}

}  // namespace
}  // namespace molk_zuzo
