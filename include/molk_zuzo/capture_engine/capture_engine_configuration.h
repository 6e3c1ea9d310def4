#pragma once
// The base of the engine's output configurations: settings with defaults that a configuration
// turns into the platform settings dictionary that a writer input or the photo output is made
// with. The engine keeps one video, one audio and one photo configuration for its lifetime; the
// host changes them through their properties.
//
// A reference type: hold it by std::shared_ptr and share it. Thread-safe: each property read or
// write is atomic with respect to the others (the host writes on its thread, the engine reads on
// its session queue, the audio kind fills in values there). A settings operation reads the
// properties one by one; it is not atomic as a whole.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <plat/base/value.h>
#include <plat/capture/preset.h>
#include <plat/geo/point.h>
#include <plat/media/sample_buffer.h>

namespace plat::gfx {
class PixelBuffer;
}

namespace molk_zuzo {

class CaptureEngineConfiguration {
 public:
  // A size rule for the camera frame, and the crop ratio of photos taken from video frames.
  // A plain value; safe to copy between threads.
  //
  //   case                   description                              dimensions  ratio (h / w)
  //   active                 "Active"                                 none        none
  //   square                 "1:1 Square"                             1, 1        1
  //   standard               "3:4 Standard"                           3, 4        4/3
  //   standard_landscape     "4:3 Standard Landscape"                 4, 3        3/4
  //   widescreen             "9:16 Widescreen HD"                     9, 16       16/9
  //   widescreen_landscape   "16:9 Widescreen Landscape HD"           16, 9       9/16
  //   twitter                "16:9 Twitter Widescreen Landscape HD"   16, 9       9/16
  //   youtube                "16:9 YouTube Widescreen Landscape HD"   16, 9       9/16
  //   instagram              "4:5 Instagram"                          4, 5        5/4
  //   instagram_landscape    "5:4 Instagram Landscape"                5, 4        4/5
  //   instagram_stories      "9:16 Instagram Stories"                 9, 16       16/9
  //   cinematic              "2.35:1 Cinematic"                       2.35, 1     1/2.35
  //   custom(w, h)           "<w>:<h> Custom"                         w, h        h / w
  class AspectRatio {
   public:
    enum class Kind {
      active,
      square,
      standard,
      standard_landscape,
      widescreen,
      widescreen_landscape,
      twitter,
      youtube,
      instagram,
      instagram_landscape,
      instagram_stories,
      cinematic,
      custom,
    };

    static AspectRatio active() { return AspectRatio(Kind::active); }
    static AspectRatio square() { return AspectRatio(Kind::square); }
    static AspectRatio standard() { return AspectRatio(Kind::standard); }
    static AspectRatio standard_landscape() { return AspectRatio(Kind::standard_landscape); }
    static AspectRatio widescreen() { return AspectRatio(Kind::widescreen); }
    static AspectRatio widescreen_landscape() { return AspectRatio(Kind::widescreen_landscape); }
    static AspectRatio twitter() { return AspectRatio(Kind::twitter); }
    static AspectRatio youtube() { return AspectRatio(Kind::youtube); }
    static AspectRatio instagram() { return AspectRatio(Kind::instagram); }
    static AspectRatio instagram_landscape() { return AspectRatio(Kind::instagram_landscape); }
    static AspectRatio instagram_stories() { return AspectRatio(Kind::instagram_stories); }
    static AspectRatio cinematic() { return AspectRatio(Kind::cinematic); }
    static AspectRatio custom(int64_t w, int64_t h) { return AspectRatio(Kind::custom, w, h); }

    Kind kind() const { return kind_; }
    // The values of `custom`; 0 for the other cases.
    int64_t w() const { return w_; }
    int64_t h() const { return h_; }

    std::optional<plat::geo::Size> dimensions() const;
    std::optional<double> ratio() const;
    std::string description() const;

    bool operator==(const AspectRatio&) const = default;

   private:
    explicit AspectRatio(Kind kind, int64_t w = 0, int64_t h = 0) : kind_(kind), w_(w), h_(h) {}

    Kind kind_;
    int64_t w_;
    int64_t h_;
  };

  // Preset high, no options.
  CaptureEngineConfiguration();
  virtual ~CaptureEngineConfiguration();
  CaptureEngineConfiguration(const CaptureEngineConfiguration&) = delete;
  CaptureEngineConfiguration& operator=(const CaptureEngineConfiguration&) = delete;

  // The capture-session preset. The engine applies the video configuration's in the video
  // capture modes and the photo configuration's in the photo mode.
  virtual plat::capture::Preset preset() const;
  virtual void set_preset(plat::capture::Preset preset);
  // When set, every kind's settings operation returns it unchanged instead of a generated
  // dictionary.
  virtual std::optional<plat::base::Dict> options() const;
  virtual void set_options(std::optional<plat::base::Dict> options);

  // The writer-input settings for a live sample buffer and/or pixel buffer (either may be null).
  // The base kind returns `options`.
  virtual std::optional<plat::base::Dict> avcapture_settings_dictionary(
      const plat::media::SampleBufferRef& sample_buffer,
      const std::shared_ptr<plat::gfx::PixelBuffer>& pixel_buffer);

 protected:
  // Guards the properties of this object, the derived kinds' included. Never held across a
  // call of an overridable member.
  mutable std::mutex mutex_;

 private:
  plat::capture::Preset preset_;
  std::optional<plat::base::Dict> options_;
};

}  // namespace molk_zuzo
