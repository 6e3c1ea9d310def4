#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include <opencv2/core.hpp>

#include <molk_zuzo/export/asset_export.h>
#include <molk_zuzo/export/capture_engine_session_exporter.h>
#include <molk_zuzo/export/capture_engine_session_exporter_error.h>
#include <plat/av/error.h>
#include <plat/av/sim.h>
#include <plat/dispatch/main_loop.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>
#include <plat/testing/movie_probe.h>

#include "export/pixel_copy.h"
#include "export_steps.h"
#include "recorded_clip.h"

namespace molk_zuzo::testing {
namespace {

using plat::av::ExportStatus;
using plat::media::Time;

constexpr const char* kRequiredLine =
    "CaptureEngineSessionExporter, an asset and output URL are required for encoding";
constexpr const char* kConfigurationLine =
    "CaptureEngineSessionExporter, could not setup with the specified video output configuration";

plat::base::Error exporter_error(CaptureEngineSessionExporterError error) { return to_error(error); }

// Progress values and "progress" notices as an export reports them.
struct ProgressLog {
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
      queues.push_back(queue ? queue->label() : "");
    };
  }
};

class ExporterTest : public ExportTest {
 protected:
  // An exporter of `source` into Documents/out.mp4 at 160 x 120 with AAC audio.
  std::shared_ptr<CaptureEngineSessionExporter> exporter_of(const plat::fs::Url& source) {
    auto exporter = CaptureEngineSessionExporter::make(plat::av::Asset::open(source));
    exporter->set_output_url(output());
    exporter->set_video_output_configuration(h264_output(160, 120));
    exporter->set_audio_output_configuration(aac_output());
    return exporter;
  }
  plat::fs::Url output() const { return documents("out.mp4"); }

  Reported reported_;
};

TEST_F(ExporterTest, AFreshExporterIsIdle) {
  const auto exporter = CaptureEngineSessionExporter::make();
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
  auto observation = exporter->observe("progress", [&](plat::kvo::Phase phase) {
    std::lock_guard lock(progress.mutex);
    (phase == plat::kvo::Phase::will_change ? progress.will_change : progress.did_change)++;
  });
  exporter->export_asset(nullptr, progress.handler(), reported_.handler());
  EXPECT_EQ(exporter->status(), ExportStatus::exporting);
  ASSERT_TRUE(reported_.wait());
  ASSERT_TRUE(reported_.result().ok()) << reported_.result().error().description;
  EXPECT_EQ(*reported_.result(), ExportStatus::completed);
  EXPECT_EQ(exporter->status(), ExportStatus::completed);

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
  EXPECT_EQ(facts->video()->packets, 30);
  ASSERT_TRUE(facts->audio());
  EXPECT_EQ(facts->audio()->codec, "aac");
  EXPECT_NEAR(facts->audio()->end_seconds, 1.0, 0.05);
  const auto pictures = plat::testing::decode_video_luma(output().path());
  ASSERT_EQ(pictures.size(), 30u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(plat::testing::read_counter(pictures[i], 10), static_cast<int>(i));
  }
}

TEST_F(ExporterTest, TheRenderCallbackDrawsEveryOutputFrame) {
  const auto exporter = exporter_of(clip("clip"));
  std::vector<Time> times;
  exporter->export_asset(
      [&](const std::shared_ptr<plat::gfx::PixelBuffer>& source, Time time,
          const std::shared_ptr<plat::gfx::PixelBuffer>& output) {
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
  EXPECT_EQ(times[29], Time::make(29, 30));
  const auto pictures = plat::testing::decode_video_luma(output().path());
  ASSERT_EQ(pictures.size(), 30u);
  for (const cv::Mat& picture : pictures) EXPECT_NEAR(cv::mean(picture)[0], 128, 4);
}

TEST_F(ExporterTest, ARangeInsideTheClipStartsTheOutputAtItsStart) {
  const auto exporter = exporter_of(clip("clip"));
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
  EXPECT_EQ(plat::testing::read_counter(pictures.front(), 10), 15);
  EXPECT_EQ(plat::testing::read_counter(pictures.back(), 10), 24);
}

}  // namespace
}  // namespace molk_zuzo::testing
