#pragma once
// A one-call export of an asset through a session exporter of its own, with no render callback
// (decoded frames are copied into the output) and the exporter's other properties at their
// first values. The exporter stays alive until the export has reported. Threads and callbacks
// as CaptureEngineSessionExporter.

#include <memory>
#include <optional>
#include <vector>

#include <plat/av/asset.h>
#include <plat/av/file_type.h>
#include <plat/av/metadata_item.h>
#include <plat/base/value.h>
#include <plat/fs/url.h>

#include <molk_zuzo/export/capture_engine_session_exporter.h>

namespace molk_zuzo {

void captureengine_export(const std::shared_ptr<const plat::av::Asset>& asset,
                          std::optional<plat::av::FileType> output_file_type,
                          const plat::fs::Url& output_url,
                          std::optional<std::vector<plat::av::MetadataItem>> metadata,
                          std::optional<plat::base::Dict> video_input_configuration,
                          std::optional<plat::base::Dict> video_output_configuration,
                          std::optional<plat::base::Dict> audio_output_configuration,
                          CaptureEngineSessionExporter::ProgressHandler progress_handler,
                          CaptureEngineSessionExporter::CompletionHandler completion_handler);

}  // namespace molk_zuzo
