/*
 * Probes and builds test movies. probe_movie opens a file through libavformat and gathers several
 * facts: the top-level MP4 box names, the container duration and metadata, and each stream's codec
 * facts and display matrix. It then reads every packet to find each stream's first and last
 * timestamp and its packet count. decode_video_luma and decode_audio share decode_stream, which
 * reopens the file, decodes the best stream of one kind and hands each frame to a callback that
 * copies out what it keeps. counter_frame paints a 16-bit index as blocks along the top row, and
 * read_counter reads that index back from a decoded luma plane with the same block size.
 */
#include <plat/testing/movie_probe.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cstdio>
#include <fstream>

#include <opencv2/imgproc.hpp>

namespace plat::testing {
namespace {

// Owns an opened, probed format context. context is null when the file would not open or its
// streams could not be probed, because avformat_close_input also nulls the pointer, so callers
// test context before using it.
struct Input {
  AVFormatContext* context = nullptr;
  explicit Input(const std::string& path) {
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
      context = nullptr;
      return;
    }
    if (avformat_find_stream_info(context, nullptr) < 0) avformat_close_input(&context);
  }
  ~Input() {
    if (context) avformat_close_input(&context);
  }
};

// Walks the top-level box headers: a 4-byte big-endian size that counts the header, then a
// 4-character type. For example, 00 00 00 18 followed by ftyp gives size 24, so ftyp is kept and
// 16 bytes are skipped. Size 1 means a 64-bit size follows; size 0 means the box runs to the end,
// so the walk stops. A short read also stops it, and the names read so far are kept.
std::vector<std::string> top_level_boxes(const std::string& path) {
  std::vector<std::string> boxes;
  std::ifstream in(path, std::ios::binary);
  while (in) {
    unsigned char header[8];
    if (!in.read(reinterpret_cast<char*>(header), 8)) break;
    uint64_t size = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) |
                    (uint64_t{header[2]} << 8) | header[3];
    boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    uint64_t header_size = 8;
    if (size == 1) {
      unsigned char large[8];
      if (!in.read(reinterpret_cast<char*>(large), 8)) break;
      size = 0;
      for (unsigned char b : large) size = (size << 8) | b;
      header_size = 16;
    }
    if (size == 0) break;
    in.seekg(static_cast<std::streamoff>(size - header_size), std::ios::cur);
  }
  return boxes;
}

// Decodes every frame of the first stream of `type`, handing each to `take`.
template <typename Take>
void decode_stream(const std::string& path, AVMediaType type, Take take) {
  Input input(path);
  if (!input.context) return;
  const int index = av_find_best_stream(input.context, type, -1, -1, nullptr, 0);
  if (index < 0) return;
  const AVStream* stream = input.context->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  decoder->thread_count = 1;
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      take(*frame);
      // The same frame is reused for the next receive, so take must copy any data it keeps.
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(input.context, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(decoder, packet);
      receive();
    }
    av_packet_unref(packet);
  }
  // The null packet flushes the decoder, so frames it still holds back after the last packet also
  // reach take.
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
}

}  // namespace

const StreamFacts* MovieFacts::video() const {
  for (const auto& s : streams) {
    if (s.is_video) return &s;
  }
  return nullptr;
}

// Returns the first stream not marked as video, whatever its kind, or null when every stream is
// video.
const StreamFacts* MovieFacts::audio() const {
  for (const auto& s : streams) {
    if (!s.is_video) return &s;
  }
  return nullptr;
}

std::optional<MovieFacts> probe_movie(const std::string& path) {
  Input input(path);
  if (!input.context) return std::nullopt;
  MovieFacts facts;
  facts.boxes = top_level_boxes(path);
  facts.duration_seconds = input.context->duration / static_cast<double>(AV_TIME_BASE);
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop copies all container
  // metadata.
  while ((entry = av_dict_get(input.context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    facts.metadata[entry->key] = entry->value;
  }
  for (unsigned i = 0; i < input.context->nb_streams; ++i) {
    const AVStream* stream = input.context->streams[i];
    StreamFacts s;
    s.is_video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    s.codec = avcodec_get_name(stream->codecpar->codec_id);
    s.width = stream->codecpar->width;
    s.height = stream->codecpar->height;
    s.sample_rate = stream->codecpar->sample_rate;
    s.channels = stream->codecpar->ch_layout.nb_channels;
    // The six matrix entries read here are taken as 16.16 fixed point, so 65536 becomes 1.0 and
    // -65536 becomes -1.0.
    if (const auto* m = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
      s.display_matrix = geo::Transform{m[0] / 65536.0, m[1] / 65536.0, m[3] / 65536.0,
                                        m[4] / 65536.0, m[6] / 65536.0, m[7] / 65536.0};
    }
    facts.streams.push_back(s);
  }
  AVPacket* packet = av_packet_alloc();
  std::vector<bool> seen(facts.streams.size(), false);
  while (av_read_frame(input.context, packet) >= 0) {
    if (packet->flags & AV_PKT_FLAG_DISCARD) {  // encoder priming, not part of the timeline
      av_packet_unref(packet);
      continue;
    }
    StreamFacts& s = facts.streams[packet->stream_index];
    const AVRational tb = input.context->streams[packet->stream_index]->time_base;
    // Timestamps are scaled by the stream's time base: with 1/15360, pts 1024 and duration 512
    // span about 0.0667 to 0.1 seconds.
    const double start = packet->pts * av_q2d(tb);
    const double end = (packet->pts + packet->duration) * av_q2d(tb);
    // A stream's first packet sets first_seconds outright, and later packets can only lower it,
    // since packets need not arrive in presentation order. end_seconds keeps the largest end seen.
    if (!seen[packet->stream_index]) {
      seen[packet->stream_index] = true;
      s.first_seconds = start;
    }
    s.first_seconds = std::min(s.first_seconds, start);
    s.end_seconds = std::max(s.end_seconds, end);
    ++s.packets;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return facts;
}

std::vector<cv::Mat> decode_video_luma(const std::string& path) {
  std::vector<cv::Mat> frames;
  decode_stream(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame& frame) {
    // Plane 0 is wrapped with its line stride, which can be wider than the picture, then cloned,
    // because the frame's buffers are released after this call. For planar YUV frames, plane 0 is
    // luma.
    cv::Mat y(frame.height, frame.width, CV_8UC1, frame.data[0], frame.linesize[0]);
    frames.push_back(y.clone());
  });
  return frames;
}

std::vector<float> decode_audio(const std::string& path) {
  std::vector<float> samples;
  decode_stream(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
    // Reads nb_samples floats from extended_data[0] only, which is the first channel when the
    // decoder gives planar float samples.
    const auto* first = reinterpret_cast<const float*>(frame.extended_data[0]);
    samples.insert(samples.end(), first, first + frame.nb_samples);
  });
  return samples;
}

cv::Mat counter_frame(int width, int height, int index, int block) {
  cv::Mat bgra(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y) {
    auto* row = bgra.ptr<cv::Vec4b>(y);
    for (int x = 0; x < width; ++x) {
      // The background shifts by 4 per index, so consecutive frames differ; its values stay
      // between 64 and 191.
      const auto v = static_cast<uchar>(64 + ((x + y + index * 4) % 128));
      row[x] = cv::Vec4b(v, static_cast<uchar>(255 - v), 96, 255);
    }
  }
  // Bit 15 of index fills the leftmost block, so index 5 lights only the 14th and 16th blocks. All
  // blocks fit only when width is at least 16 times block, and bits above 15 are not drawn.
  for (int bit = 0; bit < 16; ++bit) {
    const bool on = (index >> (15 - bit)) & 1;
    cv::rectangle(bgra, cv::Rect(bit * block, 0, block, block),
                  on ? cv::Scalar(255, 255, 255, 255) : cv::Scalar(0, 0, 0, 255), cv::FILLED);
  }
  return bgra;
}

int read_counter(const cv::Mat& luma, int block) {
  int value = 0;
  for (int bit = 0; bit < 16; ++bit) {
    // Each block is sampled once at its centre: with block 8, that is row 4 and columns 4, 12, up
    // to 124. A value above 128 reads as a set bit, most significant bit first.
    const int x = bit * block + block / 2;
    value = (value << 1) | (luma.at<uchar>(block / 2, x) > 128 ? 1 : 0);
  }
  return value;
}

}  // namespace plat::testing
