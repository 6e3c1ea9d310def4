#pragma once
// FocusIndicatorView: the focus ring shown where the user taps the camera preview. It is as
// large as its ring image, the image "focus_indicator" of the host application's main bundle
// (zero-sized without that image). `start_animation` fades the ring in while it shrinks;
// `stop_animation` fades it out while it grows back and, once that has finished (not when it was
// interrupted), takes the view out of its superview. It takes no taps: a tap on the ring reaches
// the tap-to-focus view below it.
//
// Threads: main queue only, as every view. Made with `make`; there is no way to make it from an
// archive.

#include <memory>

#include <plat/geo/rect.h>
#include <plat/ui/image_view.h>
#include <plat/ui/view.h>

namespace molk_zuzo {

class FocusIndicatorView : public plat::ui::View {
 public:
  // The view takes the ring's frame, (0, 0, image size), whatever `frame` says.
  static std::shared_ptr<FocusIndicatorView> make(const plat::geo::Rect& frame);

  explicit FocusIndicatorView(const plat::geo::Rect& frame);
  // Removes every running animation from the ring.
  ~FocusIndicatorView() override;

  // Ring alpha to 1 over 0.2 s and scale to 0.75 over 0.5 s, after removing the ring's running
  // animations.
  void start_animation();
  // Ring alpha to 0 and scale back to 1.2, both over 0.2 s, after removing the ring's running
  // animations; the view leaves its superview when the scale animation finishes.
  void stop_animation();

 private:
  // The ring, made on first use.
  plat::ui::ImageView& focus_ring_view();

  std::shared_ptr<plat::ui::ImageView> focus_ring_view_;
};

}  // namespace molk_zuzo
