/*
 * Tests Color's components, colour spaces and alpha, and that a pattern colour has neither
 * components nor a space but still carries an alpha.
 */
#include <plat/gfx/color.h>

#include <gtest/gtest.h>

namespace plat::gfx {
namespace {

TEST(Color, ComponentsSpaceAndAlpha) {
  EXPECT_EQ(Color::red().rgb_components(), (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(Color::clear().rgb_components(), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(Color::black().with_alpha(0.2).rgb_components(), (Rgba{0, 0, 0, 0.2}));
  const Color p3 = Color::display_p3(90 / 255.0, 200 / 255.0, 250 / 255.0, 1);
  EXPECT_EQ(p3.space(), ColorSpace::display_p3);
  EXPECT_EQ(p3.rgb_components()->green, 200 / 255.0);
  EXPECT_EQ(Color::system_red().space(), ColorSpace::srgb);
  // system_red is in sRGB, yet it is not equal to red().
  EXPECT_NE(Color::system_red(), Color::red());
}

TEST(Color, PatternHasNoComponents) {
  EXPECT_FALSE(Color::pattern().rgb_components());
  EXPECT_FALSE(Color::pattern().space());
  EXPECT_FALSE(Color::pattern().with_alpha(0.5).rgb_components());
  EXPECT_EQ(Color::pattern().with_alpha(0.5).alpha(), 0.5);
}

}  // namespace
}  // namespace plat::gfx
