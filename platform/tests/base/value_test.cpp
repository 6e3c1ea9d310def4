/*
 * Tests how base::Value separates and converts its kinds. Further tests cover lookup in nested
 * Dict, Array and object values, copy and equality semantics, the text form of a random Uuid, and
 * the simulated OS version with its reset.
 */
#include <plat/base/value.h>

#include <gtest/gtest.h>

#include <plat/base/os_version.h>
#include <plat/base/uuid.h>

namespace plat::base {
namespace {

TEST(Value, KindsAreKeptApart) {
  struct Case {
    const char* name;
    Value value;
    bool is_int, is_number;
    std::optional<int64_t> as_int;
    std::optional<double> as_double;
    std::optional<std::string> as_string;
  };
  // A boolean counts as a number and reads as 1.0, but not as an int. Text of digits is neither a
  // number nor convertible to one. The 64-bit case lies outside the 32-bit range.
  const Case cases[] = {
      {"integer", Value(1080), true, true, 1080, 1080.0, std::nullopt},
      {"negative 64-bit", Value(int64_t{-5'000'000'000}), true, true, -5'000'000'000, -5e9, std::nullopt},
      {"floating", Value(1080.0), false, true, std::nullopt, 1080.0, std::nullopt},
      {"boolean", Value(true), false, true, std::nullopt, 1.0, std::nullopt},
      {"text of a number", Value("1080"), false, false, std::nullopt, std::nullopt, "1080"},
      {"none", Value(), false, false, std::nullopt, std::nullopt, std::nullopt},
      {"data", Value(Data("ab", 2)), false, false, std::nullopt, std::nullopt, std::nullopt},
      {"date", Value(base::Date(1.5)), false, false, std::nullopt, std::nullopt, std::nullopt},
      {"error", Value(Error("d", 1, "x")), false, false, std::nullopt, std::nullopt, std::nullopt},
  };
  // Each case checks the two predicates and all three optional conversions, so a conversion that
  // should fail must return nullopt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.is_int(), c.is_int);
    EXPECT_EQ(c.value.is_number(), c.is_number);
    EXPECT_EQ(c.value.as_int(), c.as_int);
    EXPECT_EQ(c.value.as_double(), c.as_double);
    EXPECT_EQ(c.value.as_string(), c.as_string);
  }
}

TEST(Value, NestedDictionariesListsAndObjects) {
  struct Session {
    int id;
  };
  Dict settings{{"Width", 1920}, {"Height", 1080}};
  Dict info{{"settings", settings}, {"list", Array{1, "two", 3.0}}, {"session", Value::object(Session{7})}};

  ASSERT_TRUE(lookup(info, "settings"));
  const auto nested = lookup(info, "settings")->as_dict();
  ASSERT_TRUE(nested);
  EXPECT_EQ(lookup(*nested, "Width"), Value(1920));
  EXPECT_FALSE(lookup(*nested, "Depth"));
  EXPECT_EQ(info.at("list").array_if()->at(1), Value("two"));
  EXPECT_EQ(info.at("session").as_object<Session>()->id, 7);
  // as_object with a type other than the stored one returns empty instead of reinterpreting the
  // value.
  EXPECT_FALSE(info.at("session").as_object<int>());
  EXPECT_FALSE(info.at("list").as_dict());
  EXPECT_EQ(Value(base::Date(1.5)).as_date(), base::Date(1.5));
  EXPECT_FALSE(Value(1.5).as_date());

  // Erasing the object from both dictionaries makes them comparable. Replacing the nested settings
  // in the copy alone must then make them unequal, which shows the copy is independent and
  // equality compares nested values.
  Dict copy = info;
  copy.erase("session");
  info.erase("session");
  EXPECT_EQ(Value(copy), Value(info));
  copy["settings"] = Dict{{"Width", 1920}};
  EXPECT_NE(Value(copy), Value(info));
}

TEST(Uuid, RandomValuesDifferAndPrintInCanonicalForm) {
  const Uuid a = Uuid::random();
  const Uuid b = Uuid::random();
  EXPECT_NE(a, b);
  const std::string text = a.to_string();
  ASSERT_EQ(text.size(), 36u);
  // Canonical 8-4-4-4-12 layout: the version digit at index 14 must be 4, the variant digit at 19
  // must be one of 8, 9, A or B, and only uppercase hex digits are allowed.
  for (size_t i : {8, 13, 18, 23}) EXPECT_EQ(text[i], '-');
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
}

TEST(OsVersion, DefaultsTo13AndCanBeLowered) {
  EXPECT_EQ(os_version(), (OsVersion{13, 0, 0}));
  EXPECT_TRUE(os_at_least({13, 0, 0}));
  // Lowering the version to 12.1.0 fails a check for 13.0.0 but passes one for 12.0.4. sim::reset
  // then restores the 13.0.0 default.
  sim::set_os_version({12, 1, 0});
  EXPECT_FALSE(os_at_least({13, 0, 0}));
  EXPECT_TRUE(os_at_least({12, 0, 4}));
  sim::reset();
  EXPECT_TRUE(os_at_least({13, 0, 0}));
}

}  // namespace
}  // namespace plat::base
