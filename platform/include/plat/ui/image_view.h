#pragma once
// A view showing an image. Made with an image, its frame is (0, 0, the image's size in points),
// or the zero rectangle without an image; setting another image later keeps the frame. Taps pass
// through it by default (user interaction off). Threads: main only, as every view.

#include <memory>
#include <optional>

#include <plat/gfx/image.h>
#include <plat/ui/view.h>

namespace plat::ui {

class ImageView : public View {
 public:
  static std::shared_ptr<ImageView> make(std::optional<gfx::Image> image);

  explicit ImageView(std::optional<gfx::Image> image);

  const std::optional<gfx::Image>& image() const;
  void set_image(std::optional<gfx::Image> image);

 private:
  std::optional<gfx::Image> image_;
};

}  // namespace plat::ui
