#pragma once
// A capture fixture with an engine already started on the standard devices and a notice log
// attached (cleared once the start has settled); the engine is stopped at the end.

#include <memory>

#include <plat/testing/capture_fixture.h>

#include "engine_under_test.h"
#include "notice_log.h"

namespace molk_zuzo::testing {

class RunningEngine : public plat::testing::CaptureTest {
 protected:
  RunningEngine() : engine_(EngineUnderTest::make()), log_(NoticeLog::attach_to(*engine_)) {
    EXPECT_TRUE(engine_->start().ok());
    EXPECT_TRUE(settle());
    log_->clear();
  }
  ~RunningEngine() override { engine_->stop(); }

  std::shared_ptr<EngineUnderTest> engine_;
  std::shared_ptr<NoticeLog> log_;
};

}  // namespace molk_zuzo::testing
