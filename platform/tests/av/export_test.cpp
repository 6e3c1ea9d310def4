/*
 * Exercises ExportSession end to end: helpers write 1280x720 source clips with known markers, a
 * session re-encodes them with a preset and an optional VideoComposition, and probe_movie and
 * decode_video_luma then check sizes, packet counts and where the markers land. start wraps
 * export_async in a future that records the final status, error and whether the handler ran on the
 * main thread. sim::ExportGate holds the export at given progress fractions so a test can read
 * progress, cancel or exit mid-export before releasing it. Failure cases arm sim and fs::sim
 * injections and reset them after each case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include <plat/av/asset.h>
#include <plat/av/error.h>
#include <plat/av/export_session.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/files.h>

#include "writer_fixture.h"

namespace plat::av::testing {
namespace {

// A 1280 x 720 clip, dark, with a bright 80 x 80 marker at the top-left corner.
void write_marked_clip(const std::string& file, int frames) {
  auto writer = AssetWriter::make(fs::Url::file(file), FileType::mp4).value();
  auto video = WriterInput::make(media::MediaType::video, h264_settings(1280, 720));
  auto audio = WriterInput::make(media::MediaType::audio, aac_settings(44'100, 1));
  writer->add(video);
  writer->add(audio);
  ASSERT_TRUE(writer->start_writing());
  writer->start_session(media::Time::zero());
  cv::Mat picture(720, 1280, CV_8UC4, cv::Scalar(40, 40, 40, 255));
  picture(cv::Rect(0, 0, 80, 80)).setTo(cv::Scalar(255, 255, 255, 255));
  const media::Time frame = media::Time::make(1, 30);
  for (int i = 0; i < frames; ++i) {
    // clone gives each buffer its own copy of the pixels, since copying a cv::Mat only shares
    // picture's data.
    const auto buffer = gfx::PixelBuffer::from_mat(picture.clone(), gfx::PixelFormat::bgra32);
    ASSERT_TRUE(append_when_ready(*video, media::sim::make_video_buffer(buffer, frame * i, frame)));
  }
  // Audio buffers are stamped every 1024 samples up to the video's length: for 30 frames the loop
  // runs while done < 44100, giving 44 buffers starting at 0, 1024, ..., 44032.
  for (int64_t done = 0; done < 44'100 * frames / 30; done += 1'024) {
    ASSERT_TRUE(append_when_ready(
        *audio, media::sim::make_audio_buffer({.presentation = media::Time::make(done, 44'100),
                                               .tone_hz = 440})));
  }
  // The session ends at frames / 30 seconds, e.g. one second for 30 frames.
  writer->end_session(frame * frames);
  ASSERT_EQ(finish(*writer).status, WriterStatus::completed);
}

// The upright composition: a quarter turn clockwise that fills a canvas of the turned size.
VideoComposition upright(const Asset& asset) {
  const Track track = asset.tracks(media::MediaType::video).front();
  const geo::Size size = track.natural_size();
  LayerInstruction layer = LayerInstruction::for_track(track);
  // The shift equals the track height, the new canvas width, e.g. 720 for a 1280x720 track, so the
  // turned picture lands in x 0..720 rather than left of the origin.
  layer.set_transform(geo::Transform::translation(size.height, 0).rotated(std::numbers::pi / 2),
                      media::Time::zero());
  // Render size swaps width and height; a single instruction covers the whole asset from zero with
  // the one layer, at 30 frames a second.
  return {{size.height, size.width},
          media::Time::make(1, 30),
          {{{media::Time::zero(), asset.duration()}, {layer}}}};
}

// Snapshot of how an export ended, filled in by the completion handler; on_main records whether
// that handler ran on the main thread.
struct Ended {
  ExportStatus status = ExportStatus::unknown;
  std::optional<base::Error> error;
  bool on_main = true;
};

std::future<Ended> start(const std::shared_ptr<ExportSession>& session, const std::string& out) {
  session->set_output_url(fs::Url::file(out));
  session->set_output_file_type(FileType::mp4);
  // The move-only promise sits behind a shared_ptr so the handler, which owns copies of it and of
  // session, stays copyable; holding session also keeps the session alive for as long as the
  // handler is kept.
  auto ended = std::make_shared<std::promise<Ended>>();
  auto future = ended->get_future();
  session->export_async([session, ended] {
    ended->set_value({session->status(), session->error(), dispatch::is_main_thread()});
  });
  return future;
}

// Average of the first channel over area; the decoded frames hold luma, so this is the mean
// brightness there.
double mean_luma(const cv::Mat& luma, cv::Rect area) { return cv::mean(luma(area))[0]; }

TEST_F(MovieTest, UprightExportTurnsTheMarkerToTheTopRight) {
  write_marked_clip(path("raw.mp4"), 30);
  const auto asset = Asset::open(fs::Url::file(path("raw.mp4")));
  const auto session = ExportSession::make(asset, ExportPreset::p960x540());
  ASSERT_NE(session, nullptr);
  session->set_video_composition(upright(*asset));
  // The gate stops the export when progress reaches 0.25 and again at 0.75; each wait_until_held
  // is paired with a release so the export can carry on.
  sim::ExportGate gate({0.25, 0.75});
  auto ended = start(session, path("upright.mp4"));
  ASSERT_TRUE(gate.wait_until_held());
  const float early = session->progress();
  EXPECT_EQ(session->status(), ExportStatus::exporting);
  gate.release();
  ASSERT_TRUE(gate.wait_until_held());
  const float late = session->progress();
  gate.release();
  const Ended result = ended.get();
  // Progress read while held is at least the gate's fraction, grows between the two holds and
  // reaches 1 only once completed.
  EXPECT_GE(early, 0.25f);
  EXPECT_GT(late, early);
  EXPECT_LT(late, 1.0f);
  EXPECT_EQ(result.status, ExportStatus::completed) << base::describe(result.error);
  EXPECT_FALSE(result.on_main);
  EXPECT_EQ(session->progress(), 1.0f);

  const auto facts = probe_movie(path("upright.mp4"));
  ASSERT_TRUE(facts && facts->video() && facts->audio());
  // The 960x540 preset is applied in the portrait orientation of the 720x1280 render: scale 0.75
  // gives 540x960. No display matrix means the turn is in the pixels, not stored as metadata.
  EXPECT_EQ(facts->video()->width, 540);
  EXPECT_EQ(facts->video()->height, 960);
  EXPECT_EQ(facts->video()->packets, 30);
  EXPECT_FALSE(facts->video()->display_matrix);
  EXPECT_NEAR(facts->duration_seconds, 1.0, 0.01);
  const auto frames = decode_video_luma(path("upright.mp4"));
  ASSERT_FALSE(frames.empty());
  // 80 source pixels become 60 output pixels.
  EXPECT_GT(mean_luma(frames[0], {540 - 50, 10, 40, 40}), 200) << "marker at the top right";
  EXPECT_LT(mean_luma(frames[0], {10, 10, 40, 40}), 80) << "top left is dark";
  EXPECT_LT(mean_luma(frames[0], {10, 960 - 50, 40, 40}), 80) << "bottom left is dark";
}

// A 1280 x 720 clip, dark, with an 80 x 80 marker of its own grey in each corner.
struct CornerMarker {
  geo::Point centre;
  double grey;
};
// Top-left 255, top-right 180, bottom-left 120, bottom-right 80, so each corner can be told apart
// after any turn or mirror; the background is 20.
const CornerMarker corner_markers[] = {
    {{40, 40}, 255}, {{1240, 40}, 180}, {{40, 680}, 120}, {{1240, 680}, 80}};

void write_corner_clip(const std::string& file, int frames) {
  auto writer = AssetWriter::make(fs::Url::file(file), FileType::mp4).value();
  auto video = WriterInput::make(media::MediaType::video, h264_settings(1280, 720));
  writer->add(video);
  ASSERT_TRUE(writer->start_writing());
  writer->start_session(media::Time::zero());
  cv::Mat picture(720, 1280, CV_8UC4, cv::Scalar(20, 20, 20, 255));
  for (const CornerMarker& marker : corner_markers) {
    // An 80x80 square centred on each centre, e.g. (1240, 680) gives x 1200..1280, y 640..720,
    // touching the frame's corner.
    const cv::Rect area(static_cast<int>(marker.centre.x) - 40,
                        static_cast<int>(marker.centre.y) - 40, 80, 80);
    picture(area).setTo(cv::Scalar(marker.grey, marker.grey, marker.grey, 255));
  }
  const media::Time frame = media::Time::make(1, 30);
  for (int i = 0; i < frames; ++i) {
    const auto buffer = gfx::PixelBuffer::from_mat(picture.clone(), gfx::PixelFormat::bgra32);
    ASSERT_TRUE(append_when_ready(*video, media::sim::make_video_buffer(buffer, frame * i, frame)));
  }
  writer->end_session(frame * frames);
  ASSERT_EQ(finish(*writer).status, WriterStatus::completed);
}

TEST_F(MovieTest, TurnsAndMirrorsMoveEveryCornerWhereTheTransformPutsIt) {
  write_corner_clip(path("raw.mp4"), 4);
  const auto asset = Asset::open(fs::Url::file(path("raw.mp4")));
  const Track track = asset->tracks(media::MediaType::video).front();
  struct Case {
    const char* name;
    geo::Transform transform;
    geo::Size render;
  };
  // Each case gives the transform's six values and a render size that holds the moved picture;
  // e.g. the half turn sends the top-left centre (40, 40) to (-40 + 1280, -40 + 720) = (1240,
  // 680), the old bottom-right.
  const Case cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, {1280, 720}},
      {"quarter turn clockwise", {0, 1, -1, 0, 720, 0}, {720, 1280}},
      {"half turn", {-1, 0, 0, -1, 1280, 720}, {1280, 720}},
      {"quarter turn anticlockwise", {0, -1, 1, 0, 0, 1280}, {720, 1280}},
      {"mirrored left to right", {-1, 0, 0, 1, 1280, 0}, {1280, 720}},
      {"mirrored top to bottom", {1, 0, 0, -1, 0, 720}, {1280, 720}},
      {"transposed", {0, 1, 1, 0, 0, 0}, {720, 1280}},
      {"transposed the other way", {0, -1, -1, 0, 720, 1280}, {720, 1280}},
      {"moved off whole pixels, so drawn", {0, 1, -1, 0, 720.5, 0}, {720, 1280}},
      {"turned into a larger canvas", {0, 1, -1, 0, 720, 0}, {800, 1280}},
  };
  int n = 0;
  for (const Case& c : cases) {
    LayerInstruction layer = LayerInstruction::for_track(track);
    layer.set_transform(c.transform, media::Time::zero());
    const VideoComposition composition{
        c.render, media::Time::make(1, 30), {{{media::Time::zero(), asset->duration()}, {layer}}}};
    const auto session = ExportSession::make(asset, ExportPreset::p960x540());
    session->set_video_composition(composition);
    const std::string out = path("moved" + std::to_string(n++) + ".mp4");
    ASSERT_EQ(start(session, out).get().status, ExportStatus::completed) << c.name;
    const auto facts = probe_movie(out);
    ASSERT_TRUE(facts && facts->video()) << c.name;
    // Output width over render width, e.g. 960 / 1280 = 0.75 for the identity case, where the
    // bottom-right centre (1240, 680) maps to (930, 510) and is sampled in the box 920..940,
    // 500..520.
    const double scale = static_cast<double>(facts->video()->width) / c.render.width;
    const auto frames = decode_video_luma(out);
    ASSERT_FALSE(frames.empty()) << c.name;
    for (const CornerMarker& marker : corner_markers) {
      // The expected spot is wherever the case's own transform puts each marker centre, so the
      // half-pixel and larger-canvas cases need no expectations of their own.
      const geo::Point at = c.transform.apply(marker.centre);
      const cv::Rect area(static_cast<int>(at.x * scale) - 10, static_cast<int>(at.y * scale) - 10,
                          20, 20);
      // Grey 0..255 becomes limited-range luma 16..235: 255 gives 235 and 80 gives about 84.7; the
      // tolerance of 12 covers compression and resampling.
      const double expected_luma = 16 + 219 * marker.grey / 255;
      EXPECT_NEAR(mean_luma(frames[0], area), expected_luma, 12)
          << c.name << ", the marker of grey " << marker.grey;
    }
  }
}

TEST_F(MovieTest, AProcessThatEndsDuringAnExportExitsCleanly) {
  write_marked_clip(path("raw.mp4"), 30);
  // EXPECT_EXIT runs the block in a child process that must end with code 0, any output allowed;
  // code 2 marks a gate that never held. std::exit runs while the export is still going, and the
  // result future is never waited on.
  EXPECT_EXIT(
      {
        const auto asset = Asset::open(fs::Url::file(path("raw.mp4")));
        const auto session = ExportSession::make(asset, ExportPreset::p960x540());
        session->set_video_composition(upright(*asset));
        sim::ExportGate gate({0.25});
        auto ended = start(session, path("upright.mp4"));
        if (!gate.wait_until_held()) std::exit(2);
        gate.release();
        // The export goes on on its queue while the process ends.
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MovieTest, PresetsFitThePictureInItsOwnOrientation) {
  write_marked_clip(path("raw.mp4"), 6);
  const auto asset = Asset::open(fs::Url::file(path("raw.mp4")));
  struct Case {
    const char* name;
    ExportPreset preset;
    bool turn;
    int width, height;
  };
  // From a 1280x720 source: 960x540 scales by 0.75; the upright 720x1280 composition gets 540x960;
  // 1920x1080 would enlarge, so the size stays 1280x720; 640x480 scales by 0.5 to 640x360, keeping
  // 16:9 instead of filling 480 rows.
  const Case cases[] = {
      {"landscape in 960x540", ExportPreset::p960x540(), false, 960, 540},
      {"portrait in 960x540", ExportPreset::p960x540(), true, 540, 960},
      {"never enlarged", ExportPreset::p1920x1080(), false, 1280, 720},
      {"640x480 keeps the aspect", ExportPreset::p640x480(), false, 640, 360},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = path("out" + std::to_string(n++) + ".mp4");
    const auto session = ExportSession::make(asset, c.preset);
    if (c.turn) session->set_video_composition(upright(*asset));
    ASSERT_EQ(start(session, out).get().status, ExportStatus::completed) << c.name;
    const auto facts = probe_movie(out);
    EXPECT_EQ(facts->video()->width, c.width) << c.name;
    EXPECT_EQ(facts->video()->height, c.height) << c.name;
  }
}

TEST_F(MovieTest, ExportFailuresKeepTheirCodes) {
  write_marked_clip(path("raw.mp4"), 10);
  ASSERT_TRUE(fs::create_file(path("taken.mp4")));
  const auto asset = Asset::open(fs::Url::file(path("raw.mp4")));
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string out;
    ExportStatus status;
    int code;
  };
  // Each arrange arms one injection: writes failing after 4096 bytes, only 10000 free bytes, an
  // export failure at half progress whose code 42 must come back unchanged, a stream or decoder
  // that cannot be made; taken.mp4 exists from the start of the test.
  const Case cases[] = {
      {"disk full while writing",
       [&] { fs::sim::fail_writes_after(path("full.mp4"), 4'096); }, path("full.mp4"),
       ExportStatus::failed, base::code::no_space_left},
      {"too little free space", [] { fs::sim::set_free_bytes(10'000); }, path("small.mp4"),
       ExportStatus::failed, base::code::no_space_left},
      {"injected failure half way",
       [] { sim::fail_export(0.5, base::Error("test", 42, "refused")); }, path("half.mp4"),
       ExportStatus::failed, 42},
      {"output exists", [] {}, path("taken.mp4"), ExportStatus::failed,
       static_cast<int>(ErrorCode::file_exists)},
      {"output stream cannot be made", [] { sim::fail_stream_creation(1); }, path("stream.mp4"),
       ExportStatus::failed, static_cast<int>(ErrorCode::codec_failure)},
      {"decoder cannot be allocated", [] { sim::fail_decoder_allocation(1); },
       path("decoder.mp4"), ExportStatus::failed, static_cast<int>(ErrorCode::cannot_open)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const Ended result = start(ExportSession::make(asset, ExportPreset::p960x540()), c.out).get();
    EXPECT_EQ(result.status, c.status);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, c.code);
    // A failed export must keep a file that was there before and leave no file of its own.
    EXPECT_EQ(fs::exists(c.out), c.out == path("taken.mp4")) << "only a file that was there stays";
    // Both injection sets are reset after each case so an armed failure cannot reach the next one.
    sim::reset();
    fs::sim::reset();
  }
}

TEST_F(MovieTest, UnusableCompositionsFailTheExport) {
  write_marked_clip(path("raw.mp4"), 3);
  const auto asset = Asset::open(fs::Url::file(path("raw.mp4")));
  struct Case {
    const char* name;
    std::function<void(VideoComposition&)> spoil;
  };
  // Each spoil breaks one field of an otherwise valid upright composition: a frame duration that
  // is zero, negative or invalid, or a render size that is NaN or 1e12 high.
  const Case cases[] = {
      {"zero frame duration", [](VideoComposition& c) { c.frame_duration = media::Time::zero(); }},
      {"negative frame duration",
       [](VideoComposition& c) { c.frame_duration = media::Time::make(-1, 30); }},
      {"invalid frame duration",
       [](VideoComposition& c) { c.frame_duration = media::Time::invalid(); }},
      {"render size not a number",
       [](VideoComposition& c) { c.render_size.width = std::numeric_limits<double>::quiet_NaN(); }},
      {"render size too large", [](VideoComposition& c) { c.render_size.height = 1e12; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses out.mp4, which works because each failing case must leave no file; a
    // leftover would meet the next case as an existing output.
    const std::string out = path("out.mp4");
    VideoComposition composition = upright(*asset);
    c.spoil(composition);
    const auto session = ExportSession::make(asset, ExportPreset::highest());
    session->set_video_composition(composition);
    const Ended result = start(session, out).get();
    EXPECT_EQ(result.status, ExportStatus::failed);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, static_cast<int>(ErrorCode::invalid_argument));
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(MovieTest, CancelledExportEndsCancelled) {
  write_marked_clip(path("raw.mp4"), 20);
  const auto session =
      ExportSession::make(Asset::open(fs::Url::file(path("raw.mp4"))), ExportPreset::p960x540());
  sim::ExportGate gate({0.5});
  auto ended = start(session, path("out.mp4"));
  ASSERT_TRUE(gate.wait_until_held());
  // Cancelled while the gate holds at half progress, then released so the export can go on and see
  // the cancel; the partial output must be gone.
  session->cancel_export();
  gate.release();
  EXPECT_EQ(ended.get().status, ExportStatus::cancelled);
  EXPECT_FALSE(fs::exists(path("out.mp4")));
}

TEST_F(MovieTest, ExportSessionsAreMadeOnlyForUsableAssetsAndPresets) {
  write_marked_clip(path("raw.mp4"), 3);
  const auto asset = Asset::open(fs::Url::file(path("raw.mp4")));
  // Null for an unknown preset name and for an unreadable asset; the injected creation failure
  // covers one call, so the next make succeeds.
  EXPECT_EQ(ExportSession::make(asset, ExportPreset("NoSuchPreset")), nullptr);
  EXPECT_EQ(ExportSession::make(Asset::open(fs::Url::file(path("none.mp4"))),
                                ExportPreset::p960x540()),
            nullptr);
  sim::fail_export_creation(1);
  EXPECT_EQ(ExportSession::make(asset, ExportPreset::p960x540()), nullptr);
  EXPECT_NE(ExportSession::make(asset, ExportPreset::p960x540()), nullptr);
}

}  // namespace
}  // namespace plat::av::testing
