#pragma once
// One recorded movie file. The recording session makes a clip from the writer's output URL each
// time a clip finishes without error; the controller reads its URL to have it turned upright.
// Around the URL a clip offers lazily made media objects (asset, duration, frame rate, first and
// last frame images), an optional caller-supplied info dictionary, a storable dictionary form
// that turns back into a clip, and deletion of its file.
//
// A reference type: hold it by std::shared_ptr. Thread-safe: every member may be called from
// any thread. The caches (asset, images) are filled by whichever thread first reads them; an
// image is made outside the lock, so two first reads at once may both make it and the first
// stored wins.
//
// Storable form: none without a URL; else "CaptureEngineClipFilenameKey" -> the file name (the
// last path component only), plus "CaptureEngineClipInfoDictKey" -> the info dictionary when
// there is one. A stored file name is accepted back only when it is a plain name: not empty,
// not "." or "..", without '/'; anything else gives a clip without URL, so a stored form can
// never point a clip, and its deletion, outside the directory it is rebuilt in.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <plat/av/asset.h>
#include <plat/base/uuid.h>
#include <plat/base/value.h>
#include <plat/fs/url.h>
#include <plat/gfx/image.h>
#include <plat/media/time.h>

namespace molk_zuzo {

class CaptureEngineClip {
 public:
  // A clip with that URL and info dictionary and a fresh UUID.
  static std::shared_ptr<CaptureEngineClip> make(std::optional<plat::fs::Url> url,
                                                 std::optional<plat::base::Dict> info_dict = {});
  // The same as `make`.
  static std::shared_ptr<CaptureEngineClip> clip(std::optional<plat::fs::Url> url,
                                                 std::optional<plat::base::Dict> info_dict = {});
  // A clip rebuilt from a storable form in `directory_path` (see above).
  static std::shared_ptr<CaptureEngineClip> from_representation(
      const std::string& directory_path, const std::optional<plat::base::Dict>& representation);
  // `directory_path` as a directory URL with `filename` appended; never none.
  static std::optional<plat::fs::Url> clip_url(const std::string& filename,
                                               const std::string& directory_path);

  CaptureEngineClip(std::optional<plat::fs::Url> url, std::optional<plat::base::Dict> info_dict);
  virtual ~CaptureEngineClip();
  CaptureEngineClip(const CaptureEngineClip&) = delete;
  CaptureEngineClip& operator=(const CaptureEngineClip&) = delete;

  virtual plat::base::Uuid uuid() const;
  virtual std::optional<plat::fs::Url> url() const;
  // Drops the cached asset; the cached images stay.
  virtual void set_url(std::optional<plat::fs::Url> url);
  // False without a URL; else whether a file exists at its path.
  virtual bool file_exists() const;
  // A new asset of the URL, made at the first read after the URL was set; none without a URL.
  virtual std::shared_ptr<const plat::av::Asset> asset();
  // Zero without an asset.
  virtual plat::media::Time duration();
  virtual bool is_muted_on_merge() const;
  virtual void set_muted_on_merge(bool muted);
  // The picture at time zero, turned by the track's preferred transform; made once. A failure
  // prints "CaptureEngine, unable to generate thumbnailImage for <absolute URL>" and is tried
  // again at the next read. None without an asset (nothing printed).
  virtual std::optional<plat::gfx::Image> thumbnail_image();
  // The same at the asset's duration; the failure line reads "CaptureEngine, unable to generate
  // lastFrameImage for <absolute URL>".
  virtual std::optional<plat::gfx::Image> last_frame_image();
  // The nominal frame rate of the first video track; 0 without an asset or video track.
  virtual float frame_rate();
  virtual std::optional<plat::base::Dict> info_dict() const;
  virtual std::optional<plat::base::Dict> representation_dict() const;

  // Deletes the clip's file. On success the clip loses its URL (and its asset); on failure it
  // prints "CaptureEngine, error deleting a clip's file <absolute URL>" and stays as it was.
  // Nothing happens without a URL. The cached images stay either way.
  virtual void remove_file();

 private:
  // The cached image in `slot`, else the one made at time zero or, with `at_end`, at the
  // asset's duration; `name` goes in the failure line.
  std::optional<plat::gfx::Image> cached_image(std::optional<plat::gfx::Image>& slot, bool at_end,
                                               const char* name);

  const plat::base::Uuid uuid_;
  mutable std::mutex mutex_;
  std::optional<plat::fs::Url> url_;
  bool is_muted_on_merge_ = false;
  std::shared_ptr<const plat::av::Asset> asset_;
  std::optional<plat::base::Dict> info_dict_;
  std::optional<plat::gfx::Image> thumbnail_image_;
  std::optional<plat::gfx::Image> last_frame_image_;
};

}  // namespace molk_zuzo
