// Real sources that fail: device nodes that are missing or no camera, files that are no movie,
// movies damaged in the middle, played from a file and as a live input, and the reason each
// failure carries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/capture/sources.h>
#include <plat/clock/sim.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/test_movies.h>

#include "frame_counter.h"
#include "notice_log.h"

namespace plat::capture {
namespace {

class FailingSources : public testing::CaptureTest {
 protected:
  std::string movie(const std::string& name, double seconds) {
    const std::string path = sandbox() + "/" + name;
    EXPECT_TRUE(testing::make_test_pattern_movie(path, seconds));
    return path;
  }

  // Runs a session on a manual camera made from `source` and emits one frame at a time, a frame
  // time apart, until the session stops (at most `most` frames). Returns the frames delivered.
  // `before_start` runs once the camera's input is made.
  size_t play_until_stopped(VideoSourceFactory source, int most,
                            const std::function<void()>& before_start = nullptr) {
    auto spec = DeviceSpec::camera("camera", Position::back, std::move(source));
    spec.emission = Emission::manual;
    spec.formats = {Format::sized(160, 120)};
    sim::Registry::install({spec});
    const auto camera = sim::Registry::devices().front();
    session_ = Session::make();
    notices_ = std::make_unique<NoticeLog>(session_.get());
    const auto output = VideoDataOutput::make();
    const auto counter = std::make_shared<FrameCounter>();
    output->set_delegate(counter, dispatch::Queue::serial("test.frames"));
    const auto input = DeviceInput::make(camera);
    EXPECT_TRUE(input.ok());
    if (!input) return 0;
    session_->add_input(*input);
    session_->add_output(output);
    if (before_start) before_start();
    session_->start_running();
    for (int i = 0; i < most && session_->is_running(); ++i) {
      clock::sim::advance(1.0 / 30);
      sim::emit(*camera, 1);
      EXPECT_TRUE(settle());
    }
    EXPECT_FALSE(session_->is_running());
    return counter->count();
  }

  std::shared_ptr<Session> session_;
  std::unique_ptr<NoticeLog> notices_;
};

TEST_F(FailingSources, ACameraThatCannotBeOpenedGetsNoInput) {
  const std::string not_a_movie = sandbox() + "/notes.txt";
  std::ofstream(not_a_movie) << "not a movie\n";
  const std::string sound = sandbox() + "/sound.wav";
  ASSERT_TRUE(testing::make_sound_only_file(sound, 0.2));
  const struct {
    const char* name;
    VideoSourceFactory source;
    const char* why;  // a part of the reason; none when the input opens
  } cases[] = {
      {"a missing node", device_camera("v4l2", "/dev/video9", Mount::as_sensor), "/dev/video9"},
      {"a node that is no camera", device_camera("v4l2", "/dev/null", Mount::as_sensor),
       "not a video capture device"},
      {"an unknown filter", device_camera("lavfi", "no_such_filter", Mount::as_sensor), "no_such_filter"},
      {"a missing file", file_camera(sandbox() + "/none.mp4", Mount::as_sensor), "none.mp4"},
      {"a file that is no movie", file_camera(not_a_movie, Mount::as_sensor), "notes.txt"},
      {"a sound file", file_camera(sound, Mount::as_sensor), "no video track"},
      {"a filter graph of sound", device_camera("lavfi", "anullsrc", Mount::as_sensor), "no video track"},
      {"a filter graph", device_camera("lavfi", "testsrc2=size=160x120:rate=30", Mount::as_sensor), nullptr},
      {"a movie", file_camera(movie("movie.mp4", 0.2), Mount::as_sensor), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Registry::install({DeviceSpec::camera("camera", Position::back, c.source)});
    const auto input = DeviceInput::make(sim::Registry::devices().front());
    EXPECT_EQ(input.ok(), c.why == nullptr);
    if (!input && c.why) {
      EXPECT_EQ(input.error().code, static_cast<int>(ErrorCode::source_unavailable));
      EXPECT_NE(input.error().description.find(c.why), std::string::npos) << input.error().description;
    }
  }
}

// The movie is there when the input is made and gone when the session opens it.
TEST_F(FailingSources, AFailedStartCarriesTheSourcesReason) {
  const std::string path = movie("gone.mp4", 0.2);
  EXPECT_EQ(play_until_stopped(file_camera(path, Mount::as_sensor), 1,
                               [&] { ASSERT_TRUE(std::filesystem::remove(path)); }),
            0u);
  EXPECT_EQ(notices_->names(), (std::vector<std::string>{runtime_error, stopped}));
  ASSERT_EQ(notices_->error_descriptions().size(), 1u);
  EXPECT_NE(notices_->error_descriptions()[0].find("gone.mp4"), std::string::npos)
      << notices_->error_descriptions()[0];
}

TEST_F(FailingSources, AShortMovieEndsAsEndedAfterItsLastFrame) {
  const size_t frames = play_until_stopped(file_camera(movie("short.mp4", 0.5), Mount::as_sensor, false), 60);
  EXPECT_EQ(frames, 15u);
  EXPECT_EQ(notices_->error_codes(), std::vector<int>{static_cast<int>(ErrorCode::source_ended)});
}

// The middle of the movie data is noise: the file's reader skips the damaged packets and plays on
// to the end; a live input of the same bytes rides over a short damaged stretch, and a stretch of
// more than a second of failed reads ends it as failed, saying why.
TEST_F(FailingSources, DamagedPacketsAreSkippedAndOnlyALongRunOfThemStopsALiveSource) {
  const struct {
    const char* name;
    bool live;
    double from, to;
    ErrorCode stop;
    size_t at_least_frames;
  } cases[] = {
      {"file, a quarter damaged", false, 0.375, 0.625, ErrorCode::source_ended, 70},
      {"live, a short stretch damaged", true, 0.48, 0.52, ErrorCode::source_ended, 90},
      {"live, half damaged", true, 0.2, 0.7, ErrorCode::source_failed, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = movie("damaged.mp4", 4);
    ASSERT_TRUE(testing::damage_file(path, c.from, c.to));
    const auto source = c.live ? device_camera("mov", path, Mount::as_sensor)
                               : file_camera(path, Mount::as_sensor, false);
    const size_t frames = play_until_stopped(source, 200);
    EXPECT_GE(frames, c.at_least_frames);
    EXPECT_LT(frames, 120u);
    EXPECT_EQ(notices_->error_codes(), std::vector<int>{static_cast<int>(c.stop)});
    if (c.stop == ErrorCode::source_failed) {
      EXPECT_NE(notices_->error_descriptions().at(0).find("damaged"), std::string::npos)
          << notices_->error_descriptions().at(0);
    }
  }
}

}  // namespace
}  // namespace plat::capture
