/*
 * Opens a media file, picks its best audio stream through FFmpeg and decodes it into PCM blocks at
 * that stream's rate and channel count, in the sample format asked for. open builds the demuxer,
 * codec context, packet and frame. next feeds packets to the decoder until receive yields a frame,
 * which convert resamples through a cached libswresample context and stamps with a sample
 * position. At the end of input next switches to draining, so frames still held by the decoder
 * come out before it reports the end; seek flushes the decoder and clears the draining flag and
 * the running position.
 */
#include "av/audio_decoder.h"

#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <plat/av/error.h>

namespace plat::av {
namespace {

// Reports an FFmpeg error code as decode_failed, joining the caller's context with FFmpeg's text
// for the code.
base::Error decode_error(const std::string& what, int code) {
  return make_error(ErrorCode::decode_failed, what + ": " + ff::error_text(code));
}

}  // namespace

AudioDecoder::~AudioDecoder() = default;

// Each failure returns early; the partly built decoder is freed by its unique_ptr and the members'
// deleters.
base::Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const std::string& path,
                                                               media::SampleFormat format) {
  std::unique_ptr<AudioDecoder> decoder(new AudioDecoder);
  decoder->format_ = format;
  auto input = ff::open_input(path);
  if (!input) return input.error();
  decoder->input_ = std::move(*input);
  const AVCodec* codec = nullptr;
  // Gives a stream index or a negative error, and sets codec to the decoder for that stream.
  decoder->stream_ =
      av_find_best_stream(decoder->input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (decoder->stream_ < 0 || !codec) {
    return make_error(ErrorCode::not_found, path + " has no decodable audio track");
  }
  const AVStream& stream = *decoder->input_->streams[decoder->stream_];
  decoder->decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder->decoder_) return make_error(ErrorCode::codec_failure, "no memory for a decoder");
  int rc = avcodec_parameters_to_context(decoder->decoder_.get(), stream.codecpar);
  if (rc < 0) return decode_error("cannot set up the audio decoder", rc);
  // Frame time stamps then come out in the stream's time base, which convert rescales from.
  decoder->decoder_->pkt_timebase = stream.time_base;
  rc = avcodec_open2(decoder->decoder_.get(), codec, nullptr);
  if (rc < 0) return decode_error("cannot open the audio decoder", rc);
  // Read after avcodec_open2 because the opened decoder reports them; they fix the output rate and
  // channel count of every block, whatever later frames carry.
  decoder->sample_rate_ = decoder->decoder_->sample_rate;
  decoder->channels_ = decoder->decoder_->ch_layout.nb_channels;
  if (decoder->sample_rate_ <= 0 || decoder->channels_ <= 0) {
    return make_error(ErrorCode::decode_failed, path + ": audio without rate or channels");
  }
  decoder->packet_ = ff::make_packet();
  decoder->frame_ = ff::make_frame();
  if (!decoder->packet_ || !decoder->frame_) {
    return make_error(ErrorCode::codec_failure, "no memory for decoding");
  }
  return decoder;
}

int AudioDecoder::track_id() const { return input_->streams[stream_]->id; }

base::Status AudioDecoder::seek(const media::Time& time) {
  const AVStream& stream = *input_->streams[stream_];
  // A non-numeric time seeks to tick 0. AVSEEK_FLAG_BACKWARD lands at or before the target, so the
  // first blocks after a seek may start before `time`.
  const int64_t target = time.is_numeric() ? ff::to_ticks(time, stream.time_base) : 0;
  const int rc = av_seek_frame(input_.get(), stream_, target, AVSEEK_FLAG_BACKWARD);
  if (rc < 0) return decode_error("cannot seek in the audio track", rc);
  // Flushing drops frames decoded before the seek; clearing next_position_ makes an unstamped
  // first frame start at 0 instead of continuing the old timeline.
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
  next_position_.reset();
  return {};
}

base::Result<AudioDecoder::Block> AudioDecoder::convert(const AVFrame& frame) {
  // A frame without a channel count falls back to the count read in open.
  const int channels = frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : channels_;
  // The converter is rebuilt only when the frame's format, rate or channel count differs from what
  // it was made for; a stream going from 44100 to 48000 Hz gets a new one that still resamples to
  // the rate from open.
  if (!swr_ || swr_format_ != frame.format || swr_rate_ != frame.sample_rate ||
      swr_channels_ != channels) {
    AVChannelLayout in_layout{};
    if (frame.ch_layout.nb_channels > 0 && frame.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_copy(&in_layout, &frame.ch_layout);
    } else {
      av_channel_layout_default(&in_layout, channels);
    }
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, channels_);
    SwrContext* raw = nullptr;
    const AVSampleFormat out_format =
        format_ == media::SampleFormat::int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    const int rc = swr_alloc_set_opts2(&raw, &out_layout, out_format, sample_rate_,
                                       &in_layout, static_cast<AVSampleFormat>(frame.format),
                                       frame.sample_rate, 0, nullptr);
    // Both layouts are released before either error check, so no return path keeps them.
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    swr_.reset(raw);
    if (rc < 0) return decode_error("cannot convert the decoded audio", rc);
    const int init = swr_init(swr_.get());
    if (init < 0) return decode_error("cannot convert the decoded audio", init);
    // The cache fields change only after swr_init succeeds, so after a failed build the next frame
    // tries again.
    swr_format_ = frame.format;
    swr_rate_ = frame.sample_rate;
    swr_channels_ = channels;
  }
  // An upper bound on output frames for this input plus what the converter still holds; room
  // counts interleaved values, e.g. 1024 frames in stereo gives 2048.
  const int capacity = swr_get_out_samples(swr_.get(), frame.nb_samples);
  if (capacity < 0) return decode_error("cannot convert the decoded audio", capacity);
  std::vector<float> floats;
  std::vector<int16_t> integers;
  const size_t room = static_cast<size_t>(capacity) * channels_;
  uint8_t* out = nullptr;
  if (format_ == media::SampleFormat::int16) {
    integers.resize(room);
    out = reinterpret_cast<uint8_t*>(integers.data());
  } else {
    floats.resize(room);
    out = reinterpret_cast<uint8_t*>(floats.data());
  }
  const int converted =
      swr_convert(swr_.get(), &out, capacity, const_cast<const uint8_t**>(frame.extended_data),
                  frame.nb_samples);
  if (converted < 0) return decode_error("cannot convert the decoded audio", converted);
  // The converter may return fewer frames than capacity, so the vectors shrink to what was
  // written.
  const size_t count = static_cast<size_t>(converted) * channels_;
  std::shared_ptr<const media::AudioBlock> samples;
  if (format_ == media::SampleFormat::int16) {
    integers.resize(count);
    samples = media::AudioBlock::from_int16(std::move(integers), channels_);
  } else {
    floats.resize(count);
    samples = media::AudioBlock::from_float(std::move(floats), channels_);
  }
  const AVRational time_base = input_->streams[stream_]->time_base;
  const int64_t stamp = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
  // A stamped frame takes its position from the stamp rescaled to 1/sample_rate (pts 90000 in
  // 1/90000 at 48000 Hz gives 48000); an unstamped one continues from the previous block's end, or
  // from 0 after open or seek.
  int64_t position = next_position_.value_or(0);
  if (stamp != AV_NOPTS_VALUE) position = av_rescale_q(stamp, time_base, {1, sample_rate_});
  next_position_ = position + converted;
  return Block{std::move(samples), media::Time::make(position, sample_rate_)};
}

base::Result<std::optional<AudioDecoder::Block>> AudioDecoder::receive() {
  const int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
  // EAGAIN means the decoder wants another packet and EOF means it is drained; both give an empty
  // optional, leaving next to decide.
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return std::optional<Block>();
  if (rc < 0) return decode_error("cannot decode the audio track", rc);
  auto block = convert(*frame_);
  // The frame is released before the error check so frame_ is reusable either way.
  av_frame_unref(frame_.get());
  if (!block) return block.error();
  return std::optional<Block>(std::move(*block));
}

base::Result<std::optional<AudioDecoder::Block>> AudioDecoder::next() {
  // Each pass first tries to take a frame, then feeds one packet; packets of other streams are
  // read and dropped.
  while (true) {
    auto received = receive();
    if (!received || received->has_value()) return received;
    // Once draining, an empty receive means the decoder is exhausted and nothing more is read.
    if (draining_) return std::optional<Block>();
    const int rc = av_read_frame(input_.get(), packet_.get());
    if (rc == AVERROR_EOF) {
      draining_ = true;
      const int flushed = avcodec_send_packet(decoder_.get(), nullptr);
      // AVERROR_EOF here means the decoder was already flushed.
      if (flushed < 0 && flushed != AVERROR_EOF) {
        return decode_error("cannot drain the audio decoder", flushed);
      }
      continue;
    }
    if (rc < 0) return decode_error("cannot read the audio track", rc);
    int sent = 0;
    if (packet_->stream_index == stream_) sent = avcodec_send_packet(decoder_.get(), packet_.get());
    // Released whether or not it was sent, since the next av_read_frame refills the same packet.
    av_packet_unref(packet_.get());
    // A damaged packet (such as a partial frame where a stream was cut) is skipped, as FFmpeg's
    // own tools do; decoding goes on with the next one.
    if (sent < 0 && sent != AVERROR_INVALIDDATA)
      return decode_error("cannot decode the audio track", sent);
  }
}

}  // namespace plat::av
