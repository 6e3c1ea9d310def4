/*
 * Assembles the clip-file metadata list from the device model, a fixed software name, the project
 * address and the current time. The only branch is the OS-version check that picks how the
 * creation date is stored.
 */
#include "recording/asset_writer_metadata.h"

#include <string>

#include <plat/base/os_version.h>
#include <plat/clock/date.h>
#include <plat/ui/device.h>

#include <molk_zuzo/capture_engine/date_text.h>

namespace molk_zuzo {

std::vector<plat::av::MetadataItem> asset_writer_metadata() {
  using plat::av::KeySpace;
  namespace common_key = plat::av::common_key;
  const plat::base::Date now = plat::clock::date_now();
  // Older systems get the date as text from iso8601_text instead of a date value.
  const plat::base::Value creation_date = plat::base::os_at_least({13, 0, 0})
                                              ? plat::base::Value(now)
                                              : plat::base::Value(iso8601_text(now));
  return {
      {KeySpace::common, std::string(common_key::model),
       plat::ui::Device::current().localized_model()},
      {KeySpace::common, std::string(common_key::software), "CaptureEngine"},
      {KeySpace::common, std::string(common_key::artist), capture_engine_project_address},
      {KeySpace::common, std::string(common_key::creation_date), creation_date},
  };
}

}  // namespace molk_zuzo
