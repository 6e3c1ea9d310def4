#pragma once
// libpng's error and warning handlers for the gfx area's PNG coding: a failure is told by the
// result alone (libpng leaves by a long jump to the caller's png_jmpbuf), a recoverable flaw not
// at all. Internal to the gfx area.

#include <png.h>

namespace plat::gfx {

[[noreturn]] inline void png_fail_quietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void png_warn_quietly(png_structp, png_const_charp) {}

}  // namespace plat::gfx
