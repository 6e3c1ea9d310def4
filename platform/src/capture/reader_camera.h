#pragma once
// A camera that reads its pictures from the av area's frame reader: a movie file, or an input of
// FFmpeg's device library. Used by one thread at a time.

#include <functional>
#include <memory>

#include <plat/capture/sources.h>

#include "av/frame_reader.h"

namespace plat::capture::detail {

class ReaderCamera final : public VideoSource {
 public:
  using Opener = std::function<base::Result<std::unique_ptr<av::FrameReader>>(const FrameRequest&)>;

  // `live`: a device (frames it cannot hand over are skipped); otherwise a file that, with
  // `loop`, starts again at its end.
  ReaderCamera(Opener opener, Mount mount, bool live, bool loop);

  base::Status open(const FrameRequest& request) override;
  base::Result<SourceFrame> read_into(cv::Mat& picture) override;
  void close() override { reader_.reset(); }
  bool is_live() const override { return live_; }

 private:
  const Opener opener_;
  const Mount mount_;
  const bool live_;
  const bool loop_;
  std::unique_ptr<av::FrameReader> reader_;
};

}  // namespace plat::capture::detail
