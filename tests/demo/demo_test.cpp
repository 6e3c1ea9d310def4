// The demo program end to end: run as a user runs it, its files checked by decoding them back.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <plat/testing/movie_probe.h>
#include <plat/testing/wait.h>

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

  // A demo process started by `start`, and the files its standard output and error go to.
  struct Started {
    pid_t pid = -1;
    stdfs::path out;
    stdfs::path err;
  };

  // Starts the demo with `--output <scratch>/out` and the arguments. A `file_size_limit`
  // (bytes) makes every write past it fail as on a full disk, for the demo and the library
  // alike: the child's RLIMIT_FSIZE, with SIGXFSZ ignored so that the write returns an error
  // instead of ending the process.
  // `name` tells apart the output files of runs at the same time.
  Started start(std::vector<std::string> arguments, rlim_t file_size_limit = RLIM_INFINITY,
                const std::string& name = "") const {
    arguments.insert(arguments.begin(), {MOLK_DEMO_PROGRAM, "--output", output().string()});
    Started started{-1, scratch_ / (name + "stdout.txt"), scratch_ / (name + "stderr.txt")};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int out_fd =
        ::open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd =
        ::open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0 || err_fd < 0) {
      ADD_FAILURE() << "cannot create the output files in " << scratch_;
      return started;
    }
    const rlimit limit{file_size_limit, file_size_limit};
    // Between fork and exec the child calls only async-signal-safe functions.
    started.pid = ::fork();
    if (started.pid == 0) {
      if (::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(126);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) ::_exit(126);
      // As at a terminal, whatever a shell running the tests in the background ignores.
      if (::signal(SIGINT, SIG_DFL) == SIG_ERR || ::signal(SIGTERM, SIG_DFL) == SIG_ERR) {
        ::_exit(126);
      }
      ::execve(argv[0], argv.data(), environ);
      ::_exit(127);
    }
    ::close(out_fd);
    ::close(err_fd);
    return started;
  }

  // Waits for a started demo to end.
  static DemoRun wait(const Started& started) {
    DemoRun result;
    int status = 0;
    if (started.pid > 0 && ::waitpid(started.pid, &status, 0) == started.pid &&
        WIFEXITED(status)) {
      result.exit_status = WEXITSTATUS(status);
    }
    result.out = read_text(started.out);
    result.err = read_text(started.err);
    return result;
  }

  DemoRun run(std::vector<std::string> arguments, rlim_t file_size_limit = RLIM_INFINITY) const {
    return wait(start(std::move(arguments), file_size_limit));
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

  struct FailureCase {
    std::vector<std::string> arguments;
    int exit_status;
    // The start of the one line on standard error.
    std::string message;
    // A disk that takes no more than this per file.
    rlim_t file_size_limit = RLIM_INFINITY;
  };

  // Each run ends with its exit status and one line, and leaves nothing under an output name.
  void expect_failures(const std::vector<FailureCase>& cases) const {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
      stdfs::remove_all(output());
      const DemoRun run = this->run(c.arguments, c.file_size_limit);
      EXPECT_EQ(run.exit_status, c.exit_status);
      EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_TRUE(output_files().empty());
    }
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

TEST_F(DemoTest, PhotoRunWritesOneUprightJpeg) {
  // A picture held upright before the front camera: white above, black below.
  const stdfs::path upright_picture = scratch_ / "white-over-black.png";
  cv::Mat picture(640, 360, CV_8UC3, cv::Scalar::all(0));
  picture.rowRange(0, 320).setTo(cv::Scalar::all(255));
  ASSERT_TRUE(cv::imwrite(upright_picture.string(), picture));

  struct Case {
    std::vector<std::string> arguments;
    bool white_over_black;
  };
  const std::vector<Case> cases = {
      {{"photo"}, false},
      {{"photo", "--image", upright_picture.string()}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    stdfs::remove_all(output());
    const DemoRun run = this->run(c.arguments);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::string line = line_value(run.out, "photo");
    const std::string path = line.substr(0, line.rfind(' '));
    EXPECT_EQ(stdfs::path(path).extension(), ".jpg");
    EXPECT_EQ(output_files(), std::vector<stdfs::path>{path});

    const cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(photo.empty());
    EXPECT_EQ(line.substr(line.rfind(' ') + 1),
              std::to_string(photo.cols) + "x" + std::to_string(photo.rows));
    EXPECT_GT(photo.rows, photo.cols);
    if (c.white_over_black) {
      EXPECT_GT(cv::mean(photo.rowRange(0, photo.rows / 3))[0], 200);
      EXPECT_LT(cv::mean(photo.rowRange(photo.rows * 2 / 3, photo.rows))[0], 50);
    }
  }
}

TEST_F(DemoTest, FailuresEndWithOneLineAndNothingUnderAnOutputName) {
  expect_failures({
      {{"--video", "/nonexistent/clip.avi"}, 1, "molk_demo: no such file: /nonexistent/clip.avi\n"},
      {{"card", "--image", "/nonexistent/card.png"},
       1,
       "molk_demo: no such file: /nonexistent/card.png\n"},
      {{"--deny", "camera"}, 1, "molk_demo: camera access denied\n"},
      {{"--deny", "microphone"}, 1, "molk_demo: microphone access denied\n"},
      {{"--camera", "/dev/video-none"}, 1, "molk_demo: camera /dev/video-none cannot be opened: "},
      {{"--seconds", "0"}, 2, "molk_demo: invalid value: --seconds 0 ("},
      {{"selfie"}, 2, "molk_demo: unknown argument: selfie ("},
      {{"--image", "card.png"}, 2, "molk_demo: --image is for card and photo modes ("},
  });
}

TEST_F(DemoTest, AFullDiskEndsWithOneLineAndNothingUnderAnOutputName) {
  const std::string out = output().string();
  expect_failures({
      // The library's own files fit, the result does not.
      {{"photo"}, 1, "molk_demo: cannot write " + out + "/photo-", 32 << 10},
      {{"card"}, 1, "molk_demo: cannot write " + out + "/card-", 1 << 20},
      // The raw clip itself cannot be written: the recording stalls and is stopped.
      {{"face", "--seconds", "2"}, 1, "molk_demo: the recording could not be saved: ", 16 << 10},
  });
}

TEST_F(DemoTest, AnInterruptedRunRemovesItsPartialFilesAndEndsWithOneLine) {
  struct Case {
    int signal;
    // Sent once standard output holds this.
    std::string when;
    std::string line;
  };
  const Case cases[] = {
      {SIGTERM, "recording 4 s", "molk_demo: interrupted by SIGTERM: "},
      {SIGINT, "writing upright video", "molk_demo: interrupted by SIGINT: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    stdfs::remove_all(output());
    const Started started = start({"face", "--seconds", "4"});
    ASSERT_TRUE(plat::testing::wait_until(
        [&] { return read_text(started.out).find(c.when) != std::string::npos; }));
    ASSERT_EQ(::kill(started.pid, c.signal), 0);
    const DemoRun run = wait(started);

    EXPECT_EQ(run.exit_status, 128 + c.signal) << run.out << run.err;
    EXPECT_EQ(run.err.substr(0, c.line.size()), c.line) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(output_files().empty());
    std::vector<std::string> library_documents;
    for (const auto& entry :
         stdfs::directory_iterator(output() / ".molk_sandbox" / "Documents")) {
      library_documents.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(library_documents.empty()) << library_documents.front();
  }
}

TEST_F(DemoTest, ACardModelThatCannotBeUsedEndsCardModeWithTheLibrarysReason) {
  // A directory where the library writes its model file.
  stdfs::create_directories(output() / ".molk_sandbox" / "Library" / "Caches" / "model.tflite");
  const DemoRun run = this->run({"card"});
  EXPECT_EQ(run.exit_status, 1);
  const std::string line = "molk_demo: the card model cannot be used: ";
  EXPECT_EQ(run.err.substr(0, line.size()), line) << run.err;
  EXPECT_NE(run.err.find("Failed to create the interpreter with error: "), std::string::npos)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(output_files().empty());
}

// Two runs at once on one output directory: each hands over its own recording.
TEST_F(DemoTest, TwoRunsAtOnceOnOneOutputDirectoryEachKeepTheirOwnVideo) {
  struct Run {
    std::string name;
    int gray;
    stdfs::path movie;
    Started started;
  };
  std::vector<Run> runs = {{"white", 255, {}, {}}, {"black", 0, {}, {}}};
  for (Run& r : runs) {
    r.movie = scratch_ / (r.name + ".avi");
    cv::VideoWriter writer(r.movie.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30,
                           cv::Size(320, 240));
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < 90; ++i) writer.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(r.gray)));
  }
  for (Run& r : runs) {
    r.started = start({"face", "--video", r.movie.string(), "--seconds", "1"}, RLIM_INFINITY,
                      r.name + "-");
  }
  std::set<std::string> videos;
  for (Run& r : runs) {
    SCOPED_TRACE(r.name);
    const DemoRun run = wait(r.started);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::string video = line_value(run.out, "upright video");
    videos.insert(video);
    const auto frames = plat::testing::decode_video_luma(video);
    ASSERT_FALSE(frames.empty()) << video;
    EXPECT_NEAR(cv::mean(frames.front())[0], r.gray == 255 ? 235 : 16, 20) << video;
  }
  EXPECT_EQ(videos.size(), 2u);
}

}  // namespace
