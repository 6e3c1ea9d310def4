#pragma once
// The metadata output's objects, converted to preview-layer coordinates, queued on the main
// queue. Held weakly by the engine.

#include <vector>

#include <plat/capture/metadata_output.h>

namespace molk_zuzo {

class CaptureEngine;

class CaptureEngineMetadataOutputObjectsDelegate {
 public:
  virtual ~CaptureEngineMetadataOutputObjectsDelegate() = default;
  virtual void metadata_output_objects(CaptureEngine& engine,
                                       const std::vector<plat::capture::MetadataObject>& objects) = 0;
};

}  // namespace molk_zuzo
