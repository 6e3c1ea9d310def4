#pragma once
// Decodes the first video stream of a movie file into BGRA pictures, in presentation order.
// Packets of the other streams can be handed to a callback while reading (the export copies
// audio that way). Used on one thread at a time. A reader of a file decodes several frames ahead
// on FFmpeg's own threads; a reader of a caller's input (a live source) decodes one at a time.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include <plat/base/error.h>
#include <plat/media/time.h>

#include "av/ffmpeg_util.h"

namespace plat::av {

class FrameReader {
 public:
  struct Frame {
    cv::Mat bgra;                            // empty when the reader keeps decoded pictures
    std::shared_ptr<const AVFrame> decoded;  // set only when it does
    media::Time time;
  };

  // Fails with `cannot_open` when the file cannot be read, has no video stream or its decoder
  // cannot be opened.
  static base::Result<std::unique_ptr<FrameReader>> open(const std::string& path);
  // The same over an input opened by the caller (a capture device, for instance).
  static base::Result<std::unique_ptr<FrameReader>> open(ff::InputPtr input);

  AVFormatContext& input() const { return *input_; }
  const AVStream& stream() const { return *input_->streams[stream_]; }
  // Packets of other streams go to `sink` (return false to stop with a failure).
  void set_other_packets(std::function<bool(AVPacket&)> sink) { other_ = std::move(sink); }

  // Moves to the key frame at or before `time`.
  bool seek(const media::Time& time);
  // The next frame; none at the end (`ended`), on a failure (`failed`), or, for a reader of a
  // caller's input, when one read or one damaged packet failed (neither: the next call reads on).
  std::optional<Frame> next();
  // From now on a packet the decoder refuses as damaged is skipped: a file's reader reads on, a
  // caller's input reports it as a read that failed. Otherwise it fails the reader.
  void skip_damaged_packets() { skip_damaged_ = true; }
  // From now on `next` hands over the decoder's pictures as they are, without a BGRA copy.
  void keep_decoded_pictures() { keep_decoded_ = true; }
  // The BGRA picture of a decoded one, as `next` otherwise makes it; empty when the conversion
  // fails.
  cv::Mat bgra_of(const AVFrame& decoded);
  bool failed() const { return failed_; }
  // The last `next` gave nothing because the input has no more frames.
  bool ended() const { return ended_; }
  // FFmpeg's reason for the last read, packet or decoder that failed.
  const std::string& failure() const { return failure_; }

 private:
  enum class Decoding { ahead_on_threads, one_frame_at_a_time };
  FrameReader() = default;
  static base::Result<std::unique_ptr<FrameReader>> open(ff::InputPtr input, Decoding decoding);
  std::optional<Frame> receive();
  // A read that failed: fails a file's reader; a caller's input tries again at the next `next`.
  void read_failed(const std::string& what, int rc);
  // A packet or picture the decoder refused as damaged, when such are skipped.
  void packet_damaged(int rc);
  void decoding_failed(const std::string& what, int rc);

  Decoding decoding_ = Decoding::ahead_on_threads;
  ff::InputPtr input_;
  int stream_ = -1;
  ff::CodecPtr decoder_;
  ff::PacketPtr packet_;
  ff::FramePtr frame_;
  ff::SwsPtr sws_;
  std::function<bool(AVPacket&)> other_;
  bool keep_decoded_ = false;
  bool skip_damaged_ = false;
  bool draining_ = false;
  bool failed_ = false;
  bool ended_ = false;
  bool interrupted_ = false;
  std::string failure_;
};

}  // namespace plat::av
