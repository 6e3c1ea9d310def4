/*
 * Checks the IdCardType helpers against fixed tables: parsing text, the name, id, side and point
 * count of each type in all_id_card_types, and hashing through the name.
 */
#include <molk_zuzo/controller/id_card_type.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace molk_zuzo {
namespace {

TEST(IdCardTypeTest, FromTextAcceptsOnlyAnExactCaseSensitiveMatch) {
  struct Case {
    std::string_view text;
    std::optional<IdCardType> expected;
  };
  const Case cases[] = {
      {"cmnd_mt", IdCardType::cmnd_mt},
      {"cmnd_ms", IdCardType::cmnd_ms},
      {"cccd_mt", IdCardType::cccd_mt},
      {"cccd_ms", IdCardType::cccd_ms},
      {"cccd_chip_mt", IdCardType::cccd_chip_mt},
      {"cccd_chip_ms", IdCardType::cccd_chip_ms},
      {"CCCD_CHIP_MT", std::nullopt},
      {"Cmnd_mt", std::nullopt},
      {"cccd_mt ", std::nullopt},
      {" cccd_mt", std::nullopt},
      {"cccd_chip", std::nullopt},
      {"cccd_chip_mt_", std::nullopt},
      {"", std::nullopt},
      {std::string_view("cccd_mt\0", 8), std::nullopt},
  };
  // The last case is 8 characters long with a trailing NUL, so a match must compare the whole
  // view, not a C string up to the NUL.
  for (const Case& c : cases) {
    EXPECT_EQ(id_card_type_from_string(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(IdCardTypeTest, EachCaseHasItsNameAsTextItsPositionAsIdAndItsSidesPointCount) {
  struct Case {
    IdCardType type;
    std::string_view text;
    int id;
    bool front;
    int points;
  };
  const Case cases[] = {
      {IdCardType::cmnd_mt, "cmnd_mt", 0, true, 5},
      {IdCardType::cmnd_ms, "cmnd_ms", 1, false, 7},
      {IdCardType::cccd_mt, "cccd_mt", 2, true, 5},
      {IdCardType::cccd_ms, "cccd_ms", 3, false, 7},
      {IdCardType::cccd_chip_mt, "cccd_chip_mt", 4, true, 5},
      {IdCardType::cccd_chip_ms, "cccd_chip_ms", 5, false, 7},
  };
  // The table must cover every type, in the same order as all_id_card_types.
  ASSERT_EQ(std::size(cases), all_id_card_types.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(all_id_card_types[i], c.type);
    EXPECT_EQ(to_string(c.type), c.text);
    // Parsing each name back gives the type, so to_string and id_card_type_from_string agree.
    EXPECT_EQ(id_card_type_from_string(to_string(c.type)), c.type);
    // The id is the type's position in the list, 0 to 5.
    EXPECT_EQ(id(c.type), c.id);
    // By the table, types ending in _mt are front sides with 5 points and those ending in _ms are
    // backs with 7.
    EXPECT_EQ(is_front(c.type), c.front) << c.text;
    EXPECT_EQ(point_count(c.type), c.points) << c.text;
  }
}

TEST(IdCardTypeTest, HashesAsItsText) {
  std::unordered_set<IdCardType> seen;
  for (IdCardType type : all_id_card_types) {
    // The hash equals that of the type's name as a string_view.
    EXPECT_EQ(std::hash<IdCardType>{}(type), std::hash<std::string_view>{}(to_string(type)));
    EXPECT_TRUE(seen.insert(type).second);
  }
  // Reinserting a type already there fails, so equal types compare equal in the set.
  EXPECT_FALSE(seen.insert(IdCardType::cccd_ms).second);
}

}  // namespace
}  // namespace molk_zuzo
