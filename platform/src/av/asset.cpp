/*
 * Reads a media file's facts once, on first use, through FFmpeg: whether it opens, its audio and
 * video tracks with their size, transform, frame rate and time range, its duration and its
 * container metadata. Every accessor goes through `facts`, so the first call from any thread does
 * the opening under `call_once` and later calls read the cached result.
 */
#include <plat/av/asset.h>

#include "av/ffmpeg_util.h"

namespace plat::av {
namespace {

// The end of a stream: its start plus its duration, at the stream's time base.
media::Time stream_end(const AVStream& s) {
  // An unknown duration gives zero; a negative start counts as 0. For example, start 1000 and
  // duration 9000 at a 1/1000 time base end at 10 s.
  if (s.duration == AV_NOPTS_VALUE) return media::Time::zero();
  const int64_t start = s.start_time == AV_NOPTS_VALUE ? 0 : s.start_time;
  return ff::from_ticks(std::max<int64_t>(start, 0) + s.duration, s.time_base);
}

Track track_of(const AVStream& s) {
  const bool video = s.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  geo::Transform transform;
  // The display matrix, when the stream carries one, gives the track's transform; otherwise it
  // stays the identity.
  if (const auto* m = reinterpret_cast<const int32_t*>(
          av_stream_get_side_data(&s, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
    transform = ff::transform_of(m);
  }
  float rate = 0;
  // Only video gets a frame rate, and only when both parts of the average rate are positive; 0
  // otherwise.
  if (video && s.avg_frame_rate.num > 0 && s.avg_frame_rate.den > 0) {
    rate = static_cast<float>(av_q2d(s.avg_frame_rate));
  }
  // An unknown or negative start becomes zero, matching the clamp in `stream_end`.
  const media::Time start = s.start_time == AV_NOPTS_VALUE || s.start_time < 0
                                ? media::Time::zero()
                                : ff::from_ticks(s.start_time, s.time_base);
  return Track(video ? media::MediaType::video : media::MediaType::audio, s.id,
               video ? geo::Size{static_cast<double>(s.codecpar->width),
                                 static_cast<double>(s.codecpar->height)}
                     : geo::Size{},
               transform, rate, media::TimeRange::from_start_end(start, stream_end(s)));
}

}  // namespace

std::shared_ptr<Asset> Asset::open(const fs::Url& url) { return std::make_shared<Asset>(url); }

const Asset::Facts& Asset::facts() const {
  std::call_once(loaded_, [this] {
    const auto opened = ff::open_input(url_.path());
    // A file that fails to open stays unreadable, with no tracks, zero duration and no metadata.
    if (!opened) return;
    const ff::InputPtr& input = *opened;
    facts_.readable = true;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVStream& s = *input->streams[i];
      const AVMediaType type = s.codecpar->codec_type;
      if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
      // Embedded still pictures are not counted as tracks.
      if (s.disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
      facts_.tracks.push_back(track_of(s));
      // The duration is the latest end over the kept tracks.
      facts_.duration = std::max(facts_.duration, stream_end(s));
    }
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(input->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
      const std::string key = entry->key;
      const auto dot = key.find('.');
      // Keys are split at the first dot into key space and key, so "a.b.c" gives space "a" and key
      // "b.c"; keys without a dot or with an unknown space are dropped.
      if (dot == std::string::npos) continue;
      const auto space = key_space_from_string(std::string_view(key).substr(0, dot));
      if (!space) continue;
      facts_.metadata.push_back({*space, key.substr(dot + 1), std::string(entry->value)});
    }
  });
  return facts_;
}

media::Time Asset::duration() const { return facts().duration; }

std::vector<Track> Asset::tracks() const { return facts().tracks; }

std::vector<Track> Asset::tracks(media::MediaType type) const {
  std::vector<Track> out;
  for (const Track& t : facts().tracks) {
    if (t.media_type() == type) out.push_back(t);
  }
  return out;
}

std::vector<MetadataItem> Asset::metadata() const { return facts().metadata; }

bool Asset::is_readable() const { return facts().readable; }

std::string Asset::description() const { return "<Asset " + url_.absolute_string() + ">"; }

}  // namespace plat::av
