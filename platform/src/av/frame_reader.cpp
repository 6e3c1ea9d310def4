/*
 * Decodes the best video stream of an FFmpeg input into frames, one at a time as `next` pulls
 * them. `open` picks the stream and configures its decoder. `next` alternates between taking a
 * picture from the decoder (`receive`) and reading one more packet; at the input's end it sends
 * the decoder a null packet, so the pictures still held inside come out. Packets of other streams
 * go to the `other_` callback. The flags `failed_`, `ended_`, `interrupted_` and `draining_` are
 * shared by these steps, and `seek` clears all but `failed_`.
 */
#include "av/frame_reader.h"

#include <plat/av/error.h>

#include "av/sim_state.h"

namespace plat::av {
namespace {

// Each decoding thread keeps pictures of its own, so their number is fixed rather than grown
// with the machine's cores; two still decode ahead of the reader.
constexpr int decoder_threads = 2;

}  // namespace

// Opening by path reads the file itself and decodes ahead on threads; an error from `open_input`
// is passed through unchanged.
base::Result<std::unique_ptr<FrameReader>> FrameReader::open(const std::string& path) {
  auto input = ff::open_input(path);
  if (!input) return input.error();
  return open(std::move(*input), Decoding::ahead_on_threads);
}

// An input handed in by the caller decodes one frame at a time, so a failed read interrupts one
// `next` instead of failing the reader.
base::Result<std::unique_ptr<FrameReader>> FrameReader::open(ff::InputPtr input) {
  return open(std::move(input), Decoding::one_frame_at_a_time);
}

base::Result<std::unique_ptr<FrameReader>> FrameReader::open(ff::InputPtr input,
                                                             Decoding decoding) {
  // Every refusal here is `cannot_open`; the half-built reader is freed by its unique_ptr when the
  // error is returned.
  const auto refuse = [](const std::string& why) {
    return make_error(ErrorCode::cannot_open, why);
  };
  std::unique_ptr<FrameReader> reader(new FrameReader);
  reader->decoding_ = decoding;
  reader->input_ = std::move(input);
  const AVCodec* codec = nullptr;
  // A negative index or no decoder for the chosen stream means the input has nothing this reader
  // can decode.
  reader->stream_ =
      av_find_best_stream(reader->input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (reader->stream_ < 0 || !codec) return refuse("no video track");
  // A simulated allocation failure leaves `decoder_` empty, so the out-of-memory refusal below is
  // taken.
  if (!sim_state::take_decoder_allocation_failure()) {
    reader->decoder_.reset(avcodec_alloc_context3(codec));
  }
  if (!reader->decoder_) return refuse("out of memory for the video decoder");
  const AVStream& stream = *reader->input_->streams[reader->stream_];
  int rc = avcodec_parameters_to_context(reader->decoder_.get(), stream.codecpar);
  if (rc < 0) return refuse("cannot configure the video decoder: " + ff::error_text(rc));
  // With the stream's time base set, the decoded timestamps stay in stream ticks, which `receive`
  // converts with the same time base.
  reader->decoder_->pkt_timebase = stream.time_base;
  // Threading has to be set before `avcodec_open2`, which fixes the decoder's configuration.
  if (decoding == Decoding::ahead_on_threads) {
    reader->decoder_->thread_count = decoder_threads;
    reader->decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  rc = avcodec_open2(reader->decoder_.get(), codec, nullptr);
  if (rc < 0) return refuse("cannot open the video decoder: " + ff::error_text(rc));
  // One packet and one frame are reused for every read and picture; `next` and `receive` unref
  // them after each use.
  reader->packet_ = ff::make_packet();
  reader->frame_ = ff::make_frame();
  if (!reader->packet_ || !reader->frame_) return refuse("out of memory for the video decoder");
  return reader;
}

bool FrameReader::seek(const media::Time& time) {
  // A non-numeric time seeks to tick 0. The backward flag lands on a key frame at or before the
  // target, so the frames that follow may come before `time`.
  const int64_t target = time.is_numeric() ? ff::to_ticks(time, stream().time_base) : 0;
  if (av_seek_frame(input_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  // Flushing drops pictures queued before the seek; clearing `draining_` and `ended_` lets `next`
  // read again after the input has ended.
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
  ended_ = false;
  return true;
}

std::optional<FrameReader::Frame> FrameReader::receive() {
  const int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
  // EAGAIN means the decoder needs another packet: nothing is flagged, so `next` goes on to read
  // one.
  if (rc == AVERROR(EAGAIN)) return std::nullopt;
  // EOF comes only after the null packet sent while draining, once every held picture has been
  // given.
  if (rc == AVERROR_EOF) {
    ended_ = true;
    return std::nullopt;
  }
  if (rc == AVERROR_INVALIDDATA && skip_damaged_) {
    packet_damaged(rc);
    return std::nullopt;
  }
  if (rc < 0) {
    decoding_failed("decode a frame", rc);
    return std::nullopt;
  }
  Frame out;
  out.time = ff::from_ticks(frame_->best_effort_timestamp, stream().time_base);
  if (keep_decoded_) {
    // The clone shares the picture's buffers. If cloning fails, `decoded` stays empty and the
    // check below fails the reader.
    ff::FramePtr decoded(av_frame_clone(frame_.get()));
    if (decoded) out.decoded = std::move(decoded);
  } else {
    out.bgra = bgra_of(*frame_);
  }
  // `out` holds its own copy or reference by now, so `frame_` is released for the next picture.
  av_frame_unref(frame_.get());
  if (out.bgra.empty() && !out.decoded) {
    failed_ = true;
    failure_ = "cannot convert a decoded frame";
    return std::nullopt;
  }
  return out;
}

cv::Mat FrameReader::bgra_of(const AVFrame& f) {
  // The cached context is reused while the size and format stay the same. The old pointer is
  // released into the call because the call may free it and return a new one.
  sws_.reset(sws_getCachedContext(sws_.release(), f.width, f.height,
                                  static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  // The scaler's vector code may write past the end of a row and of the last row: convert into
  // a buffer with whole 64-byte rows and one spare row, and keep the frame as a view of it.
  constexpr int pixels_per_aligned_row = 16;
  // Width is rounded up to 16 pixels, that is 64 bytes at 4 bytes each: 1000 pixels gives 1015 /
  // 16 = 63, times 16 = 1008 pixels.
  const int padded_width =
      (f.width + pixels_per_aligned_row - 1) / pixels_per_aligned_row * pixels_per_aligned_row;
  // One row more than the picture, to absorb writes past the last row.
  cv::Mat padded(f.height + 1, padded_width, CV_8UC4);
  uint8_t* planes[4] = {padded.data, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(padded.step[0]), 0, 0, 0};
  if (!sws_ || sws_scale(sws_.get(), f.data, f.linesize, 0, f.height, planes, strides) <= 0) {
    return cv::Mat();
  }
  // The view shares the padded buffer and keeps it alive, so its row step is the padded width, not
  // `f.width * 4`.
  return padded(cv::Rect(0, 0, f.width, f.height));
}

void FrameReader::read_failed(const std::string& what, int rc) {
  failure_ = "cannot read " + what + ": " + ff::error_text(rc);
  // For a caller's input, `interrupted_` makes the current `next` return nothing, and the
  // following call reads on.
  if (decoding_ == Decoding::one_frame_at_a_time)
    interrupted_ = true;
  else
    failed_ = true;
}

void FrameReader::packet_damaged(int rc) {
  failure_ = "a damaged packet: " + ff::error_text(rc);
  // A file's reader sets no flag here, so `next` just reads the next packet.
  if (decoding_ == Decoding::one_frame_at_a_time) interrupted_ = true;
}

void FrameReader::decoding_failed(const std::string& what, int rc) {
  failed_ = true;
  failure_ = "cannot " + what + ": " + ff::error_text(rc);
}

std::optional<FrameReader::Frame> FrameReader::next() {
  // Cleared on each call, so one interruption stops only the call it happened in.
  interrupted_ = false;
  while (!failed_ && !ended_) {
    if (auto frame = receive()) return frame;
    // While draining, every packet has already been sent, so a receive that gives nothing ends
    // this call.
    if (failed_ || ended_ || interrupted_ || draining_) return std::nullopt;
    const int rc = av_read_frame(input_.get(), packet_.get());
    if (rc == AVERROR_EOF) {
      draining_ = true;
      // The null packet starts draining: later receives give the remaining pictures, then EOF. A
      // decoder already at its end answers EOF, which is not a failure.
      const int sent = avcodec_send_packet(decoder_.get(), nullptr);
      if (sent < 0 && sent != AVERROR_EOF) decoding_failed("finish decoding", sent);
      continue;
    }
    if (rc < 0) {
      // Continuing returns on the next pass: the loop stops for `failed_`, or after one more
      // receive for `interrupted_`.
      read_failed("the input", rc);
      continue;
    }
    if (packet_->stream_index == stream_) {
      const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
      // The decoder keeps what it needs from the packet, so the packet is released before the next
      // read.
      av_packet_unref(packet_.get());
      if (sent == AVERROR_INVALIDDATA && skip_damaged_)
        packet_damaged(sent);
      else if (sent < 0)
        decoding_failed("decode a packet", sent);
      continue;
    }
    // Without a sink, packets of other streams are dropped; a sink returning false fails the
    // reader.
    if (other_ && !other_(*packet_)) {
      failed_ = true;
      failure_ = "cannot pass on a packet of another stream";
    }
    av_packet_unref(packet_.get());
  }
  return std::nullopt;
}

}  // namespace plat::av
