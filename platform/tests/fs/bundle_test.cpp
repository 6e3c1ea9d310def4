/*
 * Exercises Bundle on folders built in the sandbox scratch area. Info entries are read from a
 * tab-separated Info.tsv. Localized strings come from *.strings.tsv tables that use backslash
 * escapes and fall back to the key. Resources are looked up by name and extension, and a nested
 * bundle can be opened from its resource URL. The tests also show how host directories, sim
 * overrides and sim::reset decide what Bundle::main and Bundle::library point at. Each test
 * creates its folder with make_bundle and points sim at it before asking Bundle for it.
 */
#include <plat/fs/bundle.h>

#include <filesystem>

#include <gtest/gtest.h>

#include <plat/fs/files.h>
#include <plat/fs/library_data.h>
#include <plat/fs/sim.h>

#include "sandbox_fixture.h"

namespace plat::fs {
namespace {

class BundleTest : public SandboxTest {
 protected:
  // Returns the path without a trailing slash, so callers append "/name". EXPECT rather than
  // ASSERT reports a failed creation but still returns the path.
  std::string make_bundle(const std::string& name) {
    const std::string dir = scratch_path(name);
    EXPECT_TRUE(create_directories(dir));
    return dir;
  }
  // ASSERT_TRUE inside a void helper returns only from this helper on failure, so the calling test
  // goes on to its later checks.
  void write(const std::string& path, std::string_view text) {
    ASSERT_TRUE(write_file_atomically(path, bytes(text)));
  }
};

TEST_F(BundleTest, InfoDictionaryEntriesAreText) {
  const std::string dir = make_bundle("Host.app");
  write(dir + "/Info.tsv", "# host information\nCFBundleName\tDemo\r\n\nCFBundleVersion\t1.2\n");
  sim::set_main_bundle(dir);
  auto bundle = Bundle::main();
  EXPECT_EQ(bundle->info("CFBundleName"), base::Value("Demo"));
  EXPECT_EQ(bundle->info("CFBundleVersion"), base::Value("1.2"));
  EXPECT_FALSE(bundle->info("CFBundleIdentifier"));
  // A bundle folder with no Info.tsv at all yields no entry, rather than failing to open.
  EXPECT_FALSE(Bundle::open(Url::file(make_bundle("Empty.app"), true))->info("CFBundleName"));
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheKey) {
  const std::string dir = make_bundle("Host.app");
  const std::string posture = "Vui lòng nhìn thẳng vào màn hình trong suốt thời gian quay video";
  sim::set_main_bundle(dir);
  // With no Localizable table on disk, the lookup gives back the key unchanged.
  EXPECT_EQ(Bundle::main()->localized_string(posture), posture) << "no table at all";

  write(dir + "/Localizable.strings.tsv",
        posture + "\tPlease look straight at the screen\n" + "two\\tlines\tfirst\\nsecond \\\\ end\n");
  write(dir + "/Other.strings.tsv", "greeting\thello\n");
  // The bundle is fetched again only after both tables have been written.
  auto bundle = Bundle::main();
  EXPECT_EQ(bundle->localized_string(posture), "Please look straight at the screen");
  EXPECT_EQ(bundle->localized_string("two\tlines"), "first\nsecond \\ end");
  EXPECT_EQ(bundle->localized_string("missing"), "missing");
  EXPECT_EQ(bundle->localized_string("missing", "fallback"), "fallback");
  // The default table is Localizable, so a key that exists only in Other.strings.tsv falls back to
  // itself.
  EXPECT_EQ(bundle->localized_string("greeting"), "greeting");
  // The third argument names the table by its file stem. The empty second argument leaves the key
  // as the fallback.
  EXPECT_EQ(bundle->localized_string("greeting", "", "Other"), "hello");
}

TEST_F(BundleTest, ResourcesIncludingANestedBundle) {
  const std::string framework = make_bundle("Framework");
  const std::string nested = make_bundle("Framework/MOLK-ZUZO.bundle");
  write(framework + "/opencv_0.txt", "a");
  write(nested + "/opencv_1.txt", "b");
  write(framework + "/README", "c");
  sim::set_library_bundle(framework);

  auto library = Bundle::library();
  EXPECT_EQ(library->path(), framework);
  EXPECT_EQ(library->resource_path("opencv_0", "txt"), framework + "/opencv_0.txt");
  // An empty extension looks up the bare name with no dot.
  EXPECT_EQ(library->resource_path("README", ""), framework + "/README");
  // Lookup stays in the framework folder itself: a file inside the nested bundle is not found from
  // the outer one.
  EXPECT_FALSE(library->resource_url("opencv_1", "txt"));

  auto nested_url = library->resource_url("MOLK-ZUZO", "bundle");
  ASSERT_TRUE(nested_url);
  EXPECT_TRUE(nested_url->is_directory());
  auto opened = Bundle::open(*nested_url);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->resource_path("opencv_1", "txt"), nested + "/opencv_1.txt");
  EXPECT_EQ(opened->url(), *nested_url);

  // A regular file cannot be opened as a bundle, and neither can a directory URL whose folder is
  // missing.
  EXPECT_FALSE(Bundle::open(Url::file(framework + "/opencv_0.txt")));
  EXPECT_FALSE(Bundle::open(Url::file(framework + "/Missing.bundle", true)));
}

TEST_F(BundleTest, HostDirectoriesServeUntilATestOverridesThem) {
  // A host's choice lasts as long as its process: the defaults are put back for the tests that
  // run after this one in the same process.
  struct DefaultsBack {
    ~DefaultsBack() {
      // Puts back the defaults: the folder of the running executable for main, and library_data's
      // resources directory for library. Because this is a destructor, it runs at scope exit
      // however the test ends.
      Bundle::set_main_directory(std::filesystem::read_symlink("/proc/self/exe").parent_path());
      Bundle::set_library_directory(library_data::resources_directory());
    }
  } defaults_back;
  const std::string host = make_bundle("Host.app");
  const std::string resources = make_bundle("resources");
  const std::string test_host = make_bundle("TestHost.app");
  Bundle::set_main_directory(host);
  Bundle::set_library_directory(resources);
  EXPECT_EQ(Bundle::main()->path(), host);
  EXPECT_EQ(Bundle::library()->path(), resources);
  sim::set_main_bundle(test_host);
  EXPECT_EQ(Bundle::main()->path(), test_host);
  sim::reset();
  EXPECT_EQ(Bundle::main()->path(), host);
}

}  // namespace
}  // namespace plat::fs
