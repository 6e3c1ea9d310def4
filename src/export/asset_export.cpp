/*
 * Exports an asset in one call. A fresh exporter is made for the asset, given the file type,
 * output URL, metadata and the three configurations, and started without a render handler, so
 * frames are copied as they are read. Progress and completion reach the caller only through the
 * handlers, and the exporter is not returned.
 */
#include <molk_zuzo/export/asset_export.h>

namespace molk_zuzo {

void captureengine_export(const std::shared_ptr<const plat::av::Asset>& asset,
                          std::optional<plat::av::FileType> output_file_type,
                          const plat::fs::Url& output_url,
                          std::optional<std::vector<plat::av::MetadataItem>> metadata,
                          std::optional<plat::base::Dict> video_input_configuration,
                          std::optional<plat::base::Dict> video_output_configuration,
                          std::optional<plat::base::Dict> audio_output_configuration,
                          CaptureEngineSessionExporter::ProgressHandler progress_handler,
                          CaptureEngineSessionExporter::CompletionHandler completion_handler) {
  const auto exporter = CaptureEngineSessionExporter::make(asset);
  exporter->set_output_file_type(output_file_type);
  exporter->set_output_url(output_url);
  exporter->set_metadata(std::move(metadata));
  exporter->set_video_input_configuration(std::move(video_input_configuration));
  exporter->set_video_output_configuration(std::move(video_output_configuration));
  exporter->set_audio_output_configuration(std::move(audio_output_configuration));
  // Only this local holds the exporter here; when the export starts, the run's keep-alive holds it
  // until completion.
  exporter->export_asset(nullptr, std::move(progress_handler), std::move(completion_handler));
}

}  // namespace molk_zuzo
