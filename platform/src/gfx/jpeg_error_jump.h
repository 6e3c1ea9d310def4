#pragma once
// libjpeg's failures as a long jump back to the coding function's `setjmp`, so that a damaged
// picture or a failed write is reported instead of ending the process.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace plat::gfx {

struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;

  // libjpeg's standard manager with its failures jumping to `jump`; for the codec's `err`.
  jpeg_error_mgr* jumping_manager() {
    jpeg_std_error(&manager);
    manager.error_exit = jump_out;
    return &manager;
  }

 private:
  [[noreturn]] static void jump_out(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
  }
};

}  // namespace plat::gfx
