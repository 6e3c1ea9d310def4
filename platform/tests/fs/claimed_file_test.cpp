#include <plat/fs/claimed_file.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <plat/fs/file_identity.h>
#include <plat/fs/files.h>
#include <plat/fs/sim.h>
#include <plat/testing/open_files.h>

#include "sandbox_fixture.h"

namespace plat::fs {
namespace {

// Claims on the two kinds of file system a claim meets: one with hard links, and one without
// (exFAT or FAT, as on a memory card), where `link` fails and a rename cannot be told not to
// replace. Each kind has a folder of its own in the sandbox.
class ClaimedFileTest : public SandboxTest {
 protected:
  struct FileSystem {
    const char* what;
    std::string folder;
  };

  ClaimedFileTest() {
    EXPECT_TRUE(create_directories(with_links_).ok());
    EXPECT_TRUE(create_directories(without_links_).ok());
    sim::refuse_links(without_links_ + "/*");
  }

  std::vector<FileSystem> file_systems() const {
    return {{"with hard links", with_links_}, {"without hard links", without_links_}};
  }

  // A claim of `name` whose writer wrote `content` and closed its handle.
  static std::shared_ptr<ClaimedFile> claim_written(const std::string& name,
                                                    std::string_view content) {
    auto claimed = ClaimedFile::claim(name);
    EXPECT_TRUE(claimed.ok()) << claimed.error().description;
    if (!claimed) return nullptr;
    auto handle = (*claimed)->open_write();
    EXPECT_TRUE(handle.ok());
    if (!handle) return nullptr;
    EXPECT_TRUE(handle->write(bytes(content)).ok());
    EXPECT_TRUE(handle->close().ok());
    return *claimed;
  }

 private:
  const std::string with_links_ = scratch_path("links");
  const std::string without_links_ = scratch_path("no-links");
};

bool is_empty_regular_file(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

// What stands at the name decides the claim: a free name or what an ended claim left is taken
// with a new, empty file; a live claim's file and anything that is neither a file nor a link stay.
TEST_F(ClaimedFileTest, AClaimTakesAFreeNameOrWhatAnEndedClaimLeftThere) {
  sim::ScratchDirectory outside;
  const std::string elsewhere = outside.path() + "/elsewhere";
  for (const FileSystem& file_system : file_systems()) {
    SCOPED_TRACE(file_system.what);
    const std::string name = file_system.folder + "/.out-partial.mp4";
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
        {"a FIFO", [&] { return ::mkfifo(name.c_str(), 0600) == 0; }, base::code::unsupported},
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
      std::filesystem::remove_all(name);
    }
    EXPECT_EQ(directory_names(file_system.folder)->size(), 0u)
        << "no name of the claims' own is left";
  }
}

TEST_F(ClaimedFileTest, AMoveKeepsWhatHoldsTheDestinationUnlessToldToReplaceIt) {
  for (const FileSystem& file_system : file_systems()) {
    SCOPED_TRACE(file_system.what);
    const std::string name = file_system.folder + "/.out-partial.mp4";
    const std::string destination = file_system.folder + "/out.mp4";
    ASSERT_TRUE(write_file_atomically(destination, bytes("host")));
    const auto claimed = claim_written(name, "movie");
    ASSERT_TRUE(claimed);

    const auto kept = claimed->move_to(destination, ClaimedFile::AtDestination::keep);
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.error().code, base::code::already_exists);
    EXPECT_EQ(kept.error().description, destination + " exists");
    EXPECT_EQ(*read_file(destination), bytes("host"));
    EXPECT_EQ(*read_file(name), bytes("movie"));

    ASSERT_TRUE(claimed->move_to(destination, ClaimedFile::AtDestination::replace).ok());
    EXPECT_EQ(*read_file(destination), bytes("movie"));
    EXPECT_FALSE(name_exists(name));
    // Settled: removing it now leaves the moved file alone.
    claimed->remove();
    EXPECT_TRUE(exists(destination));

    ASSERT_TRUE(remove(destination).ok());
    auto again = ClaimedFile::claim(name);
    ASSERT_TRUE(again.ok()) << again.error().description;
    ASSERT_TRUE((*again)->move_to(destination, ClaimedFile::AtDestination::keep).ok());
    EXPECT_TRUE(is_empty_regular_file(destination));
    EXPECT_EQ(directory_names(file_system.folder)->size(), 1u) << "only the moved file is left";
  }
}

// Once settled, a claim holds its file no longer: no descriptor of the process names it, another
// process can lock it, and a removed file's space is given back at once. Its writer's duplicate,
// closed before, holds nothing either.
TEST_F(ClaimedFileTest, ASettledClaimLetsGoOfItsFile) {
  for (const FileSystem& file_system : file_systems()) {
    SCOPED_TRACE(file_system.what);
    const std::string name = file_system.folder + "/.out-partial.mp4";
    const std::string destination = file_system.folder + "/out.mp4";
    struct Case {
      const char* what;
      std::function<void(ClaimedFile&)> settle;
      std::string left_at;
    };
    const Case cases[] = {
        {"moved, keeping the destination",
         [&](ClaimedFile& c) {
           EXPECT_TRUE(c.move_to(destination, ClaimedFile::AtDestination::keep).ok());
         },
         destination},
        {"moved, replacing the destination",
         [&](ClaimedFile& c) {
           EXPECT_TRUE(c.move_to(destination, ClaimedFile::AtDestination::replace).ok());
         },
         destination},
        {"removed", [](ClaimedFile& c) { c.remove(); }, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto claimed = claim_written(name, "movie");
      ASSERT_TRUE(claimed);

      const auto file = file_identity(name);
      ASSERT_TRUE(file);
      c.settle(*claimed);
      EXPECT_EQ(plat::testing::descriptors_open_on(*file), std::vector<int>{});
      if (!c.left_at.empty()) {
        EXPECT_TRUE(plat::testing::another_process_can_lock(c.left_at));
        ASSERT_TRUE(remove(c.left_at).ok());
      }
      const auto late = claimed->open_write();
      ASSERT_FALSE(late.ok());
      EXPECT_EQ(late.error().code, base::code::invalid_state);
      EXPECT_EQ(late.error().description, name + " is already settled");
    }
  }
}

}  // namespace
}  // namespace plat::fs
