#pragma once
// Runs one piece of work over bands of a range of rows at once: the first band on the calling
// thread, the others on the global user-initiated queue. Returns when every band has run.
// Thread contract: callable from any thread, including a block of a global queue (the wait is
// marked as blocking, so the pool keeps other work running). Writes no console lines.

#include <functional>

#include <opencv2/core/types.hpp>

namespace molk_zuzo::card_alignment {

// Splits [0, count) into bands of neighbouring rows, at most one a processor up to four and
// none under 64 rows, and runs `work` once for each. An exception thrown by the work of any
// band is rethrown here after all bands have finished.
// REQUIRES: `work` touches only the rows of its band where another band may touch the same data.
void run_in_row_bands(int count, const std::function<void(cv::Range)>& work);

}  // namespace molk_zuzo::card_alignment
