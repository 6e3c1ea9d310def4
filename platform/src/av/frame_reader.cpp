#include "av/frame_reader.h"

namespace plat::av {

std::unique_ptr<FrameReader> FrameReader::open(const std::string& path, std::string* error) {
  ff::InputPtr input = ff::open_input(path, error);
  if (!input) return nullptr;
  return open(std::move(input), error);
}

std::unique_ptr<FrameReader> FrameReader::open(ff::InputPtr input, std::string* error) {
  std::unique_ptr<FrameReader> reader(new FrameReader);
  reader->input_ = std::move(input);
  const AVCodec* codec = nullptr;
  reader->stream_ =
      av_find_best_stream(reader->input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (reader->stream_ < 0 || !codec) {
    *error = "no video track";
    return nullptr;
  }
  reader->decoder_.reset(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(reader->decoder_.get(),
                                reader->input_->streams[reader->stream_]->codecpar);
  reader->decoder_->pkt_timebase = reader->input_->streams[reader->stream_]->time_base;
  const int rc = avcodec_open2(reader->decoder_.get(), codec, nullptr);
  if (rc < 0) {
    *error = "cannot open the video decoder: " + ff::error_text(rc);
    return nullptr;
  }
  reader->packet_ = ff::make_packet();
  reader->frame_ = ff::make_frame();
  return reader;
}

bool FrameReader::seek(const media::Time& time) {
  const int64_t target = time.is_numeric() ? ff::to_ticks(time, stream().time_base) : 0;
  if (av_seek_frame(input_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
  return true;
}

std::optional<FrameReader::Frame> FrameReader::receive() {
  const int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return std::nullopt;
  if (rc < 0) {
    failed_ = true;
    return std::nullopt;
  }
  const AVFrame& f = *frame_;
  sws_.reset(sws_getCachedContext(sws_.release(), f.width, f.height,
                                  static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  // The scaler's vector code may write past the end of a row and of the last row: convert into
  // a buffer with whole 64-byte rows and one spare row, and keep the frame as a view of it.
  constexpr int pixels_per_aligned_row = 16;
  const int padded_width =
      (f.width + pixels_per_aligned_row - 1) / pixels_per_aligned_row * pixels_per_aligned_row;
  cv::Mat padded(f.height + 1, padded_width, CV_8UC4);
  Frame out;
  out.bgra = padded(cv::Rect(0, 0, f.width, f.height));
  uint8_t* planes[4] = {padded.data, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(padded.step[0]), 0, 0, 0};
  if (!sws_ || sws_scale(sws_.get(), f.data, f.linesize, 0, f.height, planes, strides) <= 0) {
    failed_ = true;
    av_frame_unref(frame_.get());
    return std::nullopt;
  }
  out.time = ff::from_ticks(f.best_effort_timestamp, stream().time_base);
  av_frame_unref(frame_.get());
  return out;
}

std::optional<FrameReader::Frame> FrameReader::next() {
  while (!failed_) {
    if (auto frame = receive()) return frame;
    if (failed_ || draining_) return std::nullopt;
    const int rc = av_read_frame(input_.get(), packet_.get());
    if (rc < 0) {
      draining_ = true;
      avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) {
      if (avcodec_send_packet(decoder_.get(), packet_.get()) < 0) failed_ = true;
    } else if (other_ && !other_(*packet_)) {
      failed_ = true;
    }
    av_packet_unref(packet_.get());
  }
  return std::nullopt;
}

}  // namespace plat::av
