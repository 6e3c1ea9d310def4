#pragma once
// The card model's output as plain values: one detection (`Inference`) and the detections of one
// model run (`Result`). Copyable; safe to hand between queues.

#include <string>
#include <vector>

#include <plat/geo/rect.h>
#include <plat/gfx/color.h>

namespace molk_zuzo {

struct Inference {
  float confidence = 0;  // the model's score, 0 to 1
  std::string class_name;
  plat::geo::Rect rect;  // in pixels of the frame given to the run
  plat::gfx::Color display_color = plat::gfx::Color::red();
};

struct Result {
  double inference_time = 0;          // milliseconds the model invocation took
  std::vector<Inference> inferences;  // highest confidence first
};

}  // namespace molk_zuzo
