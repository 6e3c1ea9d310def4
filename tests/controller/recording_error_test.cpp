/*
 * Checks RecordingError's two cases, could_not_saving and not_enough_space. Each case has one
 * fixed description, and could_not_saving can also keep the Error that caused it. to_error turns
 * either case into a plat::base::Error.
 */
#include <molk_zuzo/controller/recording_error.h>

#include <gtest/gtest.h>

namespace molk_zuzo {
namespace {

using plat::base::Error;

// The description is the same whether or not a cause is wrapped; the cause shows only through
// underlying.
TEST(RecordingErrorTest, CouldNotSavingHasOneFixedTextWithOrWithoutUnderlyingError) {
  const std::string text = "Có lỗi xảy ra trong quá trình lưu video. Vui lòng thử lại!";
  const RecordingError bare = RecordingError::could_not_saving();
  const RecordingError wrapped =
      RecordingError::could_not_saving(Error("plat", 1, "The disk went away"));

  EXPECT_EQ(bare.description(), text);
  EXPECT_EQ(wrapped.description(), text);
  EXPECT_EQ(wrapped.error_description(), text);
  EXPECT_FALSE(bare.underlying().has_value());
  EXPECT_EQ(wrapped.underlying(), Error("plat", 1, "The disk went away"));
}

TEST(RecordingErrorTest, NotEnoughSpaceHasItsFixedText) {
  EXPECT_EQ(RecordingError::not_enough_space().description(),
            "Không đủ dung lượng bộ nhớ để lưu video.");
  EXPECT_FALSE(RecordingError::not_enough_space().underlying().has_value());
}

// to_error sets the domain to the type's qualified name and the code to the case's position, 0 for
// could_not_saving and 1 for not_enough_space. It keeps a wrapped cause as underlying and
// otherwise leaves underlying null.
TEST(RecordingErrorTest, BridgesWithTypeNameAsDomainAndPositionAsCode) {
  const Error cause("MOLK_ZUZO.CaptureEngineError", 6, "CaptureEngine is not ready to record");
  const Error saving = RecordingError::could_not_saving(cause).to_error();
  EXPECT_EQ(saving.domain, "MOLK_ZUZO.RecordingError");
  EXPECT_EQ(saving.code, 0);
  EXPECT_EQ(saving.description, "Có lỗi xảy ra trong quá trình lưu video. Vui lòng thử lại!");
  ASSERT_NE(saving.underlying, nullptr);
  EXPECT_EQ(*saving.underlying, cause);

  const Error space = RecordingError::not_enough_space().to_error();
  EXPECT_EQ(space.domain, "MOLK_ZUZO.RecordingError");
  EXPECT_EQ(space.code, 1);
  EXPECT_EQ(space.underlying, nullptr);
}

}  // namespace
}  // namespace molk_zuzo
