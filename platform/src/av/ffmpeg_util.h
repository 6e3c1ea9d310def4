#pragma once
// Small helpers around FFmpeg: owning pointers, error text, time and display-matrix conversion.
// Internal to the av area.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <plat/base/error.h>
#include <plat/geo/transform.h>
#include <plat/media/time.h>

namespace plat::av::ff {

struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct InputDeleter {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

// Once per process: FFmpeg reports only errors on standard error.
void quiet_logs();

FramePtr make_frame();
PacketPtr make_packet();

// Text of an FFmpeg error code.
std::string error_text(int code);
// What failed, in FFmpeg's own words: the last error line FFmpeg logged on this thread for
// `context` (the FFmpeg object whose call failed), taken so that it is told once, followed by
// the text of `code` (when negative). Only the code's text when FFmpeg logged nothing for it.
std::string failure_text(const void* context, int code);
// Forgets the error line kept for this thread: called before an FFmpeg call whose failure may be
// reported, so that the report never borrows the words of an earlier, unrelated failure.
void forget_logged_error();

// A media time at a stream time base, rounded to the nearest tick. REQUIRES: t is numeric.
int64_t to_ticks(const media::Time& t, AVRational time_base);
// Ticks of a time base as a media time; invalid for AV_NOPTS_VALUE or an unusable time base.
media::Time from_ticks(int64_t ticks, AVRational time_base);

// The 3x3 display matrix of a transform: [a b 0; c d 0; tx ty 1], 16.16 fixed point, the last
// column 2.30.
std::array<int32_t, 9> display_matrix(const geo::Transform& t);
geo::Transform transform_of(const int32_t matrix[9]);

// Opens a media file for reading and reads its stream information. Fails with `cannot_open`
// and FFmpeg's reason.
base::Result<InputPtr> open_input(const std::string& path);

}  // namespace plat::av::ff
