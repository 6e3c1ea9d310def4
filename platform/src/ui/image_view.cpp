/*
 * An image view sized to its image: the constructor sets the frame to the image's size at the
 * origin, or to an empty rect when there is no image. It turns user interaction off, so hit tests
 * skip the view. set_image keeps the frame as it is.
 */
#include <plat/ui/image_view.h>

#include "ui/main_thread.h"

namespace plat::ui {

std::shared_ptr<ImageView> ImageView::make(std::optional<gfx::Image> image) {
  return std::make_shared<ImageView>(std::move(image));
}

ImageView::ImageView(std::optional<gfx::Image> image)
    : View(image ? geo::Rect({0, 0}, image->size()) : geo::Rect{}), image_(std::move(image)) {
  set_user_interaction_enabled(false);
}

const std::optional<gfx::Image>& ImageView::image() const {
  detail::require_main("ImageView::image");
  return image_;
}

void ImageView::set_image(std::optional<gfx::Image> image) {
  detail::require_main("ImageView::set_image");
  image_ = std::move(image);
}

}  // namespace plat::ui
