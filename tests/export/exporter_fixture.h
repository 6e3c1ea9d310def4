#pragma once
// The session exporter's tests: exports of recorded clips into Documents "out.mp4".

#include <gtest/gtest.h>

#include <memory>

#include <plat/av/asset.h>
#include <plat/fs/url.h>
#include <plat/log/log.h>
#include <plat/testing/movie_probe.h>

#include <molk_zuzo/export/capture_engine_session_exporter.h>
#include <molk_zuzo/export/capture_engine_session_exporter_error.h>

#include "export_steps.h"
#include "recorded_clip.h"

namespace molk_zuzo::testing {

class ExporterTest : public ExportTest {
 protected:
  // An exporter of `source` into `output()` at 160 x 120 with AAC audio.
  std::shared_ptr<CaptureEngineSessionExporter> exporter_of(const plat::fs::Url& source) const {
    auto exporter = CaptureEngineSessionExporter::make(plat::av::Asset::open(source));
    exporter->set_output_url(output());
    exporter->set_video_output_configuration(h264_output(160, 120));
    exporter->set_audio_output_configuration(aac_output());
    return exporter;
  }
  plat::fs::Url output() const { return documents("out.mp4"); }
  // The movie under `output()` is a whole export of `clip("clip")`: all 30 frames decode back
  // with their counters.
  void expect_whole_clip_under_output() const { expect_whole_clip_at(output()); }
  // The movie at `movie` is a whole export of `clip("clip")`.
  static void expect_whole_clip_at(const plat::fs::Url& movie) {
    const auto pictures = plat::testing::decode_video_luma(movie.path());
    ASSERT_EQ(pictures.size(), 30u);
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(plat::testing::read_counter(pictures[i], 10), static_cast<int>(i));
    }
  }
  // Where an export into `output()` writes until the movie is whole.
  plat::fs::Url partial() const { return documents(".out-partial.mp4"); }
  // An export whose writer for `output()` was refused: reported as a set-up failure, with the
  // one console line that says why.
  void expect_writer_refused(const Reported& reported,
                             const plat::log::sim::Capture& console) const {
    ASSERT_FALSE(reported.result().ok());
    EXPECT_EQ(reported.result().error(),
              to_error(CaptureEngineSessionExporterError::setup_failure));
    ASSERT_EQ(console.printed().size(), 1u);
    EXPECT_TRUE(console.printed()[0].starts_with(
        "CaptureEngineSessionExporter, could not setup a writer for " + output().path() + ": "));
  }

  Reported reported_;
};

}  // namespace molk_zuzo::testing
