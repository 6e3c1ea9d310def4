#pragma once
// The session exporter's state: its settable properties, and one export's reader, writer,
// callbacks and progress. Internal to the exporter.

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include <plat/av/asset_reader.h>
#include <plat/av/asset_writer.h>
#include <plat/av/audio_mix_output.h>
#include <plat/av/pixel_buffer_adaptor.h>
#include <plat/av/video_composition_output.h>
#include <plat/av/writer_input.h>
#include <plat/fs/claimed_file.h>

#include <molk_zuzo/export/capture_engine_session_exporter.h>

namespace molk_zuzo {

// The twelve settable properties.
struct CaptureEngineSessionExporter::Settings {
  std::shared_ptr<const plat::av::Asset> asset;
  std::optional<plat::av::VideoComposition> video_composition;
  std::optional<plat::av::AudioMix> audio_mix;
  std::optional<plat::fs::Url> output_url;
  std::optional<plat::av::FileType> output_file_type = plat::av::FileType::mp4;
  plat::media::TimeRange time_range{plat::media::Time::zero(),
                                    plat::media::Time::positive_infinity()};
  bool expects_media_data_in_real_time = false;
  bool optimize_for_network_use = false;
  std::optional<std::vector<plat::av::MetadataItem>> metadata;
  std::optional<plat::base::Dict> video_input_configuration;
  std::optional<plat::base::Dict> video_output_configuration;
  std::optional<plat::base::Dict> audio_output_configuration;
};

// One export. Its reader, writer, outputs and inputs are set during set-up on the caller's
// thread (the writer under the exporter's mutex, for `status`) and stay; the rest says how far
// the export has come.
struct CaptureEngineSessionExporter::Run {
  RenderHandler render;
  ProgressHandler progress;
  CompletionHandler completion;

  std::shared_ptr<plat::av::AssetReader> reader;
  std::shared_ptr<plat::av::AssetWriter> writer;
  std::shared_ptr<plat::av::PixelBufferAdaptor> adaptor;
  std::shared_ptr<plat::av::VideoCompositionOutput> video_output;
  std::shared_ptr<plat::av::AudioMixOutput> audio_output;
  std::shared_ptr<plat::av::WriterInput> video_input;
  std::shared_ptr<plat::av::WriterInput> audio_input;
  plat::fs::Url output_url = plat::fs::Url::file("");
  plat::media::Time range_start = plat::media::Time::zero();
  double duration = 0;
  // The hidden file the writer writes, named `output_url` once whole. Claimed at set-up and held
  // until the export has settled it, or until a newer export replaced this one (guarded by the
  // exporter's mutex).
  std::shared_ptr<plat::fs::ClaimedFile> partial;

  // On the input queue: the time of the latest video sample, relative to the range's start.
  plat::media::Time last_sample_presentation_time = plat::media::Time::invalid();
  std::atomic<int> tracks_left{2};
  std::atomic<bool> video_ended{false};
  std::atomic<bool> audio_ended{false};
  // Replaced by a newer export or reset: reports nothing more.
  std::atomic<bool> superseded{false};
  std::atomic<bool> reported{false};
  // Set by `cancel_export`: the input queue stops reading and writing at the next sample.
  std::atomic<bool> cancel_requested{false};
  // Keeps the exporter alive until the export has reported (guarded by the exporter's mutex).
  std::shared_ptr<CaptureEngineSessionExporter> keep_alive;

  bool active() const { return !superseded.load(); }

  // Removes the partial file and lets go of its claim (under the exporter's mutex).
  void drop_partial() {
    if (partial) partial->remove();
    partial.reset();
  }

  // On the input queue.
  void stop_reading_and_writing() {
    if (writer && writer->status() == plat::av::WriterStatus::writing) writer->cancel_writing();
    if (reader && reader->status() == plat::av::ReaderStatus::reading) reader->cancel_reading();
  }
};

// The export status of a writer status.
inline plat::av::ExportStatus export_status(plat::av::WriterStatus status) {
  switch (status) {
    case plat::av::WriterStatus::unknown: return plat::av::ExportStatus::unknown;
    case plat::av::WriterStatus::writing: return plat::av::ExportStatus::exporting;
    case plat::av::WriterStatus::completed: return plat::av::ExportStatus::completed;
    case plat::av::WriterStatus::failed: return plat::av::ExportStatus::failed;
    case plat::av::WriterStatus::cancelled: return plat::av::ExportStatus::cancelled;
  }
  return plat::av::ExportStatus::unknown;
}

}  // namespace molk_zuzo
