/*
 * Tests the plain file operations of files.h and FileHandle inside the sandbox: streamed piecewise
 * copies, create_file truncation, and writes that stop on a full disk, both simulated and real. It
 * also covers open and remove failures injected by sim globs, remove's rule of files and links but
 * no folders, and free_bytes with its sim overrides. Failures come back as errors carrying a
 * base::code and a description, which the tests check.
 */
#include <plat/fs/files.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <plat/fs/directories.h>
#include <plat/fs/file_handle.h>
#include <plat/fs/sim.h>

#include "sandbox_fixture.h"

namespace plat::fs {
namespace {

using FilesTest = SandboxTest;

// The 16-byte source is read 5 bytes at a time, giving pieces of 5, 5, 5 and 1. The next read
// returns an empty piece, which ends the loop; a failed read would fail the ASSERT instead.
TEST_F(FilesTest, StreamedCopyInPiecesGivesTheSameBytes) {
  const std::string source = scratch_path("source.bin");
  const std::string destination = scratch_path("destination.bin");
  ASSERT_TRUE(write_file_atomically(source, bytes("0123456789abcdef")));
  ASSERT_TRUE(create_file(destination));

  auto in = FileHandle::open_read(source);
  auto out = FileHandle::open_write(destination);
  ASSERT_TRUE(in && out);
  std::vector<size_t> piece_sizes;
  for (;;) {
    auto piece = in->read(5);
    ASSERT_TRUE(piece);
    if (piece->empty()) break;
    piece_sizes.push_back(piece->size());
    ASSERT_TRUE(out->write(*piece));
  }
  ASSERT_TRUE(out->close());
  EXPECT_EQ(piece_sizes, (std::vector<size_t>{5, 5, 5, 1}));
  EXPECT_EQ(read_file(destination)->as_chars(), "0123456789abcdef");
}

TEST_F(FilesTest, CreateFileTruncatesAndOpenForWritingNeedsAnExistingFile) {
  const std::string path = scratch_path("merged.txt");
  EXPECT_FALSE(FileHandle::open_write(path));
  ASSERT_TRUE(write_file_atomically(path, bytes("old content")));
  ASSERT_TRUE(create_file(path));
  EXPECT_TRUE(read_file(path)->empty());
  EXPECT_FALSE(create_file(scratch_path("no/such/directory/file")));
}

TEST_F(FilesTest, WritesOnAFullDiskStopAtTheLimitWithCodeZero) {
  const std::string path = scratch_path("out.mp4");
  ASSERT_TRUE(create_file(path));
  sim::fail_writes_after("*/out.mp4", 6);
  auto out = FileHandle::open_write(path);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->write(bytes("abcd")));
  const auto full = out->write(bytes("efgh"));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, base::code::no_space_left);
  EXPECT_FALSE(out->write(bytes("ij")));
  EXPECT_TRUE(out->close());
  EXPECT_EQ(read_file(path)->as_chars(), "abcdef");
}

// /dev/full makes every write fail for lack of space. This checks that a real failure maps to the
// same code as the simulated one, and it is skipped where the device does not exist.
TEST(FullDisk, ARealNoSpaceFailureCarriesCodeZero) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  auto full = FileHandle::open_write("/dev/full");
  ASSERT_TRUE(full);
  const auto written = full->write(base::Data("x", 1));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, base::code::no_space_left);
}

TEST_F(FilesTest, OpenFailuresFollowTheGlobAndTheAccess) {
  const std::string path = scratch_path("opencv_3.txt");
  ASSERT_TRUE(write_file_atomically(path, bytes("x")));
  // The glob refuses only opens for reading. read_file fails, while open_write and create_file on
  // the same path still work.
  sim::fail_open("*/opencv_*.txt", sim::Access::read);
  auto refused = FileHandle::open_read(path);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().code, base::code::no_space_left);
  EXPECT_FALSE(read_file(path));
  EXPECT_TRUE(FileHandle::open_write(path));
  EXPECT_TRUE(create_file(path));

  // A second rule names the exact path for write access; it now refuses both create_file and
  // open_write.
  sim::fail_open(path, sim::Access::write);
  EXPECT_FALSE(create_file(path));
  EXPECT_FALSE(FileHandle::open_write(path));
}

TEST_F(FilesTest, RemoveReportsFailuresWithADescription) {
  const std::string file = scratch_path("video_raw.mp4");
  const std::string directory = scratch_path("clips");
  ASSERT_TRUE(write_file_atomically(file, bytes("x")));
  ASSERT_TRUE(create_directories(directory + "/nested"));
  ASSERT_TRUE(write_file_atomically(directory + "/nested/a", bytes("x")));

  // The injected failure's description includes the path. Its code is kept apart from
  // no_space_left, and the file stays in place.
  sim::fail_remove("*/video_raw.mp4");
  auto refused = remove(file);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().code, base::code::no_space_left);
  EXPECT_NE(refused.error().description.find(file), std::string::npos);
  EXPECT_TRUE(exists(file));

  auto missing = remove(scratch_path("nothing.mp4"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, base::code::not_found);
}

// Only a file or a link goes: a folder is never removed in place of a file, its content kept.
TEST_F(FilesTest, RemoveTakesAFileOrALinkButNeverAFolder) {
  const std::string file = scratch_path("video_raw.mp4");
  const std::string link = scratch_path("video_raw_rotate.mp4");
  const std::string directory = scratch_path("clips");
  ASSERT_TRUE(write_file_atomically(file, bytes("x")));
  std::filesystem::create_symlink(file, link);
  ASSERT_TRUE(create_directories(directory + "/nested"));
  ASSERT_TRUE(write_file_atomically(directory + "/nested/a", bytes("x")));

  // Removing the link leaves the file it points to.
  EXPECT_TRUE(remove(link));
  EXPECT_FALSE(name_exists(link));
  EXPECT_TRUE(exists(file));
  EXPECT_TRUE(remove(file));
  EXPECT_FALSE(name_exists(file));

  // A directory is refused with unsupported and a fixed description, even though it is not empty.
  auto refused = remove(directory);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, base::code::unsupported);
  EXPECT_EQ(refused.error().description, directory + " is a directory");
  EXPECT_TRUE(exists(directory + "/nested/a"));
}

TEST_F(FilesTest, FreeBytesComeFromTheFileSystemUnlessSimulated) {
  const std::string documents = directory_url(Directory::documents).path();
  auto real = free_bytes(documents);
  ASSERT_TRUE(real);
  EXPECT_GT(*real, 0u);
  EXPECT_FALSE(free_bytes(scratch_path("missing/dir")));

  // Each simulated value comes back exactly, whatever the real disk holds.
  for (uint64_t simulated : {uint64_t{49'999'872}, uint64_t{49'999'873}}) {
    sim::set_free_bytes(simulated);
    EXPECT_EQ(*free_bytes(documents), simulated);
  }
  // A simulated query failure wins over the real answer. Both overrides are cleared afterwards so
  // the real value serves again.
  sim::fail_free_space_query(true);
  EXPECT_FALSE(free_bytes(documents));
  sim::fail_free_space_query(false);
  sim::set_free_bytes(std::nullopt);
  EXPECT_TRUE(free_bytes(documents));
}

}  // namespace
}  // namespace plat::fs
