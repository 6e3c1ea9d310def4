/*
 * Checks that file_identity follows the file, not its name. A hard link made with link_file shares
 * the original identity. After the first name is removed and rewritten, it has a new identity,
 * while the link still reaches the original three bytes.
 */
#include <plat/fs/file_identity.h>

#include <gtest/gtest.h>

#include <string>

#include <plat/base/data.h>
#include <plat/fs/files.h>
#include <plat/fs/sim.h>

namespace plat::fs {
namespace {

TEST(FileIdentityTest, ALinkKeepsTheFileWhenItsFirstNameIsReplaced) {
  sim::ScratchDirectory dir;
  const std::string first = dir.path() + "/clip.mp4";
  const std::string second = dir.path() + "/clip-link.mp4";
  ASSERT_TRUE(write_file_atomically(first, base::Data(std::vector<uint8_t>{1, 2, 3})));
  const auto original = file_identity(first);
  ASSERT_TRUE(original);

  ASSERT_TRUE(link_file(first, second));
  EXPECT_EQ(file_identity(second), original);
  // link_file does not overwrite an existing second name.
  EXPECT_FALSE(link_file(first, second)) << "the second name exists already";

  ASSERT_TRUE(remove(first));
  ASSERT_TRUE(write_file_atomically(first, base::Data(std::vector<uint8_t>{9})));
  EXPECT_NE(file_identity(first), original);
  EXPECT_EQ(file_identity(second), original);
  EXPECT_EQ(read_file(second)->size(), 3u);

  // A missing path has no identity, and it cannot be linked from.
  EXPECT_EQ(file_identity(dir.path() + "/missing"), std::nullopt);
  EXPECT_FALSE(link_file(dir.path() + "/missing", dir.path() + "/other"));
}

}  // namespace
}  // namespace plat::fs
