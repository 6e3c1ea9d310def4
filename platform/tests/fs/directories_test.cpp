#include <plat/fs/directories.h>

#include <gtest/gtest.h>

#include <plat/fs/files.h>
#include <plat/fs/sim.h>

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

}  // namespace
}  // namespace plat::fs
