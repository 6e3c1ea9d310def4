#pragma once
// A microphone that plays a movie file's own audio track: the av area's audio decoder, asked for
// 16-bit PCM at the track's rate and channel count, cut into blocks of 1024 frames. At the end of
// the track it starts again from the beginning (`loop`) or gives out what is left as one shorter
// block and then ends, as the file camera does. Used by one thread at a time.

#include <memory>
#include <optional>
#include <string>

#include <plat/capture/sources.h>

#include "av/audio_decoder.h"
#include "capture/pcm_blocks.h"

namespace plat::capture::detail {

class DecoderMicrophone final : public AudioSource {
 public:
  DecoderMicrophone(std::string path, bool loop) : path_(std::move(path)), loop_(loop) {}

  base::Result<AudioFormat> open() override;
  base::Result<std::shared_ptr<const media::AudioBlock>> read() override;
  void close() override;

 private:
  // At the end of the track: back to its start when looping and the pass gave audio.
  bool rewind();

  const std::string path_;
  const bool loop_;
  std::unique_ptr<av::AudioDecoder> decoder_;
  std::optional<PcmBlocks> blocks_;
  // Whether the current pass through the track has given any audio.
  bool pass_gave_audio_ = false;
};

}  // namespace plat::capture::detail
