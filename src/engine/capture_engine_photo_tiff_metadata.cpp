/*
 * Builds the TIFF entries the engine stamps on photos: a software name, the project address
 * constant as artist, and the current date and time as ISO 8601 text. A fresh value is built on
 * every call.
 */
#include <string>

#include <plat/clock/date.h>
#include <plat/imageio/property_keys.h>

#include <molk_zuzo/capture_engine/capture_engine_project_address.h>
#include <molk_zuzo/capture_engine/date_text.h>
#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

plat::base::Dict CaptureEngine::tiff_metadata() {
  namespace key = plat::imageio::key;
  return {
      {std::string(key::tiff_software), "CaptureEngine"},
      {std::string(key::tiff_artist), capture_engine_project_address},
      {std::string(key::tiff_date_time), iso8601_text(plat::clock::date_now())},
  };
}

}  // namespace molk_zuzo
