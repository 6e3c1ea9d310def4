#pragma once
// The captures running in the process, so that a test control can reach the one that reads a
// given device. Thread-safe.

#include <memory>
#include <vector>

namespace plat::capture::detail {

class CaptureRun;

namespace running_captures {
void add(const std::shared_ptr<CaptureRun>& run);
void remove(const CaptureRun* run);
std::vector<std::shared_ptr<CaptureRun>> all();
}  // namespace running_captures

}  // namespace plat::capture::detail
