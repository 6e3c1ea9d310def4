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
  using Prober = std::function<base::Status()>;

  // `prober`: a check lighter than opening (a device node's capabilities); without one the probe
  // opens the source and lets it go, so that an input without a decodable video stream fails it.
  // `live`: a device (frames it cannot hand over are skipped); otherwise a file that, with
  // `loop`, starts again at its end. Damaged packets are skipped: a file reads on past them, a
  // device reports each as a failed read (`source_failed`). The end of the input is
  // `source_ended`; a failed read or decoder `source_failed`, with FFmpeg's reason.
  ReaderCamera(Opener opener, Prober prober, Mount mount, bool live, bool loop);

  base::Status open(const FrameRequest& request) override;
  base::Result<SourceFrame> read_into(cv::Mat& picture) override;
  void close() override { reader_.reset(); }
  bool is_live() const override { return live_; }
  base::Status probe() const override;

 private:
  const Opener opener_;
  const Prober prober_;
  const Mount mount_;
  const bool live_;
  const bool loop_;
  std::unique_ptr<av::FrameReader> reader_;
};

}  // namespace plat::capture::detail
