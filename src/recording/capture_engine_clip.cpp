/*
 * Represents one recorded clip file: an optional file URL, an optional info dictionary and a
 * random UUID fixed at construction. The platform asset is opened lazily from the URL and cached.
 * The thumbnail and last-frame images are generated from that asset once and cached too. One mutex
 * guards the URL, asset, images and merge-mute flag. representation_dict and from_representation
 * round-trip a clip through a dictionary that stores only the file name, which is resolved against
 * a caller-given directory on load.
 */
#include <molk_zuzo/recording/capture_engine_clip.h>

#include <plat/av/image_generator.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>

namespace molk_zuzo {

namespace {

// A name that stays inside the directory it is appended to.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string absolute_text(const std::optional<plat::fs::Url>& url) {
  return url ? url->absolute_string() : "nil";
}

}  // namespace

std::shared_ptr<CaptureEngineClip> CaptureEngineClip::make(
    std::optional<plat::fs::Url> url, std::optional<plat::base::Dict> info_dict) {
  return std::make_shared<CaptureEngineClip>(std::move(url), std::move(info_dict));
}

std::shared_ptr<CaptureEngineClip> CaptureEngineClip::clip(
    std::optional<plat::fs::Url> url, std::optional<plat::base::Dict> info_dict) {
  return make(std::move(url), std::move(info_dict));
}

std::shared_ptr<CaptureEngineClip> CaptureEngineClip::from_representation(
    const std::string& directory_path, const std::optional<plat::base::Dict>& representation) {
  if (representation) {
    const auto name = plat::base::lookup(*representation, CaptureEngineClipFilenameKey);
    const std::string* text = name ? name->string_if() : nullptr;
    // A missing, non-text or unsafe name yields a clip with no URL and no info dict, even when the
    // representation holds an info dict.
    if (text && is_plain_file_name(*text)) {
      std::optional<plat::base::Dict> info;
      if (const auto entry = plat::base::lookup(*representation, CaptureEngineClipInfoDictKey)) {
        info = entry->as_dict();
      }
      return make(clip_url(*text, directory_path), std::move(info));
    }
  }
  return make(std::nullopt, std::nullopt);
}

std::optional<plat::fs::Url> CaptureEngineClip::clip_url(const std::string& filename,
                                                         const std::string& directory_path) {
  return plat::fs::Url::file(directory_path, true).appending(filename);
}

CaptureEngineClip::CaptureEngineClip(std::optional<plat::fs::Url> url,
                                     std::optional<plat::base::Dict> info_dict)
    : uuid_(plat::base::Uuid::random()), url_(std::move(url)), info_dict_(std::move(info_dict)) {}

CaptureEngineClip::~CaptureEngineClip() = default;

plat::base::Uuid CaptureEngineClip::uuid() const { return uuid_; }

std::optional<plat::fs::Url> CaptureEngineClip::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

void CaptureEngineClip::set_url(std::optional<plat::fs::Url> url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
  // Dropping the cached asset makes the next asset() call reopen from the new URL.
  asset_ = nullptr;
}

bool CaptureEngineClip::file_exists() const {
  const auto location = url();
  return location && plat::fs::exists(location->path());
}

std::shared_ptr<const plat::av::Asset> CaptureEngineClip::asset() {
  std::lock_guard lock(mutex_);
  // The asset is opened under the lock on first use; with no URL the result stays null and nothing
  // is cached.
  if (url_ && !asset_) asset_ = plat::av::Asset::open(*url_);
  return asset_;
}

plat::media::Time CaptureEngineClip::duration() {
  const auto movie = asset();
  // Gives zero rather than an invalid time when no asset can be opened.
  return movie ? movie->duration() : plat::media::Time::zero();
}

bool CaptureEngineClip::is_muted_on_merge() const {
  std::lock_guard lock(mutex_);
  return is_muted_on_merge_;
}

void CaptureEngineClip::set_muted_on_merge(bool muted) {
  std::lock_guard lock(mutex_);
  is_muted_on_merge_ = muted;
}

std::optional<plat::gfx::Image> CaptureEngineClip::thumbnail_image() {
  return cached_image(thumbnail_image_, false, "thumbnailImage");
}

std::optional<plat::gfx::Image> CaptureEngineClip::last_frame_image() {
  return cached_image(last_frame_image_, true, "lastFrameImage");
}

std::optional<plat::gfx::Image> CaptureEngineClip::cached_image(
    std::optional<plat::gfx::Image>& slot, bool at_end, const char* name) {
  {
    std::lock_guard lock(mutex_);
    if (slot) return slot;
  }
  const auto movie = asset();
  if (!movie) return std::nullopt;
  const auto generator = plat::av::ImageGenerator::make(movie);
  generator->set_applies_preferred_track_transform(true);
  // The last-frame image is requested at the asset's duration, the thumbnail at time zero.
  auto image = generator->image_at(at_end ? movie->duration() : plat::media::Time::zero());
  if (!image) {
    plat::log::print(std::string("CaptureEngine, unable to generate ") + name + " for " +
                     absolute_text(url()));
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  if (!slot) slot = *image;
  return slot;
}

float CaptureEngineClip::frame_rate() {
  const auto movie = asset();
  if (!movie) return 0;
  const auto tracks = movie->tracks(plat::media::MediaType::video);
  // Takes the nominal rate of the first video track; 0 when no asset opens or it has no video
  // track.
  return tracks.empty() ? 0 : tracks.front().nominal_frame_rate();
}

std::optional<plat::base::Dict> CaptureEngineClip::info_dict() const {
  std::lock_guard lock(mutex_);
  return info_dict_;
}

std::optional<plat::base::Dict> CaptureEngineClip::representation_dict() const {
  std::lock_guard lock(mutex_);
  if (!url_) return std::nullopt;
  // Only the last path component is stored, which is what from_representation resolves against a
  // directory.
  plat::base::Dict form{{std::string(CaptureEngineClipFilenameKey), url_->last_component()}};
  if (info_dict_) form[std::string(CaptureEngineClipInfoDictKey)] = *info_dict_;
  return form;
}

void CaptureEngineClip::remove_file() {
  const auto location = url();
  if (!location) return;
  // On a failed delete the URL and cached asset are kept.
  if (!plat::fs::remove(location->path())) {
    plat::log::print("CaptureEngine, error deleting a clip's file " + location->absolute_string());
    return;
  }
  std::lock_guard lock(mutex_);
  // The URL is cleared only if no set_url replaced it while the file was being deleted outside the
  // lock.
  if (url_ == location) {
    url_ = std::nullopt;
    asset_ = nullptr;
  }
}

}  // namespace molk_zuzo
