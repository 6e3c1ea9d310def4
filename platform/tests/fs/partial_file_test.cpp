/*
 * Tests PartialFile, which writes to a hidden partial name next to the destination and commits it
 * into place. The tests cover the partial name's form, replacing links at either name without
 * writing through them, and leaving the destination untouched when nothing is committed. They also
 * cover removing the partial file after a failed commit, and refusing to create one when the
 * partial name holds a folder, a FIFO or another live writer's file. They finish with name_exists,
 * which sees dangling links.
 */
#include <plat/fs/partial_file.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include <plat/fs/files.h>
#include <plat/fs/sim.h>

#include "sandbox_fixture.h"

namespace plat::fs {
namespace {

using PartialFileTest = SandboxTest;

TEST_F(PartialFileTest, TheNameIsHiddenBesideTheDestination) {
  // The partial name stays in the destination's directory, gains a leading dot, and ends in
  // "-partial".
  EXPECT_EQ(PartialFile::partial_path("/a/b/clip.gif"), "/a/b/.clip.gif-partial");
}

// Whatever stands at the destination or its partial name, the whole file arrives at the
// destination as a regular file and a file a link points to is never written.
TEST_F(PartialFileTest, LinksAtEitherNameAreReplacedNotWrittenThrough) {
  sim::ScratchDirectory outside;
  const std::string kept = outside.path() + "/kept.txt";
  const std::string missing = outside.path() + "/missing.txt";
  ASSERT_TRUE(write_file_atomically(kept, bytes("outside")));
  const std::string destination = scratch_path("out.bin");
  const std::string partial = PartialFile::partial_path(destination);
  struct Case {
    const char* what;
    std::string at;
    std::string target;  // a link to it, or empty for a plain stale file
  };
  // at names where something is placed beforehand. A non-empty target makes it a link, to an
  // existing file or to a missing one; otherwise it is a stale regular file.
  const Case cases[] = {
      {"nothing", "", ""},
      {"stale file at the destination", destination, ""},
      {"stale file at the partial name", partial, ""},
      {"destination links to a file", destination, kept},
      {"destination links to nothing", destination, missing},
      {"partial name links to a file", partial, kept},
      {"partial name links to nothing", partial, missing},
  };
  for (const Case& c : cases) {
    // std::filesystem::remove deletes a link itself, never its target, so each case starts with no
    // destination. The previous commit has already consumed the partial name.
    std::filesystem::remove(destination);
    if (!c.at.empty() && c.target.empty()) {
      ASSERT_TRUE(write_file_atomically(c.at, bytes("old")));
    }
    if (!c.target.empty()) std::filesystem::create_symlink(c.target, c.at);

    auto file = PartialFile::create(destination);
    ASSERT_TRUE(file) << c.what << ": " << file.error().description;
    ASSERT_TRUE(file->file().write(bytes("new content"))) << c.what;
    ASSERT_TRUE(file->commit()) << c.what;

    // symlink_status does not follow links, so a link left at the destination would fail this
    // check even if its target were a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(destination)))
        << c.what;
    EXPECT_EQ(read_file(destination)->as_chars(), "new content") << c.what;
    EXPECT_FALSE(name_exists(partial)) << c.what;
    // The outside file is unchanged and the missing target was never created, so no write went
    // through either kind of link.
    EXPECT_EQ(read_file(kept)->as_chars(), "outside") << c.what;
    EXPECT_FALSE(name_exists(missing)) << c.what;
  }
}

TEST_F(PartialFileTest, AFileNotCommittedLeavesTheDestinationAsItWas) {
  const std::string destination = scratch_path("out.bin");
  ASSERT_TRUE(write_file_atomically(destination, bytes("earlier")));
  {
    // The PartialFile is destroyed at the end of this block without a commit. That removes its
    // partial file and leaves the earlier destination content.
    auto file = PartialFile::create(destination);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->file().write(bytes("half")));
  }
  EXPECT_EQ(read_file(destination)->as_chars(), "earlier");
  EXPECT_FALSE(name_exists(PartialFile::partial_path(destination)));
}

TEST_F(PartialFileTest, AFailedCommitRemovesThePartialFile) {
  const std::string destination = scratch_path("out.bin");
  // A directory with content cannot be replaced by a file.
  ASSERT_TRUE(create_directories(destination + "/inside"));
  auto file = PartialFile::create(destination);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->commit());
  EXPECT_TRUE(is_directory(destination + "/inside"));
  // The failed commit removed the partial file. A second commit then fails too rather than trying
  // again.
  EXPECT_FALSE(name_exists(PartialFile::partial_path(destination)));
  EXPECT_FALSE(file->commit());
}

// What is not a writer's own at the partial name stays: a folder (with its content), a FIFO, or
// the file of another writer still writing; the new partial file is refused, saying why.
TEST_F(PartialFileTest, APartialNameHeldByAnythingButAnAbandonedFileIsKept) {
  const std::string destination = scratch_path("model.tflite");
  const std::string partial = PartialFile::partial_path(destination);
  // Keeps the other writer's PartialFile alive across the refused create, so its partial file
  // stays held. still_there later commits it.
  std::optional<PartialFile> writing;
  struct Case {
    const char* what;
    std::function<bool()> place;
    std::function<bool()> still_there;
    int code;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder with a file",
       [&] {
         return create_directories(partial).ok() &&
                write_file_atomically(partial + "/inside", bytes("inside")).ok();
       },
       [&] { return read_file(partial + "/inside")->as_chars() == "inside"; },
       base::code::unsupported, partial + " is neither a file nor a link"},
      {"a FIFO", [&] { return ::mkfifo(partial.c_str(), 0600) == 0; },
       [&] { return name_exists(partial) && !exists(destination); }, base::code::unsupported,
       partial + " is neither a file nor a link"},
      {"another writer's partial file",
       [&] {
         // The first create succeeds because nothing holds the name yet. Moving it into writing
         // stops it being destroyed, which would remove its file, when this lambda returns.
         auto other = PartialFile::create(destination);
         if (!other) return false;
         writing.emplace(std::move(*other));
         return writing->file().write(bytes("other")).ok();
       },
       [&] { return writing->commit().ok() && read_file(destination)->as_chars() == "other"; },
       base::code::busy, partial + " is held by another writer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.place());
    auto refused = PartialFile::create(destination);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_EQ(refused.error().description, c.reason);
    EXPECT_TRUE(c.still_there());
    // remove_all clears whatever the case left, a folder with its content included, before the
    // next case.
    std::filesystem::remove_all(partial);
    std::filesystem::remove_all(destination);
  }
}

TEST_F(PartialFileTest, NameExistsSeesLinksThatPointNowhere) {
  const std::string link = scratch_path("dangling");
  std::filesystem::create_symlink(scratch_path("nothing"), link);
  // exists follows the link to its missing target, while name_exists looks at the name itself.
  EXPECT_FALSE(exists(link));
  EXPECT_TRUE(name_exists(link));
  EXPECT_FALSE(name_exists(scratch_path("nothing")));
}

}  // namespace
}  // namespace plat::fs
