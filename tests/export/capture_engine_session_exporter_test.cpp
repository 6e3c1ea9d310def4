/*
 * Tests the session exporter. It reads a recorded clip and re-encodes the video frame by frame,
 * either copying each decoded frame or passing it to a render callback that fills the output pixel
 * buffer. It writes the output file, reports progress on its input queue, and reports one result
 * on the main queue. ExporterTest supplies clip, exporter_of, output, partial, h264_output and the
 * reported_ recorder. Each test builds an exporter on a clip, calls export_asset, waits for the
 * result, and then probes or decodes the output or checks that no output file or partial file is
 * left.
 */
#include <molk_zuzo/export/capture_engine_session_exporter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include <opencv2/core.hpp>

#include <plat/av/error.h>
#include <plat/av/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/files.h>
#include <plat/fs/sim.h>
#include <plat/log/log.h>
#include <plat/testing/movie_probe.h>
#include <plat/testing/settle.h>

#include <molk_zuzo/export/asset_export.h>
#include <molk_zuzo/export/capture_engine_session_exporter_error.h>

#include "export/pixel_copy.h"
#include "exporter_fixture.h"

namespace molk_zuzo::testing {
namespace {

using plat::av::ExportStatus;
using plat::media::Time;

// Logged when the asset, output URL or file type is missing. The three set-up cases for those
// inputs expect exactly this line.
constexpr const char* kRequiredLine =
    "CaptureEngineSessionExporter, an asset and output URL are required for encoding";
// Logged for every rejected width in the output configuration.
constexpr const char* kConfigurationLine =
    "CaptureEngineSessionExporter, could not setup with the specified video output configuration";

// Converts an exporter error code into the plat::base::Error that results are compared against.
plat::base::Error exporter_error(CaptureEngineSessionExporterError error) {
  return to_error(error);
}

// Progress values and "progress" notices as an export reports them.
struct ProgressLog {
  // The progress handler runs on the exporter's input queue, so the appends and the notice
  // counters share this mutex.
  std::mutex mutex;
  std::vector<float> values;
  std::vector<std::string> queues;
  int will_change = 0;
  int did_change = 0;

  CaptureEngineSessionExporter::ProgressHandler handler() {
    return [this](float progress) {
      std::lock_guard lock(mutex);
      values.push_back(progress);
      const auto queue = plat::dispatch::current_queue();
      // An empty label marks a call made outside any queue, which fails the label check below.
      queues.push_back(queue ? queue->label() : "");
    };
  }
};

TEST_F(ExporterTest, AFreshExporterIsIdle) {
  const auto exporter = CaptureEngineSessionExporter::make();
  // A fresh exporter is idle: status unknown, progress 0, mp4 output, a time range from zero with
  // infinite duration, no asset, and an output configuration that does not validate.
  EXPECT_EQ(exporter->status(), ExportStatus::unknown);
  EXPECT_EQ(exporter->progress(), 0.0f);
  EXPECT_EQ(exporter->output_file_type(), plat::av::FileType::mp4);
  EXPECT_EQ(exporter->time_range().start, Time::zero());
  EXPECT_TRUE(exporter->time_range().duration.is_positive_infinity());
  EXPECT_FALSE(exporter->asset());
  EXPECT_FALSE(exporter->validate_video_output_configuration());
  EXPECT_EQ(CaptureEngineSessionExporter::input_queue_label,
            "CaptureEngineSessionExporterInputQueue");
}

TEST_F(ExporterTest, ReencodesARecordedClipCopyingEachDecodedFrame) {
  const auto exporter = exporter_of(clip("clip"));
  ProgressLog progress;
  // Every progress update must be bracketed by one will_change and one did_change notice. They are
  // counted under the same mutex.
  auto observation = exporter->observe("progress", [&](plat::kvo::Phase phase) {
    std::lock_guard lock(progress.mutex);
    (phase == plat::kvo::Phase::will_change ? progress.will_change : progress.did_change)++;
  });
  // With no render callback the decoded frames are copied, as the per-frame counters checked below
  // show.
  exporter->export_asset(nullptr, progress.handler(), reported_.handler());
  // The status becomes exporting inside export_asset, before the result arrives.
  EXPECT_EQ(exporter->status(), ExportStatus::exporting);
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok()) << reported_.result().error().description;
  EXPECT_EQ(*reported_.result(), ExportStatus::completed);
  EXPECT_EQ(exporter->status(), ExportStatus::completed);

  // The clip has 30 frames, and progress is reported before each one as index over 30. It
  // therefore runs 0, 1/30, and so on up to 29/30 and never reaches 1; exporter->progress() keeps
  // that last value.
  ASSERT_EQ(progress.values.size(), 30u);
  EXPECT_EQ(progress.values.front(), 0.0f);
  EXPECT_NEAR(progress.values.back(), 29.0 / 30, 1e-4);
  EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
  EXPECT_EQ(progress.will_change, 30);
  EXPECT_EQ(progress.did_change, 30);
  for (const std::string& queue : progress.queues) {
    EXPECT_EQ(queue, CaptureEngineSessionExporter::input_queue_label);
  }
  EXPECT_NEAR(exporter->progress(), 29.0 / 30, 1e-4);

  const auto facts = plat::testing::probe_movie(output().path());
  ASSERT_TRUE(facts);
  ASSERT_TRUE(facts->video());
  EXPECT_EQ(facts->video()->codec, "h264");
  EXPECT_EQ(facts->video()->width, 160);
  EXPECT_EQ(facts->video()->height, 120);
  // One video packet per source frame, and the audio track runs about one second.
  EXPECT_EQ(facts->video()->packets, 30);
  ASSERT_TRUE(facts->audio());
  EXPECT_EQ(facts->audio()->codec, "aac");
  EXPECT_NEAR(facts->audio()->end_seconds, 1.0, 0.05);
  const auto pictures = plat::testing::decode_video_luma(output().path());
  ASSERT_EQ(pictures.size(), 30u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    // read_counter reads the frame number drawn into each picture. Frame i must show i, so no
    // frame is dropped or reordered.
    EXPECT_EQ(plat::testing::read_counter(pictures[i], 10), static_cast<int>(i));
  }
}

TEST_F(ExporterTest, TheRenderCallbackDrawsEveryOutputFrame) {
  const auto exporter = exporter_of(clip("clip"));
  std::vector<Time> times;
  exporter->export_asset(
      [&](const std::shared_ptr<plat::gfx::PixelBuffer>& source, Time time,
          const std::shared_ptr<plat::gfx::PixelBuffer>& output) {
        // The callback gets the decoded 320-wide source, the frame time, and an rgba32 output
        // buffer that must be locked before writing.
        times.push_back(time);
        EXPECT_EQ(source->width(), 320);
        EXPECT_EQ(output->format(), plat::gfx::PixelFormat::rgba32);
        ASSERT_TRUE(output->lock());
        output->plane_mat().setTo(cv::Scalar(128, 128, 128, 255));
        output->unlock();
      },
      nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok());
  ASSERT_EQ(times.size(), 30u);
  EXPECT_EQ(times[0], Time::zero());
  // Times start at zero in steps of 1/30, so the thirtieth frame falls at 29/30.
  EXPECT_EQ(times[29], Time::make(29, 30));
  const auto pictures = plat::testing::decode_video_luma(output().path());
  ASSERT_EQ(pictures.size(), 30u);
  // Filling every output with RGB 128 must decode to a mean luma within 4 of 128 in every frame.
  for (const cv::Mat& picture : pictures) EXPECT_NEAR(cv::mean(picture)[0], 128, 4);
}

TEST_F(ExporterTest, ARangeInsideTheClipStartsTheOutputAtItsStart) {
  const auto exporter = exporter_of(clip("clip"));
  // The range starts at 1/2 second and lasts 1/3 second. At 30 frames a second that is frames 15
  // to 24, ten frames, and output times are shifted to start at zero.
  exporter->set_time_range({Time::make(1, 2), Time::make(1, 3)});
  std::vector<Time> times;
  exporter->export_asset(
      [&](const auto& source, Time time, const auto& output) {
        times.push_back(time);
        EXPECT_TRUE(copy_pixels(*source, *output));
      },
      nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok()) << reported_.result().error().description;
  ASSERT_EQ(times.size(), 10u);
  EXPECT_EQ(times.front(), Time::zero());
  const auto facts = plat::testing::probe_movie(output().path());
  ASSERT_TRUE(facts && facts->video() && facts->audio());
  EXPECT_NEAR(facts->video()->first_seconds, 0, 0.01);
  EXPECT_NEAR(facts->video()->end_seconds, 1.0 / 3, 0.04);
  EXPECT_NEAR(facts->audio()->first_seconds, 0, 0.03);
  EXPECT_NEAR(facts->audio()->end_seconds, 1.0 / 3, 0.05);
  const auto pictures = plat::testing::decode_video_luma(output().path());
  ASSERT_EQ(pictures.size(), 10u);
  // Counters 15 and 24 confirm the first and last source frames of the range.
  EXPECT_EQ(plat::testing::read_counter(pictures.front(), 10), 15);
  EXPECT_EQ(plat::testing::read_counter(pictures.back(), 10), 24);
}

TEST_F(ExporterTest, SetUpFailuresReportOnceOnTheMainQueueAndStartNothing) {
  const plat::fs::Url source = clip("clip");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Builds the 160x120 h264 output configuration with its width replaced by the given value.
  const auto with_width = [](plat::base::Value width) {
    plat::base::Dict configuration = h264_output(160, 120);
    configuration[std::string(plat::av::key::width)] = std::move(width);
    return configuration;
  };
  struct Case {
    const char* name;
    std::function<void(CaptureEngineSessionExporter&)> arrange;
    std::string line;
  };
  // Each case breaks one input: a missing asset, URL or file type, a refused reader, a width given
  // as text, zero, negative, NaN or 1e300, or a bi-planar input pixel format.
  const std::vector<Case> cases = {
      {"no asset", [](auto& e) { e.set_asset(nullptr); }, kRequiredLine},
      {"no output URL", [](auto& e) { e.set_output_url(std::nullopt); }, kRequiredLine},
      {"no file type", [](auto& e) { e.set_output_file_type(std::nullopt); }, kRequiredLine},
      {"reader refused", [](auto&) { plat::av::sim::fail_reader_creation(1); },
       "CaptureEngineSessionExporter, could not setup a reader for the provided asset <Asset " +
           plat::fs::Url::file(source.path()).absolute_string() + ">"},
      {"width as text", [&](auto& e) { e.set_video_output_configuration(with_width("160")); },
       kConfigurationLine},
      {"zero width", [&](auto& e) { e.set_video_output_configuration(with_width(0)); },
       kConfigurationLine},
      {"negative width", [&](auto& e) { e.set_video_output_configuration(with_width(-160)); },
       kConfigurationLine},
      {"width not a number", [&](auto& e) { e.set_video_output_configuration(with_width(nan)); },
       kConfigurationLine},
      {"huge width", [&](auto& e) { e.set_video_output_configuration(with_width(1e300)); },
       kConfigurationLine},
      {"bad pixel format",
       [](auto& e) {
         e.set_video_input_configuration(
             plat::base::Dict{{plat::gfx::key::pixel_format,
                               static_cast<int64_t>(plat::gfx::PixelFormat::ycbcr420_bi_full)}});
       },
       "CaptureEngineSessionExporter, could not setup with the specified video input "
       "configuration: the output offers 32-bit pixel formats only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exporter = exporter_of(source);
    c.arrange(*exporter);
    plat::log::sim::Capture console;
    Reported reported;
    exporter->export_asset(nullptr, nullptr, reported.handler());
    // Even a failed set-up delivers nothing synchronously; the result comes later on the main
    // queue.
    EXPECT_EQ(reported.count(), 0);
    ASSERT_TRUE(reported.wait());
    // Cancelling after a failed set-up, followed by a settle, must not deliver a second result.
    exporter->cancel_export();
    ASSERT_TRUE(plat::testing::settle(60));
    EXPECT_EQ(reported.count(), 1);
    EXPECT_TRUE(reported.on_main());
    ASSERT_FALSE(reported.result().ok());
    EXPECT_EQ(reported.result().error(),
              exporter_error(CaptureEngineSessionExporterError::setup_failure));
    // Exactly one line is logged per failure, and it must match the case.
    EXPECT_EQ(console.printed(), std::vector<std::string>{c.line});
    EXPECT_FALSE(plat::fs::name_exists(output().path()));
    EXPECT_FALSE(plat::fs::name_exists(partial().path()));
    EXPECT_EQ(exporter->status(), ExportStatus::unknown);
    // Clears the simulated reader controls so that a failure armed in one case cannot reach the
    // next.
    plat::av::sim::reset();
  }
}

TEST_F(ExporterTest, ACallWhoseSetUpFailsLeavesTheRunningExportAlone) {
  const plat::fs::Url source = clip("clip");
  struct Case {
    const char* name;
    std::function<void(CaptureEngineSessionExporter&)> arrange;
  };
  const std::vector<Case> cases = {
      {"no output URL", [](auto& e) { e.set_output_url(std::nullopt); }},
      {"reader refused", [](auto&) { plat::av::sim::fail_reader_creation(1); }},
      {"width as text",
       [](auto& e) {
         plat::base::Dict configuration = h264_output(160, 120);
         configuration[std::string(plat::av::key::width)] = "160";
         e.set_video_output_configuration(configuration);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exporter = exporter_of(source);
    Reported running;
    exporter->export_asset(nullptr, nullptr, running.handler());
    // The breakage is arranged only after the first export has started, which must still complete
    // and write all 30 frames.
    c.arrange(*exporter);
    Reported refused;
    exporter->export_asset(nullptr, nullptr, refused.handler());
    ASSERT_TRUE(refused.wait());
    ASSERT_TRUE(running.wait());
    ASSERT_TRUE(plat::testing::settle(60));
    EXPECT_EQ(refused.count(), 1);
    ASSERT_FALSE(refused.result().ok());
    EXPECT_EQ(refused.result().error(),
              exporter_error(CaptureEngineSessionExporterError::setup_failure));
    EXPECT_EQ(running.count(), 1);
    ASSERT_TRUE(running.result().ok()) << running.result().error().description;
    EXPECT_EQ(*running.result(), ExportStatus::completed);
    EXPECT_EQ(plat::testing::decode_video_luma(output().path()).size(), 30u);
    // Removing the output lets the next case write to the same path, because an existing output
    // file is refused.
    ASSERT_TRUE(plat::fs::remove(output().path()).ok());
    plat::av::sim::reset();
  }
}

TEST_F(ExporterTest, AnOutputOfAnotherShapeKeepsThePictureWholeAndLetterboxed) {
  // 640 x 480: green and blue bars 80 pixels wide at the left and right edges, grey between.
  cv::Mat picture(480, 640, CV_8UC4, cv::Scalar(128, 128, 128, 255));
  picture.colRange(0, 80).setTo(cv::Scalar(0, 255, 0, 255));
  picture.colRange(560, 640).setTo(cv::Scalar(255, 0, 0, 255));
  const auto exporter =
      exporter_of(clip("bars", {.width = 640, .height = 480, .frames = 10, .picture = picture}));
  // A square 320x320 output from a 4:3 source scales by 320/640 = 0.5. That gives a 320x240
  // picture centred with 40 black rows above and below.
  exporter->set_video_output_configuration(h264_output(320, 320));
  exporter->export_asset(nullptr, nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok()) << reported_.result().error().description;

  // Scaled by one half into rows 40 to 279, black above and below; luma of video range.
  struct Region {
    const char* what;
    cv::Rect area;
    double luma;
  };
  // Each rectangle stays a few pixels inside its scaled area: green covers x 0 to 39, blue 280 to
  // 319, and the picture rows 40 to 279. 16 is video-range black.
  const Region regions[] = {
      {"black band above", {0, 0, 320, 36}, 16},
      {"green bar", {4, 48, 32, 224}, 145},
      {"grey middle", {48, 48, 224, 224}, 126},
      {"blue bar", {284, 48, 32, 224}, 41},
      {"black band below", {0, 284, 320, 36}, 16},
  };
  const auto pictures = plat::testing::decode_video_luma(output().path());
  ASSERT_EQ(pictures.size(), 10u);
  for (const cv::Mat& frame : pictures) {
    ASSERT_EQ(frame.size(), cv::Size(320, 320));
    for (const Region& region : regions) {
      EXPECT_NEAR(cv::mean(frame(region.area))[0], region.luma, 8) << region.what;
    }
  }
}

TEST_F(ExporterTest, AnOutputFileThatExistsIsRefusedAndKept) {
  const auto exporter = exporter_of(clip("clip"));
  // A three-byte file already sits at the output path.
  ASSERT_TRUE(plat::fs::write_file_atomically(output().path(),
                                               plat::base::Data(std::vector<uint8_t>{1, 2, 3})));
  plat::log::sim::Capture console;
  exporter->export_asset(nullptr, nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  // The three bytes still present and the absent partial file show that nothing was overwritten or
  // left behind.
  expect_writer_refused(reported_, console);
  EXPECT_EQ(plat::fs::read_file(output().path())->size(), 3u);
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
}

TEST_F(ExporterTest, AConfigurationWithoutCodecGetsH264) {
  const auto exporter = exporter_of(clip("clip"));
  plat::base::Dict configuration = h264_output(160, 120);
  // Without a codec key the exporter logs a warning and fills in h264, which then appears in its
  // configuration.
  configuration.erase(std::string(plat::av::key::codec));
  exporter->set_video_output_configuration(configuration);
  plat::log::sim::Capture console;
  exporter->export_asset(nullptr, nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok());
  EXPECT_TRUE(console.contains(
      "CaptureEngineSessionExporter, warning a video output configuration codec wasn't specified"));
  EXPECT_EQ(plat::base::lookup(*exporter->video_output_configuration(), plat::av::key::codec)
                ->as_string(),
            std::string(plat::av::codec::h264));
  EXPECT_EQ(plat::testing::probe_movie(output().path())->video()->codec, "h264");
}

TEST_F(ExporterTest, FailuresPassOnTheReadersOrWritersErrorAndRemoveTheOutput) {
  const plat::fs::Url source = clip("clip");
  const plat::base::Error broken =
      plat::av::make_error(plat::av::ErrorCode::decode_failed, "broken");
  const plat::base::Error full = plat::av::make_error(plat::av::ErrorCode::disk_full, "full");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<plat::base::Error> error;
  };
  // Reader and writer errors pass through unchanged, and a reading failure without an error
  // becomes reading_failure. Cases with no expected error only need the av error domain.
  const std::vector<Case> cases = {
      {"reading fails halfway", [&] { plat::av::sim::fail_reading_at(0.5, broken); }, broken},
      {"reading fails without an error", [] { plat::av::sim::fail_reading_at(0.5, std::nullopt); },
       exporter_error(CaptureEngineSessionExporterError::reading_failure)},
      {"reader does not start", [] { plat::av::sim::fail_start_reading(1); }, std::nullopt},
      {"writer does not start", [] { plat::av::sim::fail_start_writing(1); }, std::nullopt},
      {"writer fails to finish", [&] { plat::av::sim::fail_finish(1, full); }, full},
      // Last: the control stays for the rest of the test.
      {"disk full while writing",
       [&] { plat::fs::sim::fail_writes_after(partial().path(), 4'000); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exporter = exporter_of(source);
    c.arrange();
    Reported reported;
    exporter->export_asset(nullptr, nullptr, reported.handler());
    ASSERT_TRUE(reported.wait());
    exporter->cancel_export();
    ASSERT_TRUE(plat::testing::settle(60));
    EXPECT_EQ(reported.count(), 1);
    ASSERT_FALSE(reported.result().ok());
    if (c.error) {
      EXPECT_EQ(reported.result().error(), *c.error);
    } else {
      EXPECT_EQ(reported.result().error().domain, plat::av::error_domain);
    }
    // Every failure must remove both the output file and the partial file.
    EXPECT_FALSE(plat::fs::name_exists(output().path()));
    EXPECT_FALSE(plat::fs::name_exists(partial().path()));
    plat::av::sim::reset();
  }
}

TEST_F(ExporterTest, CancellingRemovesThePartialFileReportsOnceAndResets) {
  const auto exporter = exporter_of(clip("clip"));
  std::atomic<int> progress_calls = 0;
  exporter->export_asset(
      nullptr,
      [&](float) {
        // The post-increment returns the old value, so the cancel runs on the third progress call.
        // No progress call follows it, which leaves progress_calls at 3.
        if (progress_calls++ == 2) exporter->cancel_export();
      },
      reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(plat::testing::settle(60));
  EXPECT_EQ(reported_.count(), 1);
  EXPECT_TRUE(reported_.on_main());
  ASSERT_FALSE(reported_.result().ok());
  EXPECT_EQ(reported_.result().error(),
            exporter_error(CaptureEngineSessionExporterError::cancelled));
  EXPECT_EQ(progress_calls.load(), 3);
  EXPECT_FALSE(plat::fs::name_exists(output().path()));
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
  // Cancelling returns the exporter to idle: status unknown and progress 0.
  EXPECT_EQ(exporter->status(), ExportStatus::unknown);
  EXPECT_EQ(exporter->progress(), 0.0f);

  // A second cancel after the result must not report again.
  exporter->cancel_export();
  ASSERT_TRUE(plat::testing::settle(60));
  EXPECT_EQ(reported_.count(), 1);
}

TEST_F(ExporterTest, ANewExportReplacesTheRunningOneWhichReportsNothing) {
  const auto exporter = exporter_of(clip("clip"));
  Reported first;
  exporter->export_asset(nullptr, nullptr, first.handler());
  // A second export started at once replaces the first: the first handler is never called, and one
  // completed result and 30 frames come from the second.
  exporter->export_asset(nullptr, nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(plat::testing::settle(60));
  EXPECT_EQ(first.count(), 0);
  EXPECT_EQ(reported_.count(), 1);
  ASSERT_TRUE(reported_.result().ok()) << reported_.result().error().description;
  EXPECT_EQ(*reported_.result(), ExportStatus::completed);
  EXPECT_EQ(plat::testing::decode_video_luma(output().path()).size(), 30u);
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
}

TEST_F(ExporterTest, AnAudioOnlyAssetReportsNoProgressAndCompletes) {
  // In this exporter, progress comes with video frames, as the 30-value test shows. An audio-only
  // clip therefore completes with no progress calls.
  const auto exporter = exporter_of(clip("audio", {.video = false}));
  ProgressLog progress;
  exporter->export_asset(nullptr, progress.handler(), reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok()) << reported_.result().error().description;
  EXPECT_EQ(*reported_.result(), ExportStatus::completed);
  EXPECT_TRUE(progress.values.empty());
  const auto facts = plat::testing::probe_movie(output().path());
  ASSERT_TRUE(facts);
  EXPECT_FALSE(facts->video());
  EXPECT_TRUE(facts->audio());
}

TEST_F(ExporterTest, TheConvenienceExportWritesTheMetadataAndKeepsItsExporterAlive) {
  const plat::av::MetadataItem artist{plat::av::KeySpace::common, "artist", "MOLK_ZUZO"};
  // The test keeps no reference to the exporter made inside captureengine_export, yet a completed
  // result arrives. The artist item reads back under common.artist.
  captureengine_export(plat::av::Asset::open(clip("clip")), plat::av::FileType::mp4, output(),
                       std::vector{artist}, std::nullopt, h264_output(160, 120), aac_output(),
                       nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok()) << reported_.result().error().description;
  const auto facts = plat::testing::probe_movie(output().path());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->metadata.at("common.artist"), "MOLK_ZUZO");
  EXPECT_EQ(plat::testing::decode_video_luma(output().path()).size(), 30u);
}

TEST_F(ExporterTest, WithoutAVideoOutputConfigurationTheReaderCannotDrawAndTheExportFails) {
  const auto exporter = exporter_of(clip("clip"));
  // Without an output configuration the reader cannot provide frames. The export fails with an av
  // invalid_argument error, and both files are removed.
  exporter->set_video_output_configuration(std::nullopt);
  plat::log::sim::Capture console;
  exporter->export_asset(nullptr, nullptr, reported_.handler());
  ASSERT_TRUE(reported_.wait());
  EXPECT_TRUE(console.contains("Unsupported output configuration"));
  ASSERT_FALSE(reported_.result().ok());
  EXPECT_EQ(reported_.result().error().code,
            static_cast<int>(plat::av::ErrorCode::invalid_argument));
  EXPECT_FALSE(plat::fs::name_exists(output().path()));
  EXPECT_FALSE(plat::fs::name_exists(partial().path()));
}

}  // namespace
}  // namespace molk_zuzo::testing
