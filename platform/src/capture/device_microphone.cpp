/*
 * Wraps a device-library input as an audio source. open() opens the device, picks its audio
 * stream, checks that the stream carries 16-bit little-endian PCM with at least one channel, and
 * sets up a PcmBlocks cutter for that channel count. read() then pulls packets into the cutter
 * until a whole block is ready. open() must succeed before read(), because read() uses the input
 * and the cutter that open() creates; close() drops the input. The factory makes a new, unopened
 * microphone on each call.
 */
#include <optional>

#include <plat/capture/sources.h>

#include "capture/device_library.h"
#include "capture/pcm_blocks.h"
#include "capture/source_errors.h"

namespace plat::capture {

namespace {

// A live microphone of FFmpeg's device library. Devices deliver raw 16-bit PCM packets; they are
// cut into blocks of 1024 frames.
class DeviceMicrophone final : public AudioSource {
 public:
  DeviceMicrophone(std::string input_format, std::string url)
      : input_format_(std::move(input_format)), url_(std::move(url)) {}

  base::Result<AudioFormat> open() override {
    std::map<std::string, std::string> options;
    // Only pulse and alsa are asked for 44100 Hz mono; other input formats open with the device's
    // own settings, and the returned format reports whatever the stream carries.
    if (input_format_ == "pulse" || input_format_ == "alsa") {
      options["sample_rate"] = "44100";
      options["channels"] = "1";
    }
    auto input = detail::open_device(input_format_, url_, options);
    if (!input) return input.error();
    input_ = std::move(input.value());
    // av_find_best_stream returns a negative code when the input has no audio stream; the index is
    // kept so read() can filter packets.
    stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0)
      return detail::source_error(ErrorCode::source_unavailable, url_ + ": no audio stream");
    const AVCodecParameters& parameters = *input_->streams[stream_]->codecpar;
    if (parameters.codec_id != AV_CODEC_ID_PCM_S16LE)
      return detail::source_error(ErrorCode::source_unavailable,
                                  url_ + ": not 16-bit PCM (" +
                                      avcodec_get_name(parameters.codec_id) + ")");
    const int channels = parameters.ch_layout.nb_channels;
    if (channels < 1)
      return detail::source_error(ErrorCode::source_unavailable, url_ + ": no audio channels");
    blocks_.emplace(channels);
    packet_ = av::ff::make_packet();
    return AudioFormat{static_cast<double>(parameters.sample_rate), channels};
  }

  base::Result<std::shared_ptr<const media::AudioBlock>> read() override {
    while (!blocks_->has_block()) {
      // Reads packet by packet, since a packet may hold less or more than a block: with 1 channel
      // and 512 samples per packet, each 1024-frame block needs two reads, and any surplus stays
      // pending for the next call.
      const int rc = av_read_frame(input_.get(), packet_.get());
      if (rc == AVERROR_EOF)
        return detail::source_error(ErrorCode::source_ended, url_ + ": no more audio");
      if (rc < 0)
        return detail::source_error(ErrorCode::source_failed, av::ff::error_text(rc));
      if (packet_->stream_index == stream_) {
        blocks_->append(reinterpret_cast<const int16_t*>(packet_->data),
                        static_cast<size_t>(packet_->size) / sizeof(int16_t));
      }
      // Unreferenced on every pass, including for packets of other streams, so the one packet is
      // reused for the next read.
      av_packet_unref(packet_.get());
    }
    return blocks_->take_block();
  }

  void close() override { input_.reset(); }

 private:
  const std::string input_format_;
  const std::string url_;
  av::ff::InputPtr input_;
  av::ff::PacketPtr packet_;
  int stream_ = -1;
  std::optional<detail::PcmBlocks> blocks_;
};

}  // namespace

AudioSourceFactory device_microphone(std::string input_format, std::string url) {
  return [input_format, url] { return std::make_unique<DeviceMicrophone>(input_format, url); };
}

}  // namespace plat::capture
