/*
 * Tests the FaceError texts. Without translations, each of the three cases uses its sentence as
 * localization key, description and error description. Each bridges to an error in domain
 * "MOLK_ZUZO.FaceError" with codes 0, 1 and 2 in declaration order. The description is translated
 * only when the host bundle's strings table holds that key, and it is looked up again at each
 * read.
 */
#include <molk_zuzo/controller/face_error.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <plat/fs/sim.h>

namespace molk_zuzo {
namespace {

constexpr const char* invalid_face_text =
    "Vui lòng giữ cho khuôn mặt xuất hiện trong khung hình trong suốt thời gian quay video";
constexpr const char* posture_text = "Vui lòng nhìn thẳng vào màn hình trong suốt thời gian quay video";
constexpr const char* eyes_text = "Vui lòng mở mắt trong suốt thời gian quay video";

// A host bundle in a scratch directory, made the main bundle for the test's duration.
class FaceErrorTest : public ::testing::Test {
 protected:
  // The scratch directory becomes the main bundle, so a strings table written into it acts as the
  // host's; TearDown undoes this.
  void SetUp() override { plat::fs::sim::set_main_bundle(bundle_.path()); }
  void TearDown() override { plat::fs::sim::reset(); }

  void write_strings_table(const std::string& lines) {
    // Each line holds a key, a tab and its translation, and every call replaces the whole table.
    std::ofstream(bundle_.path() + "/Localizable.strings.tsv") << lines;
  }

 private:
  plat::fs::sim::ScratchDirectory bundle_;
};

TEST_F(FaceErrorTest, WithoutTranslationsEachCaseDescribesItselfByItsSentence) {
  struct Case {
    FaceError error;
    const char* text;
    int code;
  };
  const Case cases[] = {
      {FaceError::invalid_face, invalid_face_text, 0},
      {FaceError::invalid_face_posture, posture_text, 1},
      {FaceError::low_eyes_open_probability, eyes_text, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localization_key(c.error), c.text);
    EXPECT_EQ(description(c.error), c.text);
    EXPECT_EQ(error_description(c.error), c.text);
    const plat::base::Error bridged = to_error(c.error);
    EXPECT_EQ(bridged.domain, "MOLK_ZUZO.FaceError");
    EXPECT_EQ(bridged.code, c.code);
    EXPECT_EQ(bridged.description, c.text);
  }
}

TEST_F(FaceErrorTest, HostStringsTableTranslatesOnlyTheKeysItHolds) {
  write_strings_table(std::string(posture_text) + "\tPlease look straight at the screen\n");

  EXPECT_EQ(description(FaceError::invalid_face_posture), "Please look straight at the screen");
  EXPECT_EQ(description(FaceError::invalid_face), invalid_face_text);
  EXPECT_EQ(description(FaceError::low_eyes_open_probability), eyes_text);
}

TEST_F(FaceErrorTest, DescriptionIsLookedUpAtEachRead) {
  EXPECT_EQ(description(FaceError::low_eyes_open_probability), eyes_text);

  write_strings_table(std::string(eyes_text) + "\tPlease keep your eyes open\n");
  EXPECT_EQ(description(FaceError::low_eyes_open_probability), "Please keep your eyes open");

  // An empty table translates nothing, so the sentence comes back. Together with the line before,
  // this shows the table is not cached between calls.
  write_strings_table("");
  EXPECT_EQ(description(FaceError::low_eyes_open_probability), eyes_text);
}

}  // namespace
}  // namespace molk_zuzo
