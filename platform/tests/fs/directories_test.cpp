#include <plat/fs/directories.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <plat/fs/files.h>
#include <plat/fs/sim.h>
#include <plat/testing/child_process.h>

#include "sandbox_fixture.h"

namespace plat::fs {
namespace {

using DirectoriesTest = SandboxTest;

TEST_F(DirectoriesTest, UserDirectoriesLiveInTheSandboxAndExist) {
  const std::string root = Sandbox::root();
  EXPECT_EQ(root, scratch());

  const Url documents = directory_url(Directory::documents);
  const Url caches = directory_url(Directory::caches);
  EXPECT_EQ(documents.path(), root + "/Documents");
  EXPECT_EQ(caches.path(), root + "/Library/Caches");
  EXPECT_TRUE(documents.is_directory());
  EXPECT_TRUE(is_directory(documents.path()));
  EXPECT_TRUE(is_directory(caches.path()));

  EXPECT_EQ(temporary_directory(), root + "/tmp/");
  EXPECT_TRUE(is_directory(temporary_directory()));
}

TEST_F(DirectoriesTest, DocumentsSearchGivesOnePathOrNoneWhenEmptied) {
  const std::string documents = directory_url(Directory::documents).path();
  EXPECT_EQ(search_paths(Directory::documents), std::vector<std::string>{documents});
  sim::set_documents_search_empty(true);
  EXPECT_TRUE(search_paths(Directory::documents).empty());
  EXPECT_EQ(search_paths(Directory::caches).size(), 1u);
}

TEST(SandboxRoot, HostRootServesWhenNoTestRootIsSet) {
  sim::ScratchDirectory host;
  sim::ScratchDirectory test;
  Sandbox::set_root(host.path());
  EXPECT_EQ(Sandbox::root(), host.path());
  sim::set_sandbox(test.path());
  EXPECT_EQ(Sandbox::root(), test.path());
  sim::reset();
  EXPECT_EQ(Sandbox::root(), host.path());
}

// Another process using the sandbox at `root` as a host does (the sandbox_holder program): it
// writes Documents "video_raw.mp4" and keeps its sandbox until destroyed. `mode` names the
// program's optional way of running.
class SandboxHolder {
 public:
  explicit SandboxHolder(const std::string& root, const std::string& mode = "")
      : child_(mode.empty() ? std::vector<std::string>{SANDBOX_HOLDER_PROGRAM, root}
                            : std::vector<std::string>{SANDBOX_HOLDER_PROGRAM, root, mode}) {}
  ~SandboxHolder() {
    child_.close_input();
    child_.wait();
  }

  // The Documents path the holder got, once it has written its file there (empty if it failed).
  std::string documents() { return child_.next_line().value_or(""); }

 private:
  plat::testing::ChildProcess child_;
};

TEST_F(DirectoriesTest, ALockFileReplacedAtEveryTryMakesNoOwner) {
  sim::ScratchDirectory root;
  SandboxHolder holder(root.path(), "replace-root-lock");
  EXPECT_EQ(holder.documents(), root.path() + "/instance-2/Documents");
}

std::string text_of(const std::string& path) {
  const auto data = read_file(path);
  return data ? std::string(data->as_chars()) : "(unreadable)";
}

TEST_F(DirectoriesTest, ASandboxHasOneOwnerProcessAndAnotherGetsOneOfItsOwn) {
  // This process uses the sandbox first; a second process gets its own inside it.
  ASSERT_EQ(Sandbox::root(), scratch());
  SandboxHolder second(scratch());
  EXPECT_EQ(second.documents(), scratch() + "/instance-2/Documents");

  // Once this process has moved on, a third process owns the root, and this process coming
  // back gets the next free sandbox.
  sim::ScratchDirectory elsewhere;
  sim::set_sandbox(elsewhere.path());
  ASSERT_EQ(Sandbox::root(), elsewhere.path());
  SandboxHolder third(scratch());
  EXPECT_EQ(third.documents(), scratch() + "/Documents");
  sim::set_sandbox(scratch());
  EXPECT_EQ(Sandbox::root(), scratch() + "/instance-3");
  const std::string own_clip = directory_url(Directory::documents).path() + "/video_raw.mp4";
  EXPECT_FALSE(exists(own_clip));
  ASSERT_TRUE(write_file_atomically(own_clip, bytes("this process's clip")));

  // Each keeps its own file under the same name.
  EXPECT_EQ(text_of(scratch() + "/Documents/video_raw.mp4"), "the holder's clip");
  EXPECT_EQ(text_of(scratch() + "/instance-2/Documents/video_raw.mp4"), "the holder's clip");
  EXPECT_EQ(text_of(own_clip), "this process's clip");
}

// An instance folder that cannot be made (a file holds its name) is passed over: the root,
// which another process owns, is never the fallback.
TEST_F(DirectoriesTest, AnInstanceThatCannotBeMadeIsPassedOverForTheNextOne) {
  sim::ScratchDirectory elsewhere;
  sim::set_sandbox(elsewhere.path());
  SandboxHolder owner(scratch());
  ASSERT_EQ(owner.documents(), scratch() + "/Documents");
  ASSERT_TRUE(write_file_atomically(scratch() + "/instance-2", bytes("not a folder")));
  sim::set_sandbox(scratch());
  EXPECT_EQ(Sandbox::root(), scratch() + "/instance-3");
  EXPECT_EQ(text_of(scratch() + "/Documents/video_raw.mp4"), "the holder's clip");
  EXPECT_FALSE(exists(directory_url(Directory::documents).path() + "/video_raw.mp4"));
}

// This process leaves the sandbox at `root` and claims it again, as a new process would.
void claim_again(const std::string& root) {
  sim::ScratchDirectory elsewhere;
  sim::set_sandbox(elsewhere.path());
  ASSERT_EQ(Sandbox::root(), elsewhere.path());
  sim::set_sandbox(root);
  ASSERT_EQ(Sandbox::root(), root);
}

// Makes each entry under `folder`: a name ending in '/' a folder, any other a file.
void make_entries(const std::string& folder, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    const std::string path = folder + "/" + entry;
    if (entry.back() == '/') {
      ASSERT_TRUE(create_directories(path));
    } else {
      ASSERT_TRUE(create_directories(path.substr(0, path.rfind('/'))));
      ASSERT_TRUE(write_file_atomically(path, base::Data("kept", 4)));
    }
  }
}

// A second process gets instance-2 and writes its clip there; the clip is taken away and the
// case's entries put beside the lock; then this process claims the root anew.
TEST_F(DirectoriesTest, AnEndedInstanceHoldingOnlyTheLibrarysLeftoversIsRemovedOnTheNextClaim) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    bool owner_alive;
    bool removed;
  };
  const Case cases[] = {
      {"console only, owner ended", {"console.log"}, false, true},
      {"nothing but the lock, owner ended", {}, false, true},
      {"empty own folders, owner ended",
       {"console.log", "Documents/", "Library/Caches/", "tmp/"}, false, true},
      {"console only, owner alive", {"console.log"}, true, false},
      {"a clip in Documents", {"console.log", "Documents/video_raw.mp4"}, false, false},
      {"a cached model", {"Library/Caches/model.tflite"}, false, false},
      {"a file in tmp", {"tmp/upright.mp4"}, false, false},
      {"another file", {"console.log", "notes.txt"}, false, false},
      {"another folder", {"Pictures/"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ScratchDirectory root;
    sim::set_sandbox(root.path());
    ASSERT_EQ(Sandbox::root(), root.path());
    const std::string instance = root.path() + "/instance-2";
    std::optional<SandboxHolder> owner(std::in_place, root.path());
    ASSERT_EQ(owner->documents(), instance + "/Documents");
    std::filesystem::remove_all(instance + "/Documents");
    make_entries(instance, c.entries);
    if (!c.owner_alive) owner.reset();

    claim_again(root.path());
    EXPECT_EQ(name_exists(instance), !c.removed);
    if (!c.removed) {
      EXPECT_TRUE(exists(instance + "/.sandbox-lock"));
      for (const std::string& entry : c.entries) EXPECT_TRUE(exists(instance + "/" + entry));
    }
  }
}

// A link or a plain file named as an instance is left alone, and a link is never followed.
TEST_F(DirectoriesTest, AnInstanceNameHeldByALinkOrAFileIsLeftAlone) {
  const std::string ended = scratch_path("ended");
  make_entries(ended, {".sandbox-lock", "console.log"});
  ASSERT_EQ(::symlink(ended.c_str(), scratch_path("instance-2").c_str()), 0);
  ASSERT_TRUE(write_file_atomically(scratch_path("instance-3"), bytes("not a folder")));

  claim_again(scratch());
  EXPECT_TRUE(name_exists(scratch_path("instance-2")));
  EXPECT_TRUE(exists(ended + "/.sandbox-lock"));
  EXPECT_TRUE(exists(ended + "/console.log"));
  EXPECT_EQ(text_of(scratch_path("instance-3")), "not a folder");
}

TEST_F(DirectoriesTest, ASandboxIsFreeAgainOnceItsOwnerHasEnded) {
  sim::ScratchDirectory elsewhere;
  sim::set_sandbox(elsewhere.path());
  {
    SandboxHolder owner(scratch());
    ASSERT_EQ(owner.documents(), scratch() + "/Documents");
  }
  sim::set_sandbox(scratch());
  EXPECT_EQ(Sandbox::root(), scratch());
}

}  // namespace
}  // namespace plat::fs
