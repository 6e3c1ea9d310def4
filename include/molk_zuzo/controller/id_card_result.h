#pragma once
// An accepted identity document as the host receives it: its kind and the aligned card image.
// A value type (the image is a shared immutable handle); safe to copy between threads.

#include <plat/gfx/image.h>

#include <molk_zuzo/controller/id_card_type.h>

namespace molk_zuzo {

struct IdCardResult {
  IdCardType type;
  plat::gfx::Image image;
};

}  // namespace molk_zuzo
