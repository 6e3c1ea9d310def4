#pragma once
// The pixels of a picture file, as OpenCV's file reader gave them in colour: PNG and JPEG through
// the platform's image decoding (a JPEG's EXIF orientation applied), BMP and PNM through FFmpeg's
// decoders. Pure function; thread-safe.

#include <string>

#include <opencv2/core.hpp>

#include <plat/base/error.h>

namespace molk_demo {

// The picture at `path` as B, G, R, 8 bits; an error naming the file when it does not decode.
plat::base::Result<cv::Mat> read_picture(const std::string& path);

}  // namespace molk_demo
