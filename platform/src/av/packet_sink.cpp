/*
 * Moves each packet an FFmpeg encoder has ready into a sink, unreferencing it after each
 * hand-over, until the encoder wants input or has ended.
 */
#include "av/packet_sink.h"

namespace plat::av {

bool drain_packets(AVCodecContext& codec, AVPacket& packet, const PacketSink& sink) {
  while (true) {
    const int rc = avcodec_receive_packet(&codec, &packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    const bool taken = sink(packet);
    av_packet_unref(&packet);
    if (!taken) return false;
  }
}

}  // namespace plat::av
