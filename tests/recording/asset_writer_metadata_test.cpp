/*
 * Checks asset_writer_metadata against a virtual wall clock and a simulated device model. It must
 * give four common items in a fixed order, with the creation date as a Date by default and as ISO
 * 8601 UTC text when the simulated OS version is 12.1.0.
 */
#include "recording/asset_writer_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include <plat/base/os_version.h>
#include <plat/clock/sim.h>
#include <plat/ui/sim.h>

namespace molk_zuzo {
namespace {

using plat::av::KeySpace;
using plat::av::MetadataItem;
using plat::base::Value;
using plat::base::Date;
namespace common_key = plat::av::common_key;

class AssetWriterMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clock::sim::use_virtual_time();
    // The quarter second shows that fractions are kept: the text form ends in ".250Z".
    plat::clock::sim::set_wall(Date(1'600'000'000.25));
    plat::ui::sim::set_localized_model("Test Phone");
  }
  void TearDown() override {
    plat::clock::sim::reset();
    plat::base::sim::reset();
    plat::ui::sim::reset();
  }
};

// Model, software, artist, creation date, in this order; the date comes last, which
// EachReadIsBuiltAnewWithItsOwnDate reads through back().
std::vector<MetadataItem> expected_items(Value creation_date) {
  return {
      {KeySpace::common, std::string(common_key::model), "Test Phone"},
      {KeySpace::common, std::string(common_key::software), "CaptureEngine"},
      {KeySpace::common, std::string(common_key::artist), capture_engine_project_address},
      {KeySpace::common, std::string(common_key::creation_date), std::move(creation_date)},
  };
}

TEST_F(AssetWriterMetadataTest, FourCommonItemsWithADateOnNewerSystems) {
  EXPECT_EQ(asset_writer_metadata(), expected_items(Date(1'600'000'000.25)));
}

TEST_F(AssetWriterMetadataTest, CreationDateIsTextOnOlderSystems) {
  plat::base::sim::set_os_version({12, 1, 0});
  EXPECT_EQ(asset_writer_metadata(), expected_items("2020-09-13T12:26:40.250Z"));
}

TEST_F(AssetWriterMetadataTest, EachReadIsBuiltAnewWithItsOwnDate) {
  const auto first = asset_writer_metadata();
  // 1'600'000'000.25 + 1.5 = 1'600'000'001.75: the second read takes the clock's new time, not a
  // cached item.
  plat::clock::sim::advance(1.5);
  const auto second = asset_writer_metadata();
  EXPECT_EQ(first.back().value, Value(Date(1'600'000'000.25)));
  EXPECT_EQ(second.back().value, Value(Date(1'600'000'001.75)));
}

}  // namespace
}  // namespace molk_zuzo
