// The demo program end to end: run as a user runs it, its files checked by decoding them back.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <plat/testing/movie_probe.h>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;

struct DemoRun {
  int exit_status = -1;
  std::string out;
  std::string err;
};

std::string read_text(const stdfs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = stdfs::temp_directory_path() /
               ("molk_demo_test-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    stdfs::remove_all(scratch_);
    stdfs::create_directories(scratch_);
  }
  void TearDown() override { stdfs::remove_all(scratch_); }

  stdfs::path output() const { return scratch_ / "out"; }
  stdfs::path snapshots() const { return scratch_ / "snapshots"; }

  // Runs the demo with `--output <scratch>/out` and the arguments; waits for it to end.
  DemoRun run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {MOLK_DEMO_PROGRAM, "--output", output().string()});
    const stdfs::path out = scratch_ / "stdout.txt", err = scratch_ / "stderr.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    DemoRun result;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&files);
    result.out = read_text(out);
    result.err = read_text(err);
    return result;
  }

  // The files under the output directory's own names (the library's sandbox left aside).
  std::vector<stdfs::path> output_files() const {
    std::vector<stdfs::path> files;
    if (!stdfs::exists(output())) return files;
    for (const auto& entry : stdfs::directory_iterator(output())) {
      if (entry.path().filename() != ".molk_sandbox") files.push_back(entry.path());
    }
    return files;
  }

  stdfs::path scratch_;
};

// The value of the line "<key>: <value>", or empty.
std::string line_value(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  const std::string prefix = key + ": ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

TEST_F(DemoTest, FaceRunWritesTheUprightVideoWithSoundAndAVerdict) {
  const DemoRun run = this->run({"face", "--seconds", "2", "--snapshots", snapshots().string()});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;

  const std::string video = line_value(run.out, "upright video");
  ASSERT_FALSE(video.empty()) << run.out;
  EXPECT_EQ(stdfs::path(video).parent_path(), output());
  EXPECT_EQ(output_files(), std::vector<stdfs::path>{video});
  const auto movie = plat::testing::probe_movie(video);
  ASSERT_TRUE(movie);
  ASSERT_NE(movie->video(), nullptr);
  EXPECT_EQ(movie->video()->width, 540);
  EXPECT_EQ(movie->video()->height, 960);
  ASSERT_NE(movie->audio(), nullptr);
  EXPECT_GT(movie->audio()->packets, 0);
  EXPECT_GE(movie->duration_seconds, 1.5);
  EXPECT_FALSE(plat::testing::decode_video_luma(video).empty());

  // The verdict is one of the controller's: passed, or a face error's sentence.
  const std::string verdict = line_value(run.out, "verdict");
  const std::vector<std::string> verdicts = {
      "passed",
      "Vui lòng giữ cho khuôn mặt xuất hiện trong khung hình trong suốt thời gian quay video",
      "Vui lòng nhìn thẳng vào màn hình trong suốt thời gian quay video",
      "Vui lòng mở mắt trong suốt thời gian quay video"};
  EXPECT_NE(std::find(verdicts.begin(), verdicts.end(), verdict), verdicts.end()) << verdict;
  EXPECT_NE(run.out.find("face   1s: "), std::string::npos) << run.out;

  // The first snapshot shows the white guide frame of the screen (20, 80, 320 x 480).
  const cv::Mat snapshot =
      cv::imread((snapshots() / "snapshot-0001.png").string(), cv::IMREAD_COLOR);
  ASSERT_FALSE(snapshot.empty());
  EXPECT_EQ(snapshot.size(), cv::Size(360, 640));
  for (const cv::Point& on_frame :
       {cv::Point(180, 81), cv::Point(21, 320), cv::Point(338, 320), cv::Point(180, 558)}) {
    EXPECT_EQ(snapshot.at<cv::Vec3b>(on_frame), cv::Vec3b(255, 255, 255)) << on_frame;
  }
}

TEST_F(DemoTest, CardRunWritesTheAlignedCard) {
  const DemoRun run = this->run({"card"});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(line_value(run.out, "card").rfind("cccd_mt ", 0), 0u) << run.out;
  const std::string path = line_value(run.out, "aligned card");
  EXPECT_EQ(output_files(), std::vector<stdfs::path>{path});
  const cv::Mat card = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(card.empty());
  // As wide as the camera picture, and 58/84 of that high.
  EXPECT_EQ(card.cols, 1280);
  EXPECT_NEAR(card.rows, card.cols * 58.0 / 84.0, 1.0);
}

TEST_F(DemoTest, FailuresEndWithOneLineAndNothingUnderAnOutputName) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--video", "/nonexistent/clip.avi"}, 1, "molk_demo: no such file: /nonexistent/clip.avi\n"},
      {{"card", "--image", "/nonexistent/card.png"},
       1,
       "molk_demo: no such file: /nonexistent/card.png\n"},
      {{"--deny", "camera"}, 1, "molk_demo: camera access denied\n"},
      {{"--deny", "microphone"}, 1, "molk_demo: microphone access denied\n"},
      {{"--camera", "/dev/video-none"}, 1, "molk_demo: camera /dev/video-none cannot be opened: "},
      {{"--seconds", "0"}, 2, "molk_demo: invalid value: --seconds 0 ("},
      {{"selfie"}, 2, "molk_demo: unknown argument: selfie ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    const DemoRun run = this->run(c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
    EXPECT_TRUE(output_files().empty());
  }
}

}  // namespace
