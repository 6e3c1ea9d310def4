// Face recording through the controller on the shared engine over the synthetic camera and
// microphone: the notices, the upright MP4 decoded back, the verdict and the failure cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <plat/av/sim.h>
#include <plat/capture/sim.h>
#include <plat/clock/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/sim.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/fs/sim.h>
#include <plat/log/log.h>
#include <plat/notify/center.h>
#include <plat/testing/capture_fixture.h>
#include <plat/testing/movie_probe.h>
#include <plat/testing/wait.h>
#include <plat/ui/application.h>
#include <plat/ui/sim.h>
#include <plat/ui/view.h>

#include <molk_zuzo/molkekyc.h>

#include "host_delegates.h"

namespace molk_zuzo {
namespace {

namespace capture = plat::capture;
using plat::dispatch::MainLoop;
using testing::Host;

const std::string face_video = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

// Recording with the real face detector: the synthetic camera shows no face.
class RecordingTest : public plat::testing::CaptureTest {
 protected:
  RecordingTest() { engine_->set_device_position(capture::Position::back); }
  ~RecordingTest() override {
    engine_->stop();
    settle();
    controller_.reset();
    settle();
    plat::av::sim::reset();
  }

  // A running session with sound, before the camera's and the microphone's first buffers.
  void start_before_first_frame(DetectType type = DetectType::face) {
    controller_ = MOLKEKYC::make({0, 0, 360, 640});
    host_ = Host::attached_to(*controller_);
    controller_->set_is_type(type);
    controller_->set_with_microphone_input(true);
    controller_->start_session();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(engine_->is_running());
  }

  // A running session with sound whose writer inputs are set up.
  void start(DetectType type = DetectType::face) {
    start_before_first_frame(type);
    capture::sim::emit(*microphone(), 1);
    capture::sim::emit(*back_camera(), 1);
    ASSERT_TRUE(settle());
  }

  // About `seconds` of capture: a frame's duration later, a microphone block and a camera frame.
  void capture_for(double seconds) {
    const int frames = static_cast<int>(seconds * 30);
    for (int i = 0; i < frames; ++i) {
      plat::clock::sim::advance(1.0 / 30);
      capture::sim::emit(*microphone(), 1);
      capture::sim::emit(*back_camera(), 1);
      ASSERT_TRUE(settle());
    }
  }

  // The end of the clip reaches the main queue, which then requests the export: turns the main
  // loop until the export is held (two minutes at most).
  static bool export_held(plat::av::sim::ExportGate& gate) {
    for (int turn = 0; turn < 1200; ++turn) {
      MainLoop::drain();
      if (gate.wait_until_held(0.1)) return true;
    }
    return false;
  }

  // A recording of about `seconds` in a running session, stopped, whose upright export `gate`
  // then holds.
  void record_until_export_held(double seconds, plat::av::sim::ExportGate& gate) {
    start();
    controller_->start_recording();
    capture_for(seconds);
    controller_->stop_recording();
    ASSERT_TRUE(export_held(gate));
  }

  // Rounds of: a recording stopped, its upright export held, the controller let go by the host
  // (after a tap to focus, which puts the focus ring in the preview, when `tap_first`), then the
  // export let go on. The export's completion then holds the controller's last reference, so the
  // controller ends on the export's thread while the main loop turns. Its views must still end
  // on the main thread: a view that ends elsewhere is dispatch misuse, which aborts the test
  // program. When the main queue runs what the ending controller hands it varies, hence rounds.
  void let_go_while_exporting(int rounds, bool tap_first) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      plat::av::sim::ExportGate gate({0.5});
      ASSERT_NO_FATAL_FAILURE(record_until_export_held(0.2, gate));
      const std::weak_ptr<plat::ui::View> preview = controller_->camera_preview();
      if (tap_first) {
        const size_t views = preview.lock()->subviews().size();
        plat::ui::sim::tap(*preview.lock(), {100, 200});
        MainLoop::drain();
        ASSERT_EQ(preview.lock()->subviews().size(), views + 1);
      }
      controller_.reset();
      ASSERT_FALSE(preview.expired());
      gate.release();
      ASSERT_TRUE(MainLoop::run_until([&] { return preview.expired(); }));
      ASSERT_TRUE(settle());
      // The export outlives the controller and writes the whole movie.
      EXPECT_TRUE(plat::testing::probe_movie(upright_path()));
      engine_->stop();
      ASSERT_TRUE(settle());
    }
  }

  static std::string upright_path() {
    return plat::fs::directory_url(plat::fs::Directory::documents)
        .appending("video_raw_rotate")
        .appending_extension("mp4")
        .path();
  }
  // Where the upright export writes until its file is whole.
  static std::string upright_partial_path() {
    return plat::fs::directory_url(plat::fs::Directory::documents)
        .appending(".video_raw_rotate-partial.mp4")
        .path();
  }

  const std::shared_ptr<CaptureEngine> engine_ = CaptureEngine::shared();
  std::shared_ptr<MOLKEKYC> controller_;
  std::shared_ptr<Host> host_;
};

// The back camera plays the film, as an upright phone would see it; the microphone gives a tone.
class FilmRecordingTest : public RecordingTest {
 protected:
  FilmRecordingTest() {
    auto camera = capture::DeviceSpec::camera("back-camera", capture::Position::back,
                                              capture::file_camera(face_video, capture::Mount::portrait_phone));
    camera.emission = capture::Emission::manual;
    auto microphone = capture::DeviceSpec::microphone("microphone", capture::synthetic_microphone(440));
    microphone.emission = capture::Emission::manual;
    capture::sim::Registry::install({camera, microphone});
  }
};

TEST_F(FilmRecordingTest, AFaceRecordingEndsWithAJudgedUprightMovieWithSound) {
  plat::log::sim::Capture console;
  plat::av::sim::ExportGate gate({0.5});
  ASSERT_NO_FATAL_FAILURE(record_until_export_held(1.2, gate));
  MainLoop::advance(0.25);
  gate.release();
  ASSERT_TRUE(settle());

  const auto names = host_->names();
  const auto first = [&](const std::string& name) { return std::find(names.begin(), names.end(), name); };
  ASSERT_NE(first("camera_did_finish_writing"), names.end());
  EXPECT_LT(first("camera_did_start_recording"), first("camera_did_update"));
  EXPECT_LT(first("camera_did_update"), first("camera_did_finish_recording"));
  EXPECT_LT(first("camera_did_finish_recording"), first("camera_progress_writing_record"));
  EXPECT_EQ(host_->count("camera_did_fail_recording"), 0u);
  EXPECT_EQ(host_->count("camera_will_start_writing"), 0u);

  const auto updates = host_->calls_named("camera_did_update");
  EXPECT_EQ(updates.front().seconds, 0);
  EXPECT_EQ(updates.back().seconds, 1);
  EXPECT_TRUE(std::is_sorted(updates.begin(), updates.end(),
                             [](const auto& a, const auto& b) { return a.seconds < b.seconds; }));
  const auto progress = host_->calls_named("camera_progress_writing_record");
  ASSERT_FALSE(progress.empty());
  for (const auto& p : progress) {
    EXPECT_TRUE(p.on_main);
    EXPECT_GE(p.progress, 0.0f);
    EXPECT_LE(p.progress, 1.0f);
  }

  const auto written = host_->calls_named("camera_did_finish_writing").at(0);
  EXPECT_TRUE(written.on_main);
  EXPECT_EQ(written.url->path(), upright_path());
  // The film shows a face, so samples with a face were collected; which frames the detector
  // took depends on its speed, so the verdict is checked against the one the samples gave.
  const auto printed = console.printed();
  EXPECT_NE(std::find(printed.begin(), printed.end(), "faceInvalids append true"), printed.end());
  std::optional<std::string> judged;
  for (const auto failure :
       {FaceError::invalid_face, FaceError::invalid_face_posture, FaceError::low_eyes_open_probability}) {
    if (std::find(printed.begin(), printed.end(), description(failure)) != printed.end())
      judged = description(failure);
  }
  EXPECT_EQ(written.face_error, judged);
  EXPECT_GT(host_->count("face_detection_result"), 30u);
  const auto movie = plat::testing::probe_movie(upright_path());
  ASSERT_TRUE(movie);
  ASSERT_TRUE(movie->video());
  EXPECT_EQ(movie->video()->width, 540);
  EXPECT_EQ(movie->video()->height, 960);
  EXPECT_TRUE(movie->audio());
  EXPECT_FALSE(plat::testing::decode_video_luma(upright_path()).empty());
}

TEST_F(RecordingTest, RecordingsWithoutAFaceAreJudgedInvalidFace) {
  for (const auto type : {DetectType::face, DetectType::id_card}) {
    SCOPED_TRACE(type == DetectType::face ? "face mode" : "card mode");
    start(type);
    controller_->start_recording();
    capture_for(0.5);
    controller_->stop_recording();
    ASSERT_TRUE(settle());
    const auto written = host_->calls_named("camera_did_finish_writing");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].face_error, description(FaceError::invalid_face));
    EXPECT_TRUE(plat::testing::probe_movie(upright_path()));
    engine_->stop();
    ASSERT_TRUE(settle());
  }
}

TEST_F(RecordingTest, TheSecondsOfARecordingAreWholeSecondsCutDown) {
  start();
  controller_->start_recording();
  capture_for(2.9);
  const auto updates = host_->calls_named("camera_did_update");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().seconds, 2);
  controller_->stop_recording();
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("camera_did_finish_writing"), 1u);
}

TEST_F(RecordingTest, AStopBeforeAnyFrameIsWrittenCannotSave) {
  start();
  controller_->start_recording();
  controller_->stop_recording();
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("camera_did_finish_recording"), 1u);
  const auto failures = host_->calls_named("camera_did_fail_recording");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].recording_error, RecordingError::could_not_saving());
  EXPECT_EQ(host_->count("camera_did_finish_writing"), 0u);
}

TEST_F(RecordingTest, ARecordingStartedBeforeTheFirstFrameRecordsFromThatFrame) {
  start_before_first_frame();
  controller_->start_recording();
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("camera_did_start_recording"), 0u);
  capture_for(0.5);
  EXPECT_EQ(host_->count("camera_did_start_recording"), 1u);
  controller_->stop_recording();
  ASSERT_TRUE(settle());
  EXPECT_EQ(host_->count("camera_did_finish_recording"), 1u);
  EXPECT_EQ(host_->count("camera_did_fail_recording"), 0u);
  ASSERT_EQ(host_->count("camera_did_finish_writing"), 1u);
  const auto movie = plat::testing::probe_movie(upright_path());
  ASSERT_TRUE(movie && movie->video() && movie->audio());
}

TEST_F(RecordingTest, AnEndBeforeTheFirstFrameLeavesNoClipToBeginLater) {
  for (const bool by_host : {true, false}) {
    SCOPED_TRACE(by_host ? "host's stop" : "controller released");
    start_before_first_frame();
    controller_->start_recording();
    const auto host = host_;
    if (by_host)
      controller_->stop_recording();
    else
      controller_.reset();
    capture_for(0.2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(host->count("camera_did_start_recording"), 0u);
    EXPECT_FALSE(engine_->session()->current_clip_has_started());
    if (by_host) {
      // Resolved as a recording that holds nothing.
      auto names = host->names();
      std::erase_if(names, [](const std::string& name) {
        return name.find("recording") == std::string::npos;
      });
      EXPECT_EQ(names, (std::vector<std::string>{"camera_did_finish_recording",
                                                 "camera_did_fail_recording"}));
      const auto failures = host->calls_named("camera_did_fail_recording");
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0].recording_error, RecordingError::could_not_saving());
    }
    engine_->stop();
    ASSERT_TRUE(settle());
  }
}

TEST_F(RecordingTest, AClipAnnouncedButNeverStartedResolvesAsCannotSave) {
  start();
  plat::av::sim::fail_start_writing(1);
  controller_->start_recording();
  ASSERT_TRUE(settle());
  ASSERT_EQ(host_->count("camera_did_start_recording"), 1u);
  capture_for(0.2);
  controller_->stop_recording();
  ASSERT_TRUE(settle());
  const auto names = host_->names();
  const auto tail = std::vector<std::string>(names.end() - 2, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"camera_did_finish_recording", "camera_did_fail_recording"}));
  EXPECT_EQ(host_->calls_named("camera_did_fail_recording")[0].recording_error, RecordingError::could_not_saving());
}

TEST_F(RecordingTest, AFullDiskDuringTheUprightExportIsNotEnoughSpace) {
  start();
  controller_->start_recording();
  capture_for(0.5);
  plat::fs::sim::fail_writes_after("*video_raw_rotate*", 0);
  controller_->stop_recording();
  ASSERT_TRUE(settle());
  const auto failures = host_->calls_named("camera_did_fail_recording");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].recording_error, RecordingError::not_enough_space());
  EXPECT_FALSE(failures[0].on_main);
  EXPECT_EQ(host_->count("camera_did_finish_writing"), 0u);
}

// A folder that appears at the upright movie's name while the export writes: the finished movie
// cannot take that name, which the host hears as a failure to save that carries the cause; no
// movie is delivered and the folder stays as it was.
TEST_F(RecordingTest, AnUprightExportThatCannotPlaceItsFileCannotSave) {
  plat::av::sim::ExportGate gate({0.5});
  ASSERT_NO_FATAL_FAILURE(record_until_export_held(0.4, gate));
  ASSERT_TRUE(plat::fs::create_directories(upright_path() + "/kept").ok());
  gate.release();
  ASSERT_TRUE(settle());
  const auto failures = host_->calls_named("camera_did_fail_recording");
  ASSERT_EQ(failures.size(), 1u);
  ASSERT_TRUE(failures[0].recording_error);
  EXPECT_EQ(failures[0].recording_error->kind(), RecordingError::Kind::could_not_saving);
  ASSERT_TRUE(failures[0].recording_error->underlying());
  EXPECT_NE(failures[0].recording_error->underlying()->code, 0);
  EXPECT_EQ(host_->count("camera_did_finish_writing"), 0u);
  EXPECT_TRUE(plat::fs::exists(upright_path() + "/kept"));
  EXPECT_FALSE(plat::fs::exists(upright_partial_path()));
}

// A folder at the upright movie's name is not a movie of an earlier recording: neither the
// removal of that movie nor the export's start deletes it. The recording cannot save, with the
// reason, and the folder stays with its content.
TEST_F(RecordingTest, AFolderAtTheUprightMoviesNameIsKept) {
  ASSERT_TRUE(plat::fs::create_directories(upright_path() + "/kept").ok());
  start();
  controller_->start_recording();
  capture_for(0.5);
  controller_->stop_recording();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(plat::fs::is_directory(upright_path() + "/kept"));
  EXPECT_EQ(host_->count("camera_did_finish_writing"), 0u);
  const auto failures = host_->calls_named("camera_did_fail_recording");
  ASSERT_EQ(failures.size(), 1u);
  ASSERT_TRUE(failures[0].recording_error);
  EXPECT_EQ(failures[0].recording_error->kind(), RecordingError::Kind::could_not_saving);
  ASSERT_TRUE(failures[0].recording_error->underlying());
  EXPECT_EQ(failures[0].recording_error->underlying()->description,
            upright_path() + " is a directory");
  EXPECT_FALSE(plat::fs::name_exists(upright_partial_path()));
}

TEST_F(RecordingTest, ASecondRecordingDuringTheFirstExportGetsItsOwnResult) {
  plat::av::sim::ExportGate gate({0.5});
  ASSERT_NO_FATAL_FAILURE(record_until_export_held(0.4, gate));

  // The held export keeps the queues busy, so each frame is awaited by its append notice. A
  // frame the writer has no room for is skipped, never appended: the next frame comes only once
  // the writer has encoded the ones before it.
  const auto first_clip = engine_->session()->clip();
  ASSERT_TRUE(plat::fs::exists(upright_partial_path()));
  ASSERT_FALSE(plat::fs::exists(upright_path()));
  controller_->start_recording();
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(plat::testing::wait_until(
        [] { return plat::dispatch::sim::pending_work("plat.av.writer") == 0; }));
    const size_t appended = host_->count("camera_did_update");
    plat::clock::sim::advance(1.0 / 30);
    capture::sim::emit(*microphone(), 1);
    capture::sim::emit(*back_camera(), 1);
    ASSERT_TRUE(MainLoop::run_until([&] { return host_->count("camera_did_update") > appended; }));
  }
  controller_->stop_recording();
  ASSERT_TRUE(MainLoop::run_until([&] { return engine_->session()->clip() != first_clip; }));
  MainLoop::drain();
  // The second export waits for the first, whose file is left alone meanwhile.
  EXPECT_TRUE(plat::fs::exists(upright_partial_path()));
  EXPECT_EQ(host_->count("camera_did_finish_writing"), 0u);
  gate.release();
  ASSERT_TRUE(settle());

  const auto written = host_->calls_named("camera_did_finish_writing");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(host_->count("camera_did_fail_recording"), 0u);
  EXPECT_EQ(host_->count("camera_did_start_recording"), 2u);
  const auto movie = plat::testing::probe_movie(upright_path());
  ASSERT_TRUE(movie && movie->video() && movie->audio());
}

TEST_F(RecordingTest, AClipEndedByTheBackgroundOnlyFinishesTheRecording) {
  start();
  controller_->start_recording();
  capture_for(0.3);
  plat::notify::Center::shared().post(plat::ui::application_did_enter_background);
  ASSERT_TRUE(settle());
  const auto names = host_->names();
  EXPECT_EQ(names.back(), "camera_did_finish_recording");
  EXPECT_EQ(host_->count("camera_did_finish_recording"), 1u);
  EXPECT_EQ(host_->count("camera_did_fail_recording"), 0u);
  EXPECT_EQ(host_->count("camera_did_finish_writing"), 0u);
  EXPECT_FALSE(plat::fs::exists(upright_path()));
}

TEST_F(RecordingTest, StopWithoutACaptureSessionDoesNothing) {
  controller_ = MOLKEKYC::make({0, 0, 360, 640});
  host_ = Host::attached_to(*controller_);
  controller_->stop_recording();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(host_->calls().empty());
}

TEST_F(RecordingTest, ReleasingTheControllerEndsTheClipItWasWriting) {
  start();
  controller_->start_recording();
  capture_for(0.3);
  const auto session = engine_->session();
  ASSERT_TRUE(session && session->current_clip_has_started());
  controller_.reset();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(session->current_clip_has_started());
  EXPECT_FALSE(engine_->is_recording());
  EXPECT_TRUE(engine_->is_running());
}

// The views the controller holds itself (the tap view, the focus ring kept out of sight) are
// handed to the main queue as the controller ends.
TEST_F(RecordingTest, AControllerLetGoWhileItsExportRunsEndsItsOwnViewsOnTheMainThread) {
  ASSERT_NO_FATAL_FAILURE(let_go_while_exporting(60, false));
}

// The preview, with the focus ring in it, is also held by the face adapter, which ends with the
// controller on the export's thread.
TEST_F(RecordingTest, AControllerLetGoWhileItsExportRunsEndsItsPreviewOnTheMainThread) {
  ASSERT_NO_FATAL_FAILURE(let_go_while_exporting(10, true));
}

TEST_F(RecordingTest, ReleasingAnOlderControllerLeavesTheNewerOnesRecordingAlone) {
  start();
  auto older = std::exchange(controller_, nullptr);
  const auto older_host = std::exchange(host_, nullptr);
  // The newer controller stops the older one's session, then starts its own and records.
  controller_ = MOLKEKYC::make({0, 0, 360, 640});
  host_ = Host::attached_to(*controller_);
  controller_->set_is_type(DetectType::face);
  controller_->set_with_microphone_input(true);
  ASSERT_TRUE(settle());
  controller_->start_session();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(engine_->is_running());
  controller_->start_recording();
  capture_for(0.3);
  ASSERT_TRUE(engine_->session()->current_clip_has_started());

  older.reset();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine_->session()->current_clip_has_started());
  EXPECT_TRUE(engine_->is_recording());
  capture_for(0.3);
  controller_->stop_recording();
  ASSERT_TRUE(settle());

  EXPECT_EQ(host_->count("camera_did_finish_recording"), 1u);
  EXPECT_EQ(host_->count("camera_did_fail_recording"), 0u);
  ASSERT_EQ(host_->count("camera_did_finish_writing"), 1u);
  EXPECT_TRUE(older_host->calls_named("camera_did_finish_writing").empty());
  EXPECT_FALSE(plat::testing::decode_video_luma(upright_path()).empty());
}

}  // namespace
}  // namespace molk_zuzo
