#include <cstring>
#include <vector>

#include <plat/capture/sources.h>

#include "capture/device_library.h"
#include "capture/source_errors.h"

namespace plat::capture {

namespace {

constexpr int frames_per_block = 1024;

// A live microphone of FFmpeg's device library. Devices deliver raw 16-bit PCM packets; they are
// cut into blocks of 1024 frames.
class DeviceMicrophone final : public AudioSource {
 public:
  DeviceMicrophone(std::string input_format, std::string url)
      : input_format_(std::move(input_format)), url_(std::move(url)) {}

  base::Result<AudioFormat> open() override {
    std::map<std::string, std::string> options;
    if (input_format_ == "pulse" || input_format_ == "alsa") {
      options["sample_rate"] = "44100";
      options["channels"] = "1";
    }
    auto input = detail::open_device(input_format_, url_, options);
    if (!input) return input.error();
    input_ = std::move(input.value());
    stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0)
      return detail::source_error(ErrorCode::source_unavailable, url_ + ": no audio stream");
    const AVCodecParameters& parameters = *input_->streams[stream_]->codecpar;
    if (parameters.codec_id != AV_CODEC_ID_PCM_S16LE)
      return detail::source_error(ErrorCode::source_unavailable,
                                  url_ + ": not 16-bit PCM (" +
                                      avcodec_get_name(parameters.codec_id) + ")");
    channels_ = parameters.ch_layout.nb_channels;
    packet_ = av::ff::make_packet();
    return AudioFormat{static_cast<double>(parameters.sample_rate), channels_};
  }

  base::Result<std::shared_ptr<const media::AudioBlock>> read() override {
    const size_t wanted = static_cast<size_t>(frames_per_block) * channels_;
    while (pending_.size() < wanted) {
      const int rc = av_read_frame(input_.get(), packet_.get());
      if (rc == AVERROR_EOF)
        return detail::source_error(ErrorCode::source_ended, url_ + ": no more audio");
      if (rc < 0)
        return detail::source_error(ErrorCode::source_failed, av::ff::error_text(rc));
      if (packet_->stream_index == stream_) {
        const size_t count = static_cast<size_t>(packet_->size) / sizeof(int16_t);
        const size_t old = pending_.size();
        pending_.resize(old + count);
        std::memcpy(pending_.data() + old, packet_->data, count * sizeof(int16_t));
      }
      av_packet_unref(packet_.get());
    }
    std::vector<int16_t> block(pending_.begin(), pending_.begin() + wanted);
    pending_.erase(pending_.begin(), pending_.begin() + wanted);
    return media::AudioBlock::from_int16(std::move(block), channels_);
  }

  void close() override { input_.reset(); }

 private:
  const std::string input_format_;
  const std::string url_;
  av::ff::InputPtr input_;
  av::ff::PacketPtr packet_;
  int stream_ = -1;
  int channels_ = 1;
  std::vector<int16_t> pending_;
};

}  // namespace

AudioSourceFactory device_microphone(std::string input_format, std::string url) {
  return [input_format, url] { return std::make_unique<DeviceMicrophone>(input_format, url); };
}

}  // namespace plat::capture
