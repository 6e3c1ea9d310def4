#pragma once
// Clips for the export tests, recorded through a recording session as the engine records them:
// counter frames (plat::testing::counter_frame) or a still picture at 30 a second and a 440 Hz
// mono tone, and a sandbox whose Documents and temporary directories hold them and the exports.

#include <gtest/gtest.h>

#include <string>

#include <opencv2/core.hpp>

#include <plat/fs/sim.h>
#include <plat/fs/url.h>

namespace molk_zuzo::testing {

struct ClipSpec {
  int width = 320;
  int height = 240;
  int frames = 30;
  bool video = true;
  bool audio = true;
  // A BGRA picture of the clip's size shown in every frame instead of the counter frames.
  cv::Mat picture = cv::Mat();
};

// Records a clip into the output directory `directory` and gives its file; fails the test when
// the recording does not end with a clip.
plat::fs::Url record_clip(const std::string& directory, const ClipSpec& spec);

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file of that name in the sandbox's Documents directory.
  plat::fs::Url documents(const std::string& name) const;
  // Records a clip into the sandbox's directory `name` and gives its file.
  plat::fs::Url clip(const std::string& name, const ClipSpec& spec = {});

  plat::fs::sim::ScratchDirectory sandbox_;
};

}  // namespace molk_zuzo::testing
