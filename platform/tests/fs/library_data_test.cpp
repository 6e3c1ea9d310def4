/*
 * Checks that the library data folder found for a build tree has the layout of an installation: a
 * share/molk_zuzo folder under a root that contains the test program. It also checks that the
 * folder holds the resource bundle and a model file, and that Bundle::library resolves resources
 * there by default.
 */
#include <plat/fs/library_data.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <plat/fs/bundle.h>

namespace plat::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(LibraryData, TheBuildTreeHoldsTheDataWhereAnInstallationWould) {
  const stdfs::path data = library_data::directory();
  EXPECT_EQ(data.filename(), "molk_zuzo");
  EXPECT_EQ(data.parent_path().filename(), "share");
  // Found going up from this test program, which the build put below that directory.
  const stdfs::path program = stdfs::read_symlink("/proc/self/exe");
  const stdfs::path root = data.parent_path().parent_path();
  // rfind with start 0 can match only at the beginning, so a result of 0 means the program path
  // starts with the root plus a slash.
  EXPECT_EQ(program.string().rfind(root.string() + "/", 0), 0u) << program << " " << root;

  EXPECT_TRUE(
      stdfs::is_directory(stdfs::path(library_data::resources_directory()) / "MOLK-ZUZO.bundle"));
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::path(library_data::models_directory()) /
                                     "face_detection_short_range.tflite"));
  EXPECT_EQ(Bundle::library()->resource_path("MOLK-ZUZO", "bundle"),
            library_data::resources_directory() + "/MOLK-ZUZO.bundle");
}

}  // namespace
}  // namespace plat::fs
