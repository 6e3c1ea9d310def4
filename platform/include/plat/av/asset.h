#pragma once
// A movie file opened for reading facts about it: duration, tracks and metadata. The file is read
// once, when a fact is first asked for; a missing or unreadable file gives an asset without
// tracks and with zero duration. Immutable after that; every member is safe from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <plat/av/metadata_item.h>
#include <plat/fs/url.h>
#include <plat/geo/point.h>
#include <plat/geo/transform.h>
#include <plat/media/media_type.h>
#include <plat/media/time.h>

namespace plat::av {

// One track of an asset. A plain value.
class Track {
 public:
  Track(media::MediaType type, int track_id, geo::Size natural_size,
        geo::Transform preferred_transform, float nominal_frame_rate,
        media::TimeRange time_range)
      : type_(type),
        track_id_(track_id),
        natural_size_(natural_size),
        preferred_transform_(preferred_transform),
        nominal_frame_rate_(nominal_frame_rate),
        time_range_(time_range) {}

  media::MediaType media_type() const { return type_; }
  int track_id() const { return track_id_; }
  // The coded picture size; zero for audio.
  geo::Size natural_size() const { return natural_size_; }
  // The transform the writer stored for the track (identity when none).
  geo::Transform preferred_transform() const { return preferred_transform_; }
  // Average frames per second; 0 when unknown or for audio.
  float nominal_frame_rate() const { return nominal_frame_rate_; }
  media::TimeRange time_range() const { return time_range_; }

 private:
  media::MediaType type_;
  int track_id_;
  geo::Size natural_size_;
  geo::Transform preferred_transform_;
  float nominal_frame_rate_;
  media::TimeRange time_range_;
};

class Asset {
 public:
  static std::shared_ptr<Asset> open(const fs::Url& url);

  const fs::Url& url() const { return url_; }
  // The end of the longest track; zero for an unreadable file.
  media::Time duration() const;
  // All tracks in file order, or those of one media type.
  std::vector<Track> tracks() const;
  std::vector<Track> tracks(media::MediaType type) const;
  // Items stored under "<key space>.<key>" for the known key spaces; values are text.
  std::vector<MetadataItem> metadata() const;
  // Whether the file could be read as a movie.
  bool is_readable() const;
  // "<Asset file:///...>" for console lines.
  std::string description() const;

  explicit Asset(fs::Url url) : url_(std::move(url)) {}

 private:
  struct Facts {
    bool readable = false;
    media::Time duration = media::Time::zero();
    std::vector<Track> tracks;
    std::vector<MetadataItem> metadata;
  };
  const Facts& facts() const;

  const fs::Url url_;
  mutable std::once_flag loaded_;
  mutable Facts facts_;
};

}  // namespace plat::av
