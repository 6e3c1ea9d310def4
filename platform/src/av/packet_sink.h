#pragma once
// Where an encoder's packets go, and the loop that hands them over. Internal to the av area;
// used on the encoder's thread.

#include <functional>

#include "av/ffmpeg_util.h"

namespace plat::av {

// Takes one encoded packet; false refuses it, which stops the encoding.
using PacketSink = std::function<bool(AVPacket& packet)>;

// Passes every packet the encoder has ready to `sink`, reading each into `packet`. False when
// the encoder fails or the sink refuses a packet.
bool drain_packets(AVCodecContext& codec, AVPacket& packet, const PacketSink& sink);

}  // namespace plat::av
