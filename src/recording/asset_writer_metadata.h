#pragma once
// The metadata items stored in every clip file the recording session writes. Callable from any
// thread.

#include <vector>

#include <plat/av/metadata_item.h>

#include <molk_zuzo/capture_engine/capture_engine_project_address.h>

namespace molk_zuzo {

// Four items in the common key space, built anew at every call: model (the device's localized
// model name), software ("CaptureEngine"), artist (the project's web address) and creation date
// (now: a date value on OS 13 and later, else the ISO-8601 date text).
std::vector<plat::av::MetadataItem> asset_writer_metadata();

}  // namespace molk_zuzo
