#pragma once
// Opening an input of FFmpeg's device library (v4l2, alsa, pulse, lavfi, ...). Thread-safe.

#include <map>
#include <string>

#include <plat/base/error.h>
#include <plat/base/status.h>

#include "av/ffmpeg_util.h"

namespace plat::capture::detail {

// Opens `url` with the device library's `input_format`, passing `options` (such as video_size
// and framerate), and reads its stream information. A `source_unavailable` error when the format
// is unknown or the device is missing or busy.
base::Result<av::ff::InputPtr> open_device(const std::string& input_format, const std::string& url,
                                           const std::map<std::string, std::string>& options);

// Whether `path` is a video capture node: it opens and answers the capability query as a camera.
// Leaves the node free (a camera busy in another session still passes). A `source_unavailable`
// error with the reason otherwise ("/dev/null: not a video capture device").
base::Status probe_video_node(const std::string& path);

}  // namespace plat::capture::detail
