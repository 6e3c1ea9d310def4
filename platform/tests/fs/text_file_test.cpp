/*
 * Tests reading and writing text files inside the sandbox fixture, using sim hooks to make an open
 * fail or a write stop part way. Each test checks the bytes on disk with read_file. Atomic writes
 * are also checked by counting directory entries, so any file left beside the target is caught.
 */
#include <plat/fs/text_file.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <plat/fs/files.h>
#include <plat/fs/sim.h>

#include "sandbox_fixture.h"

namespace plat::fs {
namespace {

using TextFileTest = SandboxTest;

// Gives "<unreadable>" on a failed read, so a comparison with the expected text fails instead of
// dereferencing an empty result.
std::string contents(const std::string& path) {
  auto data = read_file(path);
  return data ? std::string(data->as_chars()) : "<unreadable>";
}

// Where a test makes just one file, a count of 1 means no temporary file was left beside it.
size_t entries_in(const std::string& directory) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++n;
  return n;
}

// good.txt is a big-endian mark followed by 00 00 00 E9, which decodes to U+00E9. bad.txt has 3
// bytes, not a multiple of 4, and the error's description must contain its path.
TEST_F(TextFileTest, ReadsUtf32FilesAndNamesThePathWhenMalformed) {
  const std::string good = scratch_path("good.txt");
  const std::string bad = scratch_path("bad.txt");
  ASSERT_TRUE(write_file_atomically(good, base::Data(std::vector<uint8_t>{0, 0, 0xFE, 0xFF, 0, 0, 0, 0xE9})));
  ASSERT_TRUE(write_file_atomically(bad, base::Data(std::vector<uint8_t>{0x41, 0, 0})));

  EXPECT_EQ(*read_utf32(good), U"\u00E9");
  auto malformed = read_utf32(bad);
  ASSERT_FALSE(malformed);
  EXPECT_NE(malformed.error().description.find(bad), std::string::npos);

  auto missing = read_utf32(scratch_path("missing.txt"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, base::code::not_found);

  // The same file that was just read must now fail once an open for reading is injected.
  sim::fail_open("*/good.txt", sim::Access::read);
  EXPECT_FALSE(read_utf32(good));
}

TEST_F(TextFileTest, Utf32WriteIsReadBackUnchanged) {
  const std::string path = scratch_path("piece.txt");
  // Five characters, NUL and an astral one among them, must take exactly 20 bytes, so no
  // byte-order mark is written.
  const std::u32string text(U"\0\u0001\u00FE\u00FF\U0001F600", 5);
  ASSERT_TRUE(write_utf32(path, text));
  EXPECT_EQ(read_file(path)->size(), text.size() * 4);
  EXPECT_EQ(*read_utf32(path), text);
  // A lone surrogate is refused, and the text written before stays readable and unchanged.
  EXPECT_FALSE(write_utf32(path, std::u32string(1, char32_t{0xDC00})));
  EXPECT_EQ(*read_utf32(path), text);
}

TEST_F(TextFileTest, Latin1WriteReplacesTheFileWhole) {
  const std::string path = scratch_path("model.tflite");
  ASSERT_TRUE(write_latin1_atomically(path, U"first version"));
  ASSERT_TRUE(write_latin1_atomically(path, std::u32string(U"v2\u00FF\0", 4)));
  EXPECT_EQ(contents(path), std::string("v2\xFF\0", 4));
  EXPECT_EQ(entries_in(scratch()), 1u) << "no temporary file stays behind";
}

TEST_F(TextFileTest, FailedLatin1WriteLeavesTheOldFile) {
  const std::string path = scratch_path("model.tflite");
  ASSERT_TRUE(write_latin1_atomically(path, U"old model"));

  struct Failure {
    const char* name;
    std::function<void()> arrange;
    std::u32string text;
  };
  const Failure failures[] = {
      {"character above U+00FF", [] {}, U"new \u0100 model"},
      {"disk full part way", [] { sim::fail_writes_after("*/model.tflite", 3); }, U"new model"},
      {"file cannot be opened", [] { sim::fail_open("*/model.tflite", sim::Access::write); }, U"new model"},
  };
  // The sim is reset before each case so that a failure injected by one case does not reach the
  // next. The first case needs no injection because U+0100 alone makes the write fail.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    sim::reset();
    f.arrange();
    EXPECT_FALSE(write_latin1_atomically(path, f.text));
    EXPECT_EQ(contents(path), "old model");
    EXPECT_EQ(entries_in(scratch()), 1u);
  }
}

// The injected failure matches "*.mp4" only: the write stops after 10 bytes with no_space_left and
// leaves no file. The same bytes written to a .jpg path succeed.
TEST_F(TextFileTest, AtomicWriteOnAFullDiskReportsCodeZero) {
  const std::string path = scratch_path("clip.mp4");
  sim::fail_writes_after("*.mp4", 10);
  auto written = write_file_atomically(path, bytes("more than ten bytes"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, base::code::no_space_left);
  EXPECT_FALSE(exists(path));
  EXPECT_TRUE(write_file_atomically(scratch_path("clip.jpg"), bytes("more than ten bytes")));
}

}  // namespace
}  // namespace plat::fs
