#pragma once
// The session exporter's tests: exports of recorded clips into Documents "out.mp4".

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <plat/av/asset.h>
#include <plat/base/status.h>
#include <plat/fs/file_identity.h>
#include <plat/fs/url.h>
#include <plat/log/log.h>
#include <plat/testing/movie_probe.h>
#include <plat/testing/open_files.h>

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
  // The two exports that write a movie: the session exporter's of `clip("clip")` and the upright
  // export of `clip("raw")`. `run` exports into the URL given, keeping the exporter alive in
  // `kept` until the caller lets go, and gives the outcome; `expect_whole` checks the movie.
  struct Export {
    const char* name;
    std::function<plat::base::Status(const plat::fs::Url& movie, std::shared_ptr<void>& kept)> run;
    std::function<void(const plat::fs::Url& movie)> expect_whole;
  };
  std::vector<Export> both_exports() {
    return {
        {"the session exporter",
         [this](const plat::fs::Url& movie, std::shared_ptr<void>& kept) -> plat::base::Status {
           const auto exporter = exporter_of(clip("clip"));
           exporter->set_output_url(movie);
           kept = exporter;
           Reported reported;
           exporter->export_asset(nullptr, nullptr, reported.handler());
           if (!reported.wait()) return plat::base::Error("test", -1, "no report in time");
           if (auto result = reported.result(); !result) return result.error();
           return {};
         },
         [](const plat::fs::Url& movie) { expect_whole_clip_at(movie); }},
        {"the upright export",
         [this](const plat::fs::Url& movie, std::shared_ptr<void>&) {
           return compose_upright(clip("raw"), movie);
         },
         [](const plat::fs::Url& movie) {
           EXPECT_EQ(plat::testing::decode_video_luma(movie.path()).size(), 30u);
         }},
    };
  }
  // Nothing of this process holds the movie at `movie`: no descriptor is open on it, and another
  // process can lock it.
  static void expect_let_go(const plat::fs::Url& movie) {
    const auto file = plat::fs::file_identity(movie.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(plat::testing::descriptors_open_on(*file), std::vector<int>{});
    EXPECT_TRUE(plat::testing::another_process_can_lock(movie.path()));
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
