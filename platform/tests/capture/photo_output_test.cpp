/*
 * Tests the photo output on a simulated session. StepLog records each of the five delegate
 * callbacks, the settings ID each carried, whether each ran on the output's queue, and the
 * finished photos with their errors. Tests wait on its condition variable until enough captures
 * have finished, then read its public fields while holding its mutex. The fixture's start wires a
 * camera input, a recording video data output and the photo output at 1280 x 720 and starts
 * running. Frames are then emitted by hand and awaited before a capture, so the photo output has a
 * last frame to take.
 */
#include <plat/capture/photo_output.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <plat/capture/notices.h>
#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/imageio/sim.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/exif_probe.h>

#include "frame_counter.h"

namespace plat::capture {
namespace {

// Records the steps of photo captures, whether each came on the output's queue, and the
// finished photos with their errors.
class StepLog : public PhotoCaptureDelegate {
 public:
  // The first three steps go through record, which takes the lock. The last two take it
  // themselves, because they also push the photo and the errors under the same lock before calling
  // note.
  void will_begin_capture(PhotoOutput& output, const ResolvedPhotoSettings& s) override {
    record(output, "will begin", s);
  }
  void will_capture_photo(PhotoOutput& output, const ResolvedPhotoSettings& s) override {
    record(output, "will capture", s);
  }
  void did_capture_photo(PhotoOutput& output, const ResolvedPhotoSettings& s) override {
    record(output, "did capture", s);
  }
  void did_finish_processing_photo(PhotoOutput& output, const Photo& photo,
                                   const std::optional<base::Error>& error) override {
    std::lock_guard lock(mutex_);
    photos.push_back(photo);
    processing_errors.push_back(error);
    note(output, "did finish processing", photo.resolved_settings);
  }
  // The size of capture_errors counts the finished captures, and wait_for_captures watches it.
  void did_finish_capture(PhotoOutput& output, const ResolvedPhotoSettings& s,
                          const std::optional<base::Error>& error) override {
    std::lock_guard lock(mutex_);
    capture_errors.push_back(error);
    note(output, "did finish capture", s);
  }

  // Waits (real time, a minute at most) until `count` captures finished.
  bool wait_for_captures(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each notify from note; the call returns false if a minute
    // passes first.
    return finished_.wait_for(lock, std::chrono::minutes(1),
                              [&] { return capture_errors.size() >= count; });
  }

  // The mutex is public so that tests can hold it while they read the fields below.
  std::mutex mutex_;
  std::vector<std::string> steps;
  std::vector<int64_t> settings_ids;
  // Stays true only while every step has run on output.queue(); a single step on another queue
  // makes it false for good.
  bool all_on_output_queue = true;
  std::vector<Photo> photos;
  std::vector<std::optional<base::Error>> processing_errors;
  std::vector<std::optional<base::Error>> capture_errors;

 private:
  void record(PhotoOutput& output, const char* step, const ResolvedPhotoSettings& s) {
    std::lock_guard lock(mutex_);
    note(output, step, s);
  }
  void note(PhotoOutput& output, const char* step, const ResolvedPhotoSettings& s) {
    steps.emplace_back(step);
    settings_ids.push_back(s.unique_id);
    all_on_output_queue = all_on_output_queue && dispatch::current_queue() == output.queue();
    finished_.notify_all();
  }
  std::condition_variable finished_;
};

// Every capture is expected to pass through these steps in this order, including captures that
// fail.
const std::vector<std::string> five_steps{"will begin", "will capture", "did capture",
                                         "did finish processing", "did finish capture"};

class PhotoOutputTest : public testing::CaptureTest {
 protected:
  // A running session on `camera` with a video data output and the photo output.
  void start(DevicePtr camera) {
    // Bracketing the preset, the input and both outputs in one configuration applies them together
    // before the session starts.
    session_->begin_configuration();
    session_->set_preset(Preset::hd1280x720());
    session_->add_input(*DeviceInput::make(camera));
    video_->set_delegate(frames_, dispatch::Queue::serial("test.frames"));
    session_->add_output(video_);
    session_->add_output(photo_);
    session_->commit_configuration();
    session_->start_running();
    ASSERT_TRUE(session_->is_running());
  }

  const SessionPtr session_ = Session::make();
  const std::shared_ptr<VideoDataOutput> video_ = VideoDataOutput::make();
  const std::shared_ptr<PhotoOutput> photo_ = PhotoOutput::make();
  const std::shared_ptr<testing::RecordingDelegate> frames_ =
      std::make_shared<testing::RecordingDelegate>();
  const std::shared_ptr<StepLog> log_ = std::make_shared<StepLog>();
};

TEST_F(PhotoOutputTest, PhotoOfTheLastFrameComesThroughFiveStepsInOrderOnTheOutputQueue) {
  // The metadata is attached to every frame, and the photo is expected to carry it alongside
  // Orientation 1.
  sim::attach_to_frames("TIFF", base::Dict{{"Software", "camera firmware"}});
  start(back_camera());
  sim::emit(*back_camera(), 3);
  ASSERT_TRUE(frames_->wait_for(3));
  // The capture comes after three frames have arrived, so the photo should be of the third and
  // last.
  const auto settings = PhotoSettings::with_format({{"codec", "hvc1"}});
  photo_->capture_photo(settings, log_);
  ASSERT_TRUE(log_->wait_for_captures(1));

  std::lock_guard lock(log_->mutex_);
  EXPECT_EQ(log_->steps, five_steps);
  EXPECT_TRUE(log_->all_on_output_queue);
  // All five steps carry the unique ID of the settings passed to capture_photo.
  EXPECT_EQ(log_->settings_ids, std::vector<int64_t>(5, settings.unique_id()));
  EXPECT_FALSE(log_->processing_errors[0].has_value());
  EXPECT_FALSE(log_->capture_errors[0].has_value());
  const Photo& photo = log_->photos[0];
  // The photo's dimensions follow the session's hd1280x720 preset.
  EXPECT_EQ(photo.resolved_settings.photo_dimensions, (media::Dimensions{1280, 720}));
  EXPECT_EQ(photo.metadata, (base::Dict{{"TIFF", base::Dict{{"Software", "camera firmware"}}},
                                       {"Orientation", 1}}));
  EXPECT_FALSE(photo.portrait_matte.has_value());
  ASSERT_TRUE(photo.file_data.has_value());
  const auto picture = gfx::Image::from_data(*photo.file_data);
  ASSERT_TRUE(picture.has_value());
  const cv::Mat expected = testing::frame_rgba(frames_->buffers().back());
  const cv::Mat taken = gfx::to_mat(*picture);
  ASSERT_EQ(taken.size(), expected.size());
  // The synthetic picture is a fine checkerboard, whose colour edges JPEG smooths: compare the
  // mean of every 8 x 8 block, which JPEG keeps.
  cv::Mat taken_blocks, expected_blocks;
  // 160 is 1280 / 8 and 90 is 720 / 8, so area resampling leaves one averaged pixel per block.
  cv::resize(taken, taken_blocks, {160, 90}, 0, 0, cv::INTER_AREA);
  cv::resize(expected, expected_blocks, {160, 90}, 0, 0, cv::INTER_AREA);
  // The L1 norm divided by the element count is the mean absolute difference per block channel,
  // which must stay under 8.
  EXPECT_LT(cv::norm(taken_blocks, expected_blocks, cv::NORM_L1) / expected_blocks.total(), 8);
  // The photo's top-left 300 x 60 strip must lie closer to the last frame than to the first, which
  // shows the photo was taken from the last frame.
  cv::Mat other_frame = testing::frame_rgba(frames_->buffers().front());
  EXPECT_GT(cv::norm(taken(cv::Rect(0, 0, 300, 60)), other_frame(cv::Rect(0, 0, 300, 60)),
                     cv::NORM_L1),
            cv::norm(taken(cv::Rect(0, 0, 300, 60)), expected(cv::Rect(0, 0, 300, 60)),
                     cv::NORM_L1));
}

TEST_F(PhotoOutputTest, TheFileDataCarriesTheTiffEntriesAndTheOrientationOfTheStoredPicture) {
  struct Case {
    VideoOrientation orientation;
    bool mirrored;
    int exif;
  };
  // Landscape right, unmirrored, stores EXIF orientation 1. Portrait stores 6, and landscape left,
  // mirrored, stores 4.
  const Case cases[] = {{VideoOrientation::landscape_right, false, 1},
                        {VideoOrientation::portrait, false, 6},
                        {VideoOrientation::landscape_left, true, 4}};
  sim::attach_to_frames("TIFF", base::Dict{{"Software", "camera firmware"}});
  start(back_camera());
  sim::emit(*back_camera(), 1);
  ASSERT_TRUE(frames_->wait_for(1));
  const auto connection = photo_->connection(media::MediaType::video);
  ASSERT_TRUE(connection);
  // Automatic mirroring is turned off so that each case sets mirroring explicitly.
  connection->set_automatically_adjusts_mirroring(false);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.exif);
    connection->set_video_orientation(c.orientation);
    connection->set_mirrored(c.mirrored);
    photo_->capture_photo(PhotoSettings::default_settings(), log_);
    // Captures accumulate in the one log_, so case i waits for i + 1 captures and reads photos[i].
    ASSERT_TRUE(log_->wait_for_captures(i + 1));
    std::lock_guard lock(log_->mutex_);
    const Photo& photo = log_->photos[i];
    ASSERT_TRUE(photo.file_data.has_value());
    EXPECT_EQ(std::make_pair(testing::exif_text(*photo.file_data, EXIF_TAG_SOFTWARE),
                             testing::exif_orientation(*photo.file_data)),
              std::make_pair(std::string("camera firmware"), c.exif));
    // The picture is stored as the sensor gave it; a decoder that applies the orientation
    // shows it turned.
    const cv::Mat stored = cv::imdecode(
        cv::Mat(1, static_cast<int>(photo.file_data->size()), CV_8U,
                const_cast<uint8_t*>(photo.file_data->data())),
        cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    EXPECT_EQ(stored.size(), cv::Size(1280, 720));
    const auto shown = gfx::Image::from_data(*photo.file_data);
    ASSERT_TRUE(shown.has_value());
    // Only EXIF 6 turns the shown picture to 720 x 1280; orientations 1 and 4 keep it at 1280 x
    // 720.
    EXPECT_EQ(gfx::to_mat(*shown).size(),
              c.exif == 6 ? cv::Size(720, 1280) : cv::Size(1280, 720));
  }
}

TEST_F(PhotoOutputTest, WithoutAFrameThePhotoHasNoFileDataAndTheLastStepsCarryTheError) {
  struct Case {
    const char* what;
    bool running;
  };
  // The running case uses the fixture's photo_ with no frame emitted, while the other uses a fresh
  // output in no session. Both must still pass through all five steps and end in photo_no_frame.
  for (const Case c : {Case{"running, nothing captured yet", true},
                       Case{"not in a session", false}}) {
    SCOPED_TRACE(c.what);
    const auto output = PhotoOutput::make();
    auto log = std::make_shared<StepLog>();
    if (c.running) {
      start(back_camera());
      photo_->capture_photo(PhotoSettings::default_settings(), log);
    } else {
      output->capture_photo(PhotoSettings::default_settings(), log);
    }
    ASSERT_TRUE(log->wait_for_captures(1));
    std::lock_guard lock(log->mutex_);
    EXPECT_EQ(log->steps, five_steps);
    EXPECT_FALSE(log->photos[0].file_data.has_value());
    ASSERT_TRUE(log->processing_errors[0].has_value());
    EXPECT_EQ(log->processing_errors[0]->code, static_cast<int>(ErrorCode::photo_no_frame));
    // The same error is reported both when processing finishes and when the capture finishes.
    EXPECT_EQ(log->capture_errors[0], log->processing_errors[0]);
  }
}

TEST_F(PhotoOutputTest, FailedEncodingLeavesTheFileDataOutAndReportsIt) {
  start(back_camera());
  sim::emit(*back_camera(), 1);
  ASSERT_TRUE(frames_->wait_for(1));
  // Only the first capture's encoding fails and the second succeeds. The reset after waiting
  // restores normal encoding.
  imageio::sim::fail_next_jpeg_encodes(1);
  photo_->capture_photo(PhotoSettings::default_settings(), log_);
  photo_->capture_photo(PhotoSettings::default_settings(), log_);
  ASSERT_TRUE(log_->wait_for_captures(2));
  imageio::sim::reset();
  std::lock_guard lock(log_->mutex_);
  EXPECT_FALSE(log_->photos[0].file_data.has_value());
  ASSERT_TRUE(log_->capture_errors[0].has_value());
  EXPECT_EQ(log_->capture_errors[0]->code, static_cast<int>(ErrorCode::photo_encoding_failed));
  EXPECT_TRUE(log_->photos[1].file_data.has_value());
  EXPECT_FALSE(log_->capture_errors[1].has_value());
}

TEST_F(PhotoOutputTest, KeptFrameDoesNotStarveTheVideoOutput) {
  const auto counter = std::make_shared<FrameCounter>();
  // With a pool of one buffer, three frames arrive only if each buffer comes back before the next,
  // including the frame the photo output keeps as its last.
  video_->set_pool_size(1);
  start(back_camera());
  video_->set_delegate(counter, dispatch::Queue::serial("test.counter"));
  sim::emit(*back_camera(), 3);
  EXPECT_TRUE(counter->wait_for(3));
}

TEST_F(PhotoOutputTest, StoppingTheSessionLetsTheLastFrameGo) {
  start(back_camera());
  sim::emit(*back_camera(), 1);
  ASSERT_TRUE(frames_->wait_for(1));
  // Once the session has stopped, a capture gets no file data, so the kept frame is no longer
  // held.
  session_->stop_running();
  photo_->capture_photo(PhotoSettings::default_settings(), log_);
  ASSERT_TRUE(log_->wait_for_captures(1));
  std::lock_guard lock(log_->mutex_);
  EXPECT_FALSE(log_->photos[0].file_data.has_value());
}

TEST_F(PhotoOutputTest, ResolvedFlashModeFollowsTheCameraAndTheScene) {
  auto spec = DeviceSpec::camera("flash-camera", Position::back, synthetic_camera());
  spec.emission = Emission::manual;
  spec.capabilities.flash = true;
  // The second standard device is the one looked up below as "front-camera".
  sim::Registry::install({spec, sim::standard_devices(Emission::manual)[1]});
  struct Case {
    const char* camera;
    FlashMode asked;
    bool flash_scene;
    FlashMode resolved;
  };
  // Flash on with the flash camera resolves to on. Automatic follows the simulated scene. On with
  // the front camera resolves to off.
  const Case cases[] = {
      {"flash-camera", FlashMode::on, false, FlashMode::on},
      {"flash-camera", FlashMode::automatic, true, FlashMode::on},
      {"flash-camera", FlashMode::automatic, false, FlashMode::off},
      {"front-camera", FlashMode::on, false, FlashMode::off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.camera) + " " + std::to_string(static_cast<int>(c.asked)));
    const auto session = Session::make();
    const auto output = PhotoOutput::make();
    // These sessions are never started, and the capture still finishes with its flash mode
    // resolved.
    session->add_input(*DeviceInput::make(sim::Registry::device(c.camera)));
    session->add_output(output);
    sim::set_flash_scene(*output, c.flash_scene);
    auto settings = PhotoSettings::default_settings();
    settings.set_flash_mode(c.asked);
    auto log = std::make_shared<StepLog>();
    output->capture_photo(settings, log);
    ASSERT_TRUE(log->wait_for_captures(1));
    std::lock_guard lock(log->mutex_);
    EXPECT_EQ(log->photos[0].resolved_settings.flash_mode, c.resolved);
  }
}

TEST_F(PhotoOutputTest, ReleasedDelegateGetsNothing) {
  start(back_camera());
  sim::emit(*back_camera(), 1);
  ASSERT_TRUE(frames_->wait_for(1));
  auto log = std::make_shared<StepLog>();
  std::weak_ptr<StepLog> weak = log;
  // The latch blocks the output's queue, so none of the capture's callbacks can run before the log
  // is released.
  const auto gate = std::make_shared<std::latch>(1);
  photo_->queue()->async([gate] { gate->wait(); });
  photo_->capture_photo(PhotoSettings::default_settings(), log);
  // This drops the only strong reference. Once the queue drains, an expired weak pointer shows the
  // pending capture did not keep the delegate alive.
  log.reset();
  gate->count_down();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace plat::capture
