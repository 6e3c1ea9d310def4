/*
 * Checks write_to_file, which sends log lines to a file. Lines from print, system and debug_print
 * are appended after what the file already holds. A symbolic link at the path is replaced by a
 * plain file and not written through, and a path that cannot be opened gives io_failure while
 * lines keep going to the earlier file.
 */
#include <plat/log/log.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace plat::log {
namespace {

namespace stdfs = std::filesystem;

std::string read_text(const stdfs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Log, AFileTakesBothKindsOfLineInOrder) {
  // The process id in the directory name keeps concurrent test runs from sharing files.
  const stdfs::path dir = stdfs::temp_directory_path() / ("log_test-" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  const stdfs::path file = dir / "console.log";
  { std::ofstream(file) << "earlier\n"; }
  sim::Capture capture;
  ASSERT_TRUE(write_to_file(file.string()));
  print("first");
  system("second %d", 2);
  debug_print("third");

  const std::string text = read_text(file);
  // rfind with start position 0 matches only at the beginning, so this is a starts-with check.
  EXPECT_EQ(text.rfind("earlier\nfirst\n", 0), 0u) << text;
  // The system line has text before " second 2", and debug_print writes its text in quotes.
  EXPECT_NE(text.find(" second 2\n\"third\"\n"), std::string::npos) << text;
  // The capture records what print and debug_print produce, but not the system line.
  EXPECT_EQ(capture.printed(), (std::vector<std::string>{"first", "\"third\""}));
  stdfs::remove_all(dir);
}

TEST(Log, ALinkAtTheFilesNameIsReplacedNotWrittenThrough) {
  const stdfs::path dir = stdfs::temp_directory_path() / ("log_link-" + std::to_string(::getpid()));
  const stdfs::path outside = dir / "outside";
  stdfs::create_directories(outside);
  const stdfs::path kept = outside / "kept.txt";
  { std::ofstream(kept) << "outside\n"; }
  const stdfs::path file = dir / "console.log";
  // console.log is made a link pointing at kept.txt.
  stdfs::create_symlink(kept, file);
  ASSERT_TRUE(write_to_file(file.string()));
  print("first");

  EXPECT_FALSE(stdfs::is_symlink(file));
  EXPECT_EQ(read_text(file), "first\n");
  // The link's target keeps its old text, so nothing was written through the link.
  EXPECT_EQ(read_text(kept), "outside\n");
  stdfs::remove_all(dir);
}

TEST(Log, AFileThatCannotBeOpenedKeepsWhereTheLinesGo) {
  const stdfs::path dir = stdfs::temp_directory_path() / ("log_kept-" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  const stdfs::path file = dir / "console.log";
  ASSERT_TRUE(write_to_file(file.string()));

  // The directory does not exist, so opening fails. The error's description must name the path.
  const auto status = write_to_file("/nonexistent-directory/console.log");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code, base::code::io_failure);
  EXPECT_NE(status.error().description.find("/nonexistent-directory/console.log"),
            std::string::npos);
  print("still here");
  // Only "still here" is in the file, so it was neither truncated by the failed call nor switched
  // away from.
  EXPECT_EQ(read_text(file), "still here\n");
  stdfs::remove_all(dir);
}

}  // namespace
}  // namespace plat::log
