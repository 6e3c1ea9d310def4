/*
 * Runs capture sessions on simulated devices and checks what reaches the output delegates. The
 * tests cover frame numbering, sizes and formats, back-pressure from a small buffer pool, the
 * paced media clock, failed starts, failing sources, interruptions, reconfiguration while running
 * and the preview layer's picture. Most tests use the SessionCapture fixture, which configures the
 * session in one bracket and records delegate calls and session notices. Frames come from
 * sim::emit, or for a paced camera from advancing the simulated clock. Tests wait with settle() or
 * wait_for() before reading what was delivered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <latch>

#include <opencv2/core.hpp>

#include <plat/capture/connection.h>
#include <plat/capture/preview_layer.h>
#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/gfx/opencv_bridge.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/test_movies.h>

#include "notice_log.h"

namespace plat::capture {
namespace {

// Assumes the buffer came from a simulated camera, with an integer sim.frame_index attachment
// giving its capture number.
int64_t frame_index(const media::SampleBufferRef& buffer) {
  return *buffer->attachment("sim.frame_index")->as_int();
}

std::vector<int64_t> frame_indices(const std::vector<media::SampleBufferRef>& buffers) {
  std::vector<int64_t> indices;
  for (const auto& b : buffers) indices.push_back(frame_index(b));
  return indices;
}

// Fixture holding one session, one video and one audio data output, a recording delegate with its
// serial queue, and a log of the session's notices.
class SessionCapture : public testing::CaptureTest {
 protected:
  // A session on `camera` (and the microphone when asked) whose data outputs deliver to
  // `delegate_` on `delegate_queue_`.
  void set_up(DevicePtr camera, bool with_microphone = false) {
    // The bracket makes the preset, inputs, outputs and delegates take effect together at the
    // commit.
    session_->begin_configuration();
    session_->set_preset(Preset::hd1280x720());
    // A null camera leaves the session without video input.
    if (camera) session_->add_input(*DeviceInput::make(camera));
    video_->set_delegate(delegate_, delegate_queue_);
    session_->add_output(video_);
    if (with_microphone) {
      session_->add_input(*DeviceInput::make(microphone()));
      audio_->set_delegate(delegate_, delegate_queue_);
      session_->add_output(audio_);
    }
    session_->commit_configuration();
  }

  const SessionPtr session_ = Session::make();
  const std::shared_ptr<VideoDataOutput> video_ = VideoDataOutput::make();
  const std::shared_ptr<AudioDataOutput> audio_ = AudioDataOutput::make();
  const std::shared_ptr<testing::RecordingDelegate> delegate_ =
      std::make_shared<testing::RecordingDelegate>();
  const dispatch::QueueRef delegate_queue_ = dispatch::Queue::serial("test.delegate");
  // Declared after session_ because members are built in declaration order, and the log subscribes
  // through session_.get().
  NoticeLog notices_{session_.get()};
};

TEST_F(SessionCapture, SyntheticFramesArriveNumberedInOrderAtThePresetSize) {
  // With the microphone as well, video and audio buffers reach the same delegate; they are told
  // apart by media type below.
  set_up(back_camera(), true);
  session_->start_running();
  ASSERT_TRUE(session_->is_running());
  // start_running returns with the started notice already posted.
  EXPECT_EQ(notices_.names(), std::vector<std::string>{started});
  sim::emit(*back_camera(), 5);
  sim::emit(*microphone(), 2);
  ASSERT_TRUE(settle());
  std::vector<media::SampleBufferRef> frames, audio;
  for (const auto& b : delegate_->buffers())
    (b->media_type() == media::MediaType::video ? frames : audio).push_back(b);
  // Five emitted frames arrive numbered from zero in capture order, with none dropped or
  // reordered.
  EXPECT_EQ(frame_indices(frames), (std::vector<int64_t>{0, 1, 2, 3, 4}));
  for (const auto& frame : frames) {
    const auto pixels = frame->image_buffer();
    ASSERT_NE(pixels, nullptr);
    // The hd1280x720 preset fixes the frame size.
    EXPECT_EQ(pixels->width(), 1280);
    EXPECT_EQ(pixels->height(), 720);
    EXPECT_EQ(pixels->format(), gfx::PixelFormat::bgra32);
    EXPECT_EQ(frame->format_description()->video_dimensions(), (media::Dimensions{1280, 720}));
  }
  // Each emit on the microphone gives one block of 1024 samples at 44100 Hz.
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0]->sample_count(), 1024);
  EXPECT_EQ(audio[0]->format_description()->audio_description()->sample_rate, 44100);
  // Every callback ran on the queue passed to set_delegate.
  EXPECT_TRUE(delegate_->all_on_delegate_queue());
  session_->stop_running();
  // stop_running posts the stopped notice before it returns.
  EXPECT_EQ(notices_.names(), (std::vector<std::string>{started, stopped}));
}

TEST_F(SessionCapture, NoBufferReachesTheDelegateAfterStopRunningReturned) {
  set_up(back_camera());
  session_->start_running();
  // The latch blocks the delegate queue, so deliveries for the emitted frames queue up behind it.
  std::latch release(1);
  delegate_queue_->async([&] { release.wait(); });
  sim::emit(*back_camera(), 4);
  // Stopping waits for the capture queue, so the four frames wait on the delegate queue by then.
  session_->stop_running();
  // Released only after stop_running has returned. The queued deliveries then run but must hand
  // nothing to the delegate.
  release.count_down();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(delegate_->buffers().empty());
  // A new run delivers again, from the first frame it captures.
  session_->start_running();
  sim::emit(*back_camera(), 1);
  ASSERT_TRUE(delegate_->wait_for(1));
}

// Keeps every frame until told to let them go.
class HoldingDelegate : public SampleBufferDelegate {
 public:
  // Called on the delegate queue while the test reads indices() from its own thread, hence the
  // mutex. Each held buffer stays out of the output's pool.
  void did_output(Output&, media::SampleBufferRef buffer, Connection&) override {
    std::lock_guard lock(mutex_);
    held_.push_back(buffer);
    indices_.push_back(frame_index(buffer));
  }
  // Drops the held buffers so their storage can go back to the pool, but keeps the record of
  // indices.
  void let_go() {
    std::lock_guard lock(mutex_);
    held_.clear();
  }
  std::vector<int64_t> indices() const {
    std::lock_guard lock(mutex_);
    return indices_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<media::SampleBufferRef> held_;
  std::vector<int64_t> indices_;
};

TEST_F(SessionCapture, ASlowConsumerHoldsCaptureBackWithoutLosingAFrame) {
  set_up(back_camera());
  const auto holder = std::make_shared<HoldingDelegate>();
  video_->set_delegate(holder, delegate_queue_);
  // Only two buffers in the pool. Once the delegate holds both, capture cannot fill a third.
  video_->set_pool_size(2);
  session_->start_running();
  sim::emit(*back_camera(), 5);
  ASSERT_TRUE(settle());
  // Of five emitted frames only 0 and 1 got buffers; frames 2 to 4 wait rather than being dropped.
  EXPECT_EQ(holder->indices(), (std::vector<int64_t>{0, 1}));
  holder->let_go();
  ASSERT_TRUE(settle());
  // Releasing two buffers lets exactly two more frames through, 2 and 3. The last release brings
  // frame 4, so all five arrive in order.
  EXPECT_EQ(holder->indices(), (std::vector<int64_t>{0, 1, 2, 3}));
  holder->let_go();
  ASSERT_TRUE(settle());
  EXPECT_EQ(holder->indices(), (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

TEST_F(SessionCapture, APacedCameraFollowsTheMediaClock) {
  // Installs the standard devices with paced emission, so frames follow the simulated media clock.
  auto devices = sim::standard_devices(Emission::paced);
  sim::Registry::install(devices);
  set_up(back_camera());
  video_->set_pool_size(64);  // the recording delegate keeps every frame
  session_->start_running();
  ASSERT_TRUE(delegate_->wait_for(1));  // the first frame at the start
  // Frames are due every 1/30 s: 29 more before 29.5/30 s.
  clock::sim::advance(29.5 / 30);
  // Frames fall due at 0, 1/30, …, 29/30 s. Stopping half a period short of 30/30 s gives exactly
  // 30 frames without landing on a due time.
  ASSERT_TRUE(delegate_->wait_for(30));
  ASSERT_TRUE(settle());
  // Settling after the wait shows that no extra frame slipped through.
  EXPECT_EQ(delegate_->buffers().size(), 30u);
  session_->stop_running();
}

TEST_F(SessionCapture, AFailedStartPostsARuntimeErrorAndThenTheStoppedNotice) {
  const std::string movie = sandbox() + "/movie.mp4";
  // Each case arranges one failure and names the notices the session must post and the error codes
  // they carry.
  const struct {
    const char* name;
    // Before the camera's input is made, and after.
    std::function<void()> arrange;
    std::function<void()> before_start;
    std::vector<std::string> notices;
    std::vector<int> codes;
  } cases[] = {
      {"refused with a code", [] { sim::fail_start_running(true, -11837); }, [] {},
       {runtime_error, stopped}, {-11837}},
      {"refused silently", [] { sim::fail_start_running(true); }, [] {}, {stopped}, {}},
      // Last: the registry keeps the camera whose movie is gone.
      {"a movie gone when the session starts",
       [&] {
         // A 0.2 s test pattern movie exists when the file camera is installed and its input made;
         // before_start then deletes it.
         ASSERT_TRUE(testing::make_test_pattern_movie(movie, 0.2));
         sim::Registry::install(
             {DeviceSpec::camera("file", Position::back, file_camera(movie, Mount::as_sensor))});
       },
       [&] { ASSERT_TRUE(std::filesystem::remove(movie)); },
       {runtime_error, stopped},
       {static_cast<int>(ErrorCode::source_unavailable)}},
  };
  // Each case gets a fresh session and notice log, so notices from one case never count in the
  // next.
  for (const auto& c : cases) {
    c.arrange();
    const auto session = Session::make();
    NoticeLog log(session.get());
    // In the last case this is the file camera just installed.
    const auto camera = sim::Registry::devices().front();
    session->add_input(*DeviceInput::make(camera));
    c.before_start();
    // start_running returns with the failure already reported: the session is not running and the
    // notices are posted.
    session->start_running();
    EXPECT_FALSE(session->is_running()) << c.name;
    EXPECT_EQ(log.names(), c.notices) << c.name;
    EXPECT_EQ(log.error_codes(), c.codes) << c.name;
    // Clears the forced refusal so it does not carry into the next case.
    sim::fail_start_running(false);
  }
}

// Gives two frames, then fails.
class FailingSource : public VideoSource {
 public:
  base::Status open(const FrameRequest&) override { return {}; }
  // The post-increment tests the count before reading. Reads 1 and 2 fill the picture with 1 and 2
  // and return those numbers. The third read sees 2 and fails.
  base::Result<SourceFrame> read_into(cv::Mat& picture) override {
    if (reads_++ == 2) return base::Error("test", 1, "unplugged");
    picture.setTo(cv::Scalar::all(reads_));
    return SourceFrame{reads_};
  }
  void close() override {}
  bool is_live() const override { return true; }

 private:
  int reads_ = 0;
};

TEST_F(SessionCapture, ASourceThatFailsStopsTheSessionWithARuntimeError) {
  // The factory lambda builds a new FailingSource with its count at zero, so a later start reads
  // successfully again.
  auto spec = DeviceSpec::camera("flaky", Position::back,
                                 [] { return std::make_unique<FailingSource>(); });
  // Manual emission, so exactly three reads happen: two frames, then the failure.
  spec.emission = Emission::manual;
  sim::Registry::install({spec});
  const auto camera = sim::Registry::device("flaky");
  set_up(camera);
  session_->start_running();
  sim::emit(*camera, 3);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(session_->is_running());
  // The failure stops the session by itself, posting runtime_error before stopped.
  EXPECT_EQ(notices_.names(), (std::vector<std::string>{started, runtime_error, stopped}));
  EXPECT_EQ(delegate_->buffers().size(), 2u);
  // A later start opens a fresh source.
  session_->start_running();
  EXPECT_TRUE(session_->is_running());
  sim::emit(*camera, 1);
  // The fresh source's first read succeeds, bringing the delegate's total to three.
  ASSERT_TRUE(delegate_->wait_for(3));
}

TEST_F(SessionCapture, AnInterruptionPausesTheFrames) {
  set_up(back_camera());
  session_->start_running();
  // Frames emitted during the interruption are dropped, not held: none arrive after settling, and
  // only the two emitted after it ends are awaited.
  sim::interrupt(*session_);
  EXPECT_TRUE(session_->is_interrupted());
  sim::emit(*back_camera(), 2);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(delegate_->buffers().empty());
  sim::end_interruption(*session_);
  sim::emit(*back_camera(), 2);
  ASSERT_TRUE(delegate_->wait_for(2));
  sim::post_runtime_error(*session_, -11837);
  // Unlike a failing source, a posted runtime error leaves the session running.
  EXPECT_TRUE(session_->is_running());
  EXPECT_EQ(notices_.names(),
            (std::vector<std::string>{started, interrupted, interruption_ended, runtime_error}));
  EXPECT_EQ(notices_.error_codes(), std::vector<int>{-11837});
}

TEST_F(SessionCapture, AnEmptySessionRunsAndPostsItsNotices) {
  // A session with no inputs or outputs still starts, runs and posts both notices.
  session_->start_running();
  EXPECT_TRUE(session_->is_running());
  session_->stop_running();
  EXPECT_EQ(notices_.names(), (std::vector<std::string>{started, stopped}));
}

TEST_F(SessionCapture, AReconfigurationWhileRunningReopensAtTheNewFormat) {
  set_up(back_camera());
  session_->start_running();
  // Changing the preset outside a bracket while running reopens the camera at 640 x 480, with no
  // stopped or started notice.
  session_->set_preset(Preset::vga640x480());
  sim::emit(*back_camera(), 1);
  ASSERT_TRUE(delegate_->wait_for(1));
  EXPECT_EQ(delegate_->buffers()[0]->image_buffer()->width(), 640);
  EXPECT_EQ(notices_.names(), std::vector<std::string>{started});
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because cv::norm needs matching matrices. A zero infinity
  // norm means every element is equal.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST_F(SessionCapture, ThePreviewShowsTheNewestFrameTurnedAndMirroredAsItsConnectionSays) {
  // The front camera's preview is mirrored automatically. Automatic mirroring is turned off on
  // both connections below so the cases can set it.
  set_up(front_camera());
  const auto layer = PreviewLayer::make();
  // No picture before a session is attached, and none while running until the first frame arrives.
  EXPECT_FALSE(layer->picture());
  layer->set_session(session_);
  session_->start_running();
  EXPECT_FALSE(layer->picture());

  // The synthetic camera's frame index strip sits in one corner, so every turn and flip shows.
  struct Case {
    VideoOrientation orientation;
    bool mirrored;
    // The data connection mirrors the frames it delivers.
    bool data_mirrored;
    int rotation;  // a cv::RotateFlags value, or -1 for none
  };
  const std::vector<Case> cases = {
      {VideoOrientation::portrait, true, false, cv::ROTATE_90_CLOCKWISE},
      {VideoOrientation::portrait, false, true, cv::ROTATE_90_CLOCKWISE},
      {VideoOrientation::portrait_upside_down, false, false, cv::ROTATE_90_COUNTERCLOCKWISE},
      {VideoOrientation::landscape_right, false, true, -1},
      {VideoOrientation::landscape_left, true, false, cv::ROTATE_180},
  };
  // The layer's own connection and the data output's connection, each with its own orientation and
  // mirroring.
  const auto preview = layer->connection();
  const auto data = video_->connection(media::MediaType::video);
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(data, nullptr);
  // While automatic adjustment is on, set_mirrored has no effect, so both connections are switched
  // to manual.
  preview->set_automatically_adjusts_mirroring(false);
  data->set_automatically_adjusts_mirroring(false);
  // Counts deliveries across cases, because the recording delegate keeps every buffer.
  size_t delivered = 0;
  for (const Case& c : cases) {
    // Tags failures by orientation and mirroring, packed into one number.
    SCOPED_TRACE(static_cast<int>(c.orientation) * 10 + c.mirrored);
    layer->set_video_orientation(c.orientation);
    layer->set_mirrored(c.mirrored);
    data->set_mirrored(c.data_mirrored);
    sim::emit(*front_camera(), 1);
    ASSERT_TRUE(delegate_->wait_for(++delivered));
    // Rebuilds the expected picture from the delivered frame. The data mirroring is undone first
    // to recover the sensor frame, then the preview's turn and mirroring are applied. The preview
    // therefore must not depend on how the data connection delivers.
    cv::Mat expected = testing::frame_rgba(delegate_->buffers().back());
    if (c.data_mirrored) cv::flip(expected, expected, 1);
    if (c.rotation >= 0) cv::rotate(expected, expected, c.rotation);
    // The preview flip comes after the turn, so it swaps the displayed left and right, not the
    // sensor's.
    if (c.mirrored) cv::flip(expected, expected, 1);
    // The newest frame must already be shown by the time the delegate has it.
    const auto picture = layer->picture();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(same_pixels(gfx::to_mat(*picture, true), expected));
  }

  // A disabled connection freezes the picture: the next frame is not shown.
  const cv::Mat frozen = gfx::to_mat(*layer->picture(), true);
  preview->set_enabled(false);
  sim::emit(*front_camera(), 1);
  ASSERT_TRUE(delegate_->wait_for(++delivered));
  // The extra frame still reaches the data delegate; only the preview stays frozen.
  EXPECT_TRUE(same_pixels(gfx::to_mat(*layer->picture(), true), frozen));

  // Without a camera the layer shows nothing.
  session_->stop_running();
  // Stopping and removing the only input leaves the layer with no picture at all, not the last
  // frame shown.
  session_->remove_input(session_->inputs().front());
  EXPECT_FALSE(layer->picture());
}

}  // namespace
}  // namespace plat::capture
