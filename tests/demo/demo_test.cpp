// The demo program end to end: run as a user runs it, its files checked by decoding them back.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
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
    return start_program(std::move(arguments), file_size_limit, name);
  }

  // Starts `arguments` (the program's path first) as `start` does, without the demo's options.
  Started start_program(std::vector<std::string> arguments,
                        rlim_t file_size_limit = RLIM_INFINITY, const std::string& name = "") const {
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

  // Runs `arguments` (the program's path first) and waits for it to end.
  DemoRun run_program(std::vector<std::string> arguments) const {
    return wait(start_program(std::move(arguments)));
  }

  // A 3 s movie made by FFmpeg: a moving test picture and, when `tone_hz` is not 0, a sine tone
  // of that frequency at half full scale.
  stdfs::path make_movie(const std::string& name, int tone_hz) const {
    const stdfs::path movie = scratch_ / name;
    std::vector<std::string> arguments = {"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x240:rate=30:duration=3"};
    if (tone_hz != 0) {
      arguments.insert(arguments.end(),
                       {"-f", "lavfi", "-i",
                        "sine=frequency=" + std::to_string(tone_hz) + ":sample_rate=44100:duration=3",
                        "-af", "volume=4", "-c:a", "aac"});
    }
    arguments.insert(arguments.end(), {"-c:v", "mpeg4", "-y", movie.string()});
    const DemoRun made = run_program(arguments);
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return movie;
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

  // The run ended with `exit_status` and one line on standard error starting with `message`,
  // and left nothing under an output name.
  void expect_failure(const DemoRun& run, int exit_status, const std::string& message) const {
    EXPECT_EQ(run.exit_status, exit_status) << run.out << run.err;
    EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(output_files().empty());
  }

  void expect_failures(const std::vector<FailureCase>& cases) const {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
      stdfs::remove_all(output());
      expect_failure(this->run(c.arguments, c.file_size_limit), c.exit_status, c.message);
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

const std::string demo_model_note =
    "the bundled demo model (it finds the markers of generated cards, not real cards)";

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

// The root mean square of the samples.
double rms_of(const std::vector<float>& samples) {
  double sum = 0;
  for (float sample : samples) sum += double(sample) * sample;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// The level and pitch of a sound, measured in windows of 50 ms that hold no gap: the root mean
// square of their samples, and the median over the windows of the frequency their zero crossings
// give, so that a rare click at a block boundary does not count. A microphone read too late on
// a starved machine starts again at the present, as an overrun one does, and the gap it leaves
// plays as silence (5 ms or more without a sample above the noise); the windows around a gap also
// hold the encoder's ringing at its edges, which the median pitch leaves out.
struct Sound {
  double rms = 0;
  double hz = 0;
  double seconds = 0;  // in windows without a gap
};

Sound sound_of(const std::vector<float>& samples, int sample_rate) {
  constexpr float noise = 1e-3f;
  const size_t shortest_gap = static_cast<size_t>(sample_rate / 200);
  std::vector<bool> in_gap(samples.size(), false);
  for (size_t start = 0; start < samples.size();) {
    size_t end = start;
    while (end < samples.size() && std::abs(samples[end]) <= noise) ++end;
    if (end - start >= shortest_gap) std::fill(in_gap.begin() + start, in_gap.begin() + end, true);
    start = end + 1;
  }
  const size_t window = static_cast<size_t>(sample_rate / 20);
  double sum = 0;
  size_t windows = 0;
  std::vector<double> window_hz;
  for (size_t start = 0; window > 0 && start + window <= samples.size(); start += window) {
    if (std::find(in_gap.begin() + start, in_gap.begin() + start + window, true) !=
        in_gap.begin() + start + window) {
      continue;
    }
    int crossings = 0;
    for (size_t i = start; i < start + window; ++i) {
      sum += double(samples[i]) * samples[i];
      if (i > start && (samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    ++windows;
    window_hz.push_back(crossings / 2.0 * 20);
  }
  Sound sound;
  if (windows == 0) return sound;
  sound.rms = std::sqrt(sum / (windows * window));
  sound.seconds = windows / 20.0;
  std::nth_element(window_hz.begin(), window_hz.begin() + window_hz.size() / 2, window_hz.end());
  sound.hz = window_hz[window_hz.size() / 2];
  return sound;
}

TEST_F(DemoTest, AMoviePlayedAsTheCameraGivesTheRecordingItsOwnSound) {
  struct Case {
    int tone_hz;  // 0: a movie without sound
  };
  for (const Case& c : {Case{440}, Case{0}}) {
    SCOPED_TRACE(c.tone_hz);
    stdfs::remove_all(output());
    const stdfs::path movie = make_movie("camera-" + std::to_string(c.tone_hz) + ".mp4", c.tone_hz);
    const DemoRun run = this->run({"face", "--video", movie.string(), "--seconds", "2"});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::string video = line_value(run.out, "upright video");
    const auto facts = plat::testing::probe_movie(video);
    ASSERT_TRUE(facts);
    ASSERT_NE(facts->audio(), nullptr);
    const auto samples = plat::testing::decode_audio(video);
    if (c.tone_hz == 0) {
      // Silence from the synthetic microphone.
      EXPECT_LT(rms_of(samples), 1e-3);
      continue;
    }
    const Sound recorded = sound_of(samples, facts->audio()->sample_rate);
    EXPECT_GT(recorded.seconds, 0.5);
    const Sound source = sound_of(plat::testing::decode_audio(movie.string()), 44100);
    ASSERT_GT(source.rms, 0.1);
    EXPECT_NEAR(20 * std::log10(recorded.rms / source.rms), 0, 3) << recorded.rms;
    EXPECT_NEAR(recorded.hz, c.tone_hz, c.tone_hz * 0.05);
  }
}

// Pixels a snapshot shows in colour: the detectors' boxes and marks over a grey picture.
cv::Mat coloured_pixels(const cv::Mat& bgr) {
  std::vector<cv::Mat> channels;
  cv::split(bgr, channels);
  cv::Mat rg, gb, rb;
  cv::absdiff(channels[2], channels[1], rg);
  cv::absdiff(channels[1], channels[0], gb);
  cv::absdiff(channels[2], channels[0], rb);
  cv::Mat chroma = cv::max(rg, cv::max(gb, rb));
  return chroma > 40;
}

TEST_F(DemoTest, SnapshotsDrawTheFaceBoxOverTheFaceAsTheMirroredPreviewShowsIt) {
  // A grey picture held upright before the front camera, the face in its left part; the preview
  // (and so the screen) shows it mirrored, the face on the right.
  const cv::Mat face =
      cv::imread(FACE_PICTURES_DIR "/megamind_frame210_eyes_open.jpg", cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(face.empty());
  cv::Mat picture(1280, 720, CV_8UC1, cv::Scalar::all(128));
  cv::resize(face, picture(cv::Rect(0, 300, 400, 444)), cv::Size(400, 444), 0, 0, cv::INTER_AREA);
  const stdfs::path picture_file = scratch_ / "grey-face.png";
  ASSERT_TRUE(cv::imwrite(picture_file.string(), picture));

  const DemoRun run = this->run({"face", "--image", picture_file.string(), "--seconds", "2",
                                 "--snapshots", snapshots().string()});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  // The screen is 360 x 640 points: the picture mirrored and scaled by one half.
  cv::Mat expected;
  cv::flip(picture, expected, 1);
  cv::resize(expected, expected, cv::Size(360, 640), 0, 0, cv::INTER_AREA);

  // Each snapshot showing the detector's marks: the box is the bounding rectangle of the
  // coloured pixels (its border, and the contour marks inside it). A snapshot taken while the
  // marks of one frame were cleared for the next shows none. The last snapshot is taken as the
  // run ends, when the controller may already have let the camera go: it is left out.
  std::vector<stdfs::path> files;
  for (const auto& entry : stdfs::directory_iterator(snapshots())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (!files.empty()) files.pop_back();
  int with_box = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const cv::Mat snapshot = cv::imread(file.string());
    ASSERT_EQ(snapshot.size(), cv::Size(360, 640));
    const cv::Mat coloured = coloured_pixels(snapshot);
    const cv::Rect box = cv::boundingRect(coloured);
    if (box.area() < 40 * 40) continue;
    ++with_box;
    // Over the face: on the right, and the picture inside the box is the mirrored picture.
    EXPECT_GT(box.x + box.width / 2, 180) << box;
    const cv::Rect inside(box.x + 6, box.y + 6, box.width - 12, box.height - 12);
    cv::Mat grey, difference;
    cv::cvtColor(snapshot, grey, cv::COLOR_BGR2GRAY);
    cv::absdiff(grey(inside), expected(inside), difference);
    EXPECT_LT(cv::mean(difference, ~coloured(inside))[0], 10) << box;
    cv::Scalar mean, deviation;
    cv::meanStdDev(expected(inside), mean, deviation);
    EXPECT_GT(deviation[0], 20) << "the box stands over flat background";
  }
  EXPECT_GT(with_box, 0) << "no snapshot shows a face box";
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
  EXPECT_EQ(line_value(run.out, "card model"), demo_model_note);
}

TEST_F(DemoTest, ACardPhotoTheDemoModelCannotReadEndsSayingWhichModelRan) {
  // A photograph, not one of the generated cards the demo model was made for.
  const std::string photo = FACE_PICTURES_DIR "/megamind_frame210_eyes_open.jpg";
  const DemoRun run = this->run({"card", "--image", photo});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "molk_demo: no valid card was seen in " + photo + "\n");
  EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1),
            "card model: " + demo_model_note + "\n");
  EXPECT_TRUE(output_files().empty());
}

// A BMP file with the OS/2 core header, whose 12 bytes give the sides in 16 bits, of a BGR
// picture.
std::string os2_bmp(const cv::Mat& bgr) {
  std::string bytes;
  const auto put = [&](uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(char((value >> (8 * i)) & 0xff));
  };
  const size_t row_bytes = (bgr.cols * 3 + 3) / 4 * 4;
  bytes += "BM";
  put(uint32_t(26 + row_bytes * bgr.rows), 4);
  put(0, 4);
  put(26, 4);
  put(12, 4);
  put(bgr.cols, 2);
  put(bgr.rows, 2);
  put(1, 2);
  put(24, 2);
  // Bottom row first.
  for (int y = bgr.rows - 1; y >= 0; --y) {
    std::string row(reinterpret_cast<const char*>(bgr.ptr(y)), bgr.cols * 3);
    row.resize(row_bytes, '\0');
    bytes += row;
  }
  return bytes;
}

TEST_F(DemoTest, PhotoRunWritesOneUprightJpeg) {
  // A picture held upright before the front camera: white above, black below; also as a BMP
  // file of the OS/2 kind.
  const stdfs::path upright_picture = scratch_ / "white-over-black.png";
  cv::Mat picture(640, 360, CV_8UC3, cv::Scalar::all(0));
  picture.rowRange(0, 320).setTo(cv::Scalar::all(255));
  ASSERT_TRUE(cv::imwrite(upright_picture.string(), picture));
  const stdfs::path os2_picture = scratch_ / "white-over-black-os2.bmp";
  std::ofstream(os2_picture, std::ios::binary) << os2_bmp(picture);

  struct Case {
    std::vector<std::string> arguments;
    bool white_over_black;
  };
  const std::vector<Case> cases = {
      {{"photo"}, false},
      {{"photo", "--image", upright_picture.string()}, true},
      {{"photo", "--image", os2_picture.string()}, true},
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

// A PNG file's signature and header chunk for a picture of that size, without its pixels.
std::string png_header(uint32_t width, uint32_t height) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  const auto put32 = [&](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char((value >> shift) & 0xff));
  };
  put32(13);
  bytes += "IHDR";
  put32(width);
  put32(height);
  bytes += std::string("\x08\x02\x00\x00\x00", 5);
  put32(0);
  return bytes;
}

// A real JPEG whose frame header is made to say `width` x `height`.
std::string jpeg_saying(int width, int height) {
  std::vector<uchar> bytes;
  cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar::all(90)), bytes);
  for (size_t i = 2; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
      bytes[i + 5] = uchar(height >> 8), bytes[i + 6] = uchar(height & 0xff);
      bytes[i + 7] = uchar(width >> 8), bytes[i + 8] = uchar(width & 0xff);
      break;
    }
  }
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(DemoTest, FailuresEndWithOneLineAndNothingUnderAnOutputName) {
  const std::string huge_png = (scratch_ / "huge.png").string();
  const std::string huge_jpeg = (scratch_ / "huge.jpg").string();
  std::ofstream(huge_png, std::ios::binary) << png_header(20000, 20000);
  std::ofstream(huge_jpeg, std::ios::binary) << jpeg_saying(9000, 5000);
  // The largest sides a PNG header can hold, whose product does not fit in 64 bits.
  const std::string widest_png = (scratch_ / "widest.png").string();
  std::ofstream(widest_png, std::ios::binary) << png_header(0xffffffff, 0xffffffff);
  const std::string too_large = ": pictures of at most 40 million pixels are shown\n";
  expect_failures({
      {{"face", "--image", huge_png}, 1, "molk_demo: " + huge_png + " is 20000x20000" + too_large},
      {{"card", "--image", huge_jpeg}, 1, "molk_demo: " + huge_jpeg + " is 9000x5000" + too_large},
      {{"photo", "--image", widest_png},
       1,
       "molk_demo: " + widest_png + " is 4294967295x4294967295" + too_large},
      {{"--video", "/nonexistent/clip.avi"}, 1, "molk_demo: no such file: /nonexistent/clip.avi\n"},
      {{"card", "--image", "/nonexistent/card.png"},
       1,
       "molk_demo: no such file: /nonexistent/card.png\n"},
      {{"--deny", "camera"}, 1, "molk_demo: camera access denied\n"},
      {{"--deny", "microphone"}, 1, "molk_demo: microphone access denied\n"},
      {{"--camera", "/dev/video-none"}, 1, "molk_demo: camera /dev/video-none cannot be opened: "},
      {{"--seconds", "0"}, 2, "molk_demo: invalid value: --seconds 0 ("},
      {{"selfie"}, 2, "molk_demo: unknown argument: selfie ("},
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
    expect_failure(wait(started), 128 + c.signal, c.line);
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
  expect_failure(run, 1, "molk_demo: the card model cannot be used: ");
  EXPECT_NE(run.err.find("Failed to create the interpreter with error: "), std::string::npos)
      << run.err;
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
