#pragma once
// The face analyzer on the installed models, and what the face tests measure its answers with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <plat/face/face_analyzer.h>

namespace plat::face {

// How a labelled picture's eyes are.
enum class Eyes { open, shut };

inline std::unique_ptr<FaceAnalyzer> load_analyzer(double min_face_size = 0.1) {
  auto analyzer = FaceAnalyzer::load(MOLK_MODEL_DIR, min_face_size);
  EXPECT_TRUE(analyzer.ok()) << analyzer.error().description;
  return analyzer ? std::move(*analyzer) : nullptr;
}

// The median of `values`; NaN for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace plat::face
