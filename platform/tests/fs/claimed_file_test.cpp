#include <plat/fs/claimed_file.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

#include <plat/fs/files.h>
#include <plat/fs/sim.h>

#include "sandbox_fixture.h"

namespace plat::fs {
namespace {

using ClaimedFileTest = SandboxTest;

bool is_empty_regular_file(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// What stands at the name decides the claim: a free name or what an ended claim left is taken
// with a new, empty file; a live claim's file and anything that is neither a file nor a link stay.
TEST_F(ClaimedFileTest, AClaimTakesAFreeNameOrWhatAnEndedClaimLeftThere) {
  sim::ScratchDirectory outside;
  const std::string elsewhere = outside.path() + "/elsewhere";
  const std::string name = scratch_path(".out-partial.mp4");
  std::shared_ptr<ClaimedFile> live;
  struct Case {
    const char* what;
    std::function<bool()> place;
    std::optional<int> refused_with;
  };
  const Case cases[] = {
      {"nothing", [] { return true; }, std::nullopt},
      {"a file nobody holds",
       [&] { return write_file_atomically(name, bytes("left")).ok(); }, std::nullopt},
      {"a link to a file elsewhere",
       [&] { return ::symlink(elsewhere.c_str(), name.c_str()) == 0; }, std::nullopt},
      {"the file of a live claim",
       [&] {
         auto claimed = ClaimedFile::claim(name);
         if (claimed) live = *claimed;
         return claimed.ok();
       },
       base::code::busy},
      {"a folder", [&] { return create_directories(name + "/inside").ok(); },
       base::code::unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file_atomically(elsewhere, bytes("elsewhere")));
    ASSERT_TRUE(c.place());
    auto claimed = ClaimedFile::claim(name);
    if (c.refused_with) {
      ASSERT_FALSE(claimed.ok());
      EXPECT_EQ(claimed.error().code, *c.refused_with);
      EXPECT_TRUE(name_exists(name));
    } else {
      ASSERT_TRUE(claimed.ok()) << claimed.error().description;
      EXPECT_EQ((*claimed)->path(), name);
      EXPECT_TRUE(is_empty_regular_file(name));
      (*claimed)->remove();
      EXPECT_FALSE(name_exists(name));
    }
    EXPECT_EQ(read_file(elsewhere)->size(), 9u);
    if (live) live->remove();
    live.reset();
    if (name_exists(name)) {
      ASSERT_TRUE(remove(name).ok());
    }
  }
  EXPECT_EQ(directory_names(scratch())->size(), 0u) << "no name of the claims' own is left";
}

TEST_F(ClaimedFileTest, AMoveKeepsWhatHoldsTheDestinationUnlessToldToReplaceIt) {
  const std::string name = scratch_path(".out-partial.mp4");
  const std::string destination = scratch_path("out.mp4");
  ASSERT_TRUE(write_file_atomically(destination, bytes("host")));
  auto claimed = ClaimedFile::claim(name);
  ASSERT_TRUE(claimed.ok());
  auto handle = (*claimed)->open_write();
  ASSERT_TRUE(handle.ok());
  ASSERT_TRUE(handle->write(bytes("movie")).ok());
  ASSERT_TRUE(handle->close().ok());

  const auto kept = (*claimed)->move_to(destination, ClaimedFile::AtDestination::keep);
  ASSERT_FALSE(kept.ok());
  EXPECT_EQ(kept.error().code, base::code::already_exists);
  EXPECT_EQ(kept.error().description, destination + " exists");
  EXPECT_EQ(*read_file(destination), bytes("host"));
  EXPECT_EQ(*read_file(name), bytes("movie"));

  ASSERT_TRUE((*claimed)->move_to(destination, ClaimedFile::AtDestination::replace).ok());
  EXPECT_EQ(*read_file(destination), bytes("movie"));
  EXPECT_FALSE(name_exists(name));
  // Settled: removing it now leaves the moved file alone.
  (*claimed)->remove();
  EXPECT_TRUE(exists(destination));
}

}  // namespace
}  // namespace plat::fs
