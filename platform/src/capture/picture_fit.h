#pragma once
// Brings a source picture to a frame: the mount's quarter turn, then an aspect-fill scale and a
// centre crop to the frame's size, in BGRA. Pure; safe from any thread.

#include <opencv2/core.hpp>

#include <plat/capture/sources.h>

namespace plat::capture::detail {

// `picture`: 8-bit BGR, BGRA or grey, any size. REQUIRES: `frame` is CV_8UC4 and not empty.
void fit_picture(const cv::Mat& picture, Mount mount, cv::Mat& frame);

}  // namespace plat::capture::detail
