#pragma once
// One detection as the card rules see it: its box in preview-layer coordinates (the space of the
// guide frame), its confidence in whole percent, its box in pixels of the frame's image, and its
// label. A plain value; safe to copy between queues.

#include <string>

#include <plat/geo/rect.h>

namespace molk_zuzo {

struct PointDetect {
  plat::geo::Rect frame;
  int confidence = 0;
  plat::geo::Rect frame_of_ai;
  std::string class_name;
};

}  // namespace molk_zuzo
